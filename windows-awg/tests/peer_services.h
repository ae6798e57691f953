// What the far side of the tunnel offers in the interop tests: a TCP echo (IPv4 and IPv6), a UDP
// echo and a DNS server that knows one name, all on sockets inside the peer's namespace.
#pragma once

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <string>
#include <thread>

namespace awg::test {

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

}  // namespace awg::test
