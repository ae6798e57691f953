#pragma once
// Listeners on the far side of a test link: a TCP server that answers HTTP 204, UDP echo
// servers, and a TFTP server that sends one short file, so curl can try TCP and UDP flows.

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "host/facilities/linux/tests/netns.h"

namespace vamu::host::testing {

class PeerServers {
public:
    // Ports are fixed per kind; each listens on every address of `ns`, IPv4 and IPv6.
    static constexpr std::uint16_t kHttpPort = 8080;
    static constexpr std::uint16_t kTftpPort = 6969;
    static constexpr std::uint16_t kEchoPort = 7007;
    static constexpr std::uint16_t kDnsPort = 53;
    static constexpr std::uint16_t kDhcpServerPort = 67;

    explicit PeerServers(const Netns& ns);
    ~PeerServers();

private:
    void serve(int ready);

    std::vector<int> sockets_;
    int stop_[2] = {-1, -1};
    std::thread thread_;
};

// Connection attempts from the calling thread's namespace; true when the peer answered. A
// `source` is bound freely, so it need not be assigned to any interface.
bool tcpConnects(const char* address, std::uint16_t port, const char* source = nullptr);
// `localPort` 0 lets the system choose the source port.
bool udpEchoes(const char* address, std::uint16_t port, std::uint16_t localPort = 0);

}  // namespace vamu::host::testing
