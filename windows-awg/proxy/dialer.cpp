/*
 * Turns destination text into connections through the userspace stack: TCP to addresses or names,
 * UDP to addresses alone. Both dials parse the text and pass the address through usable, and a
 * resolved name takes the same path, so a name cannot lead to a local address either. For TCP, one
 * deadline fixed at the start covers resolving and connecting together.
 */
#include "windows-awg/proxy/dialer.h"

#include <charconv>

#include "windows-awg/proxy/resolver.h"

namespace vamu::awg {

std::optional<Destination> parseDestination(const std::string& text) {
    // The last colon separates the port, so "[fd00::1]:443" gives "[fd00::1]" and "443"; the
    // brackets are then removed.
    const auto colon = text.rfind(':');
    if (colon == std::string::npos) {
        return std::nullopt;
    }
    std::string host = text.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    unsigned port = 0;
    const char* begin = text.data() + colon + 1;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(begin, end, port);
    // Rejects "host:" and "host:80x" as well as ports the cast below would wrap, such as 65536 to
    // 0. Port 0 and an empty host pass.
    if (ec != std::errc() || ptr != end || begin == end || port > 65535) {
        return std::nullopt;
    }
    return Destination{host, static_cast<std::uint16_t>(port)};
}

std::string destinationText(const std::string& host, std::uint16_t port) {
    const bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

// A v4-mapped address dials as the IPv4 one it stands for; loopback and the tunnel's own
// addresses are refused (Stack::isLocal).
asio::ip::address Dialer::usable(asio::ip::address address) const {
    if (address.is_v6() && address.to_v6().is_v4_mapped()) {
        address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
    }
    if (stack_.isLocal(address)) {
        throw StreamError("a local address");
    }
    return address;
}

asio::awaitable<std::shared_ptr<TcpConnection>> Dialer::dialTcp(const std::string& text,
                                                                std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const auto destination = parseDestination(text);
    if (!destination || destination->host.empty()) {
        throw StreamError("bad destination");
    }
    asio::error_code ec;
    auto address = asio::ip::make_address(destination->host, ec);
    if (ec) {
        address = co_await resolve(stack_, destination->host, deadline);
    }
    co_return co_await TcpConnection::connect(stack_, usable(address), destination->port, deadline);
}

std::unique_ptr<UdpSocket> Dialer::dialUdp(const std::string& text) {
    const auto destination = parseDestination(text);
    if (!destination) {
        throw StreamError("bad destination");
    }
    asio::error_code ec;
    auto address = asio::ip::make_address(destination->host, ec);
    if (ec) {
        throw StreamError("datagrams need an address");
    }
    return std::make_unique<UdpSocket>(stack_, usable(address), destination->port);
}

}  // namespace vamu::awg
