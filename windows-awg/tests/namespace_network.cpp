/*
 * Makes two network namespaces linked by a veth pair through ip commands, and opens sockets inside
 * them for a process that itself stays outside. create has to succeed before socketIn can find a
 * namespace by name, and a failed create removes what it had made. A socket keeps the namespace it
 * was made in, so callers may bind and connect it from their own threads.
 */
#include "windows-awg/tests/namespace_network.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "windows-awg/tests/child_process.h"

namespace vamu::awg::testing {

std::string NamespacePair::create() {
    if (::geteuid() != 0) {
        return "needs root to create network namespaces";
    }
    const std::string id = std::to_string(::getpid());
    client = "vawg-c" + id;
    peer = "vawg-p" + id;
    // Linux allows 15 characters in an interface name; three letters and a process id of up to
    // seven digits fit.
    const std::string vc = "vwc" + id, vp = "vwp" + id;
    if (!shell("ip netns add " + client) || !shell("ip netns add " + peer)) {
        destroy();
        return "network namespaces are not available (ip netns add failed)";
    }
    const bool ok = shell("ip link add " + vc + " netns " + client + " type veth peer name " + vp +
                          " netns " + peer) &&
                    shell("ip -n " + client + " addr add " + clientAddress + "/30 dev " + vc) &&
                    shell("ip -n " + peer + " addr add " + peerAddress + "/30 dev " + vp) &&
                    shell("ip -n " + client + " link set " + vc + " up") &&
                    shell("ip -n " + peer + " link set " + vp + " up") &&
                    shell("ip -n " + client + " link set lo up") &&
                    shell("ip -n " + peer + " link set lo up");
    if (!ok) {
        destroy();
        return "veth pair between namespaces could not be made";
    }
    return {};
}

void NamespacePair::destroy() {
    if (!client.empty()) {
        shell("ip netns del " + client);
    }
    if (!peer.empty()) {
        shell("ip netns del " + peer);
    }
}

int socketIn(const std::string& ns, int domain, int type) {
    int result = -1;
    // setns affects only the calling thread, so a short-lived thread does the switch.
    std::thread([&] {
        const int nsFd = ::open(("/var/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
        if (nsFd < 0) {
            return;
        }
        if (::setns(nsFd, CLONE_NEWNET) == 0) {
            result = ::socket(domain, type | SOCK_CLOEXEC, 0);
        }
        ::close(nsFd);
    }).join();
    return result;
}

}  // namespace vamu::awg::testing
