// Destinations as text ("host:port", "[v6]:port") dialled through the userspace stack.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "windows-awg/stack/lwip_tcp.h"
#include "windows-awg/stack/lwip_udp.h"

namespace vamu::awg {

struct Destination {
    std::string host;  // an address or a name
    std::uint16_t port = 0;
};

std::optional<Destination> parseDestination(const std::string& text);
// The text form: the host, a colon and the port; an IPv6 address in square brackets.
std::string destinationText(const std::string& host, std::uint16_t port);

class Dialer {
public:
    explicit Dialer(Stack& stack) : stack_(stack) {}
    // Names are resolved through the tunnel. Throws StreamError.
    asio::awaitable<std::shared_ptr<TcpConnection>> dialTcp(const std::string& destination,
                                                            std::chrono::milliseconds limit);
    // Only addresses: datagrams to names are not carried. Throws StreamError.
    std::unique_ptr<UdpSocket> dialUdp(const std::string& destination);
    Stack& stack() { return stack_; }

private:
    asio::ip::address usable(asio::ip::address address) const;
    Stack& stack_;
};

}  // namespace vamu::awg
