// UDP over TCP, version 2 (the sing-box framing): datagrams carried on a SOCKS5 CONNECT
// stream to "sp.v2.udp-over-tcp.arpa", relayed through UDP sockets of the userspace stack.
#pragma once

#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>
#include <memory>
#include <string>

#include "windows-awg/proxy/dialer.h"

namespace vamu::awg {

constexpr const char* kUdpOverTcpHost = "sp.v2.udp-over-tcp.arpa";
constexpr std::size_t kMaxRelayDestinations = 64;
constexpr auto kUdpIdleLimit = std::chrono::seconds(180);

struct UdpOverTcpHeader {
    bool connect = false;     // every packet goes to destination
    std::string destination;  // destination text; an empty host for names
};

// Throws asio's system_error or StreamError when the header is malformed.
asio::awaitable<UdpOverTcpHeader> readUdpOverTcpHeader(asio::ip::tcp::socket& socket);

// Relays until the client goes quiet for the idle limit, the stream ends, or a 65th
// destination appears. Closes the stream and every UDP socket when it returns.
asio::awaitable<void> packets(Dialer& dialer, std::shared_ptr<asio::ip::tcp::socket> socket,
                              UdpOverTcpHeader header,
                              std::chrono::steady_clock::duration idleLimit = kUdpIdleLimit);

}  // namespace vamu::awg
