// What the far side of the tunnel offers in the interop tests: a TCP echo (IPv4 and IPv6), a UDP
// echo and a DNS server that knows one name, all on sockets inside the peer's namespace.
#pragma once

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vamu::awg::testing {

class PeerServices {
public:
    // Throws when a socket cannot be made or bound.
    PeerServices(const std::string& ns, const std::string& serviceAddress,
                 const std::string& serviceAddress6, const std::string& dnsAddress,
                 const std::string& knownName);
    ~PeerServices();
    static constexpr unsigned short kTcpEchoPort = 8080;
    static constexpr unsigned short kUdpEchoPort = 7;

private:
    asio::io_context io_;
    std::thread thread_;
};

// Writes that many random bytes to an open stream to the echo service while reading them
// back; empty when all came back intact, otherwise what went wrong.
std::string echoMismatch(asio::ip::tcp::socket& stream, std::size_t bytes);

// A connection to vamu-awg's SOCKS5 listener on 127.0.0.1 inside the namespace, logged in as
// "vamu"; retried while the listener is not up yet, null (and a failed test) if it never
// comes. Reads on it give up after readTimeout seconds.
std::unique_ptr<asio::ip::tcp::socket> socksLogin(asio::io_context& io, const std::string& ns,
                                                  std::uint16_t port, const std::string& password,
                                                  int readTimeout);
// A CONNECT on a logged-in connection; the address in SOCKS5 form, its type byte first.
void socksConnect(asio::ip::tcp::socket& socket, const std::vector<std::uint8_t>& address,
                  std::uint16_t port);

}  // namespace vamu::awg::testing
