// Two network namespaces joined by a veth pair, and sockets made inside either of them.
#pragma once

#include <string>

namespace vamu::awg::testing {

struct NamespacePair {
    // Empty when the namespaces exist; otherwise why they could not be made.
    std::string create();
    void destroy();
    std::string client, peer;  // namespace names
    std::string clientAddress = "172.31.250.1", peerAddress = "172.31.250.2";
};

// A socket(domain, type) created inside the namespace; -1 on failure.
int socketIn(const std::string& ns, int domain, int type);

}  // namespace vamu::awg::testing
