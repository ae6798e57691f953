/*
 * Creates named network namespaces through the `ip` program and joins them with veth pairs. A
 * Netns holds both the name, which `ip` commands use, and an open descriptor, which setns needs to
 * move a thread. Entering relies on the original namespace having been opened first, so that
 * leaving can find the way back.
 */
#include "host/facilities/linux/tests/netns.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace vamu::host::testing {
namespace {

int originalNamespace() {
    // Opened once and kept for the life of the process; later calls return the same descriptor.
    static const int fd = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    return fd;
}

}  // namespace

std::string netnsUnavailable() {
    if (::geteuid() != 0) {
        return "network namespace tests need root";
    }
    // Root may still lack the right, as in a container, so one namespace is really created. The
    // result is kept, so the probe runs once per process.
    static const std::string why = [] {
        const std::string probe = "vamu-probe-" + std::to_string(::getpid());
        if (runProgram({"ip", "netns", "add", probe}).code != 0) {
            return std::string("cannot create network namespaces here");
        }
        runProgram({"ip", "netns", "del", probe});
        return std::string();
    }();
    return why;
}

Netns::Netns(const std::string& tag) {
    static std::atomic<int> counter{0};
    // The pid separates processes and the counter separates objects within one, as in
    // vamu-1234-0-tag.
    name_ = "vamu-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" + tag;
    EXPECT_EQ(runProgram({"ip", "netns", "add", name_}).code, 0) << name_;
    fd_ = ::open(("/run/netns/" + name_).c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd_, 0);
    // Loopback starts out down in a new namespace.
    ip({"link", "set", "lo", "up"});
}

Netns::~Netns() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    runProgram({"ip", "netns", "del", name_});
}

void Netns::ip(const std::vector<std::string>& arguments) const {
    std::vector<std::string> argv = {"ip", "-n", name_};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::string line;
    for (const auto& a : argv) {
        line += a + " ";
    }
    // The joined line serves only the failure message.
    EXPECT_EQ(runProgram(argv).code, 0) << line;
}

ProgramResult Netns::exec(const std::vector<std::string>& argv) const {
    std::vector<std::string> full = {"ip", "netns", "exec", name_};
    full.insert(full.end(), argv.begin(), argv.end());
    return runProgram(full);
}

void Netns::waitUntilPassing(const std::string& link) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        // "qdisc noop" is the placeholder queue of a link whose link watch has not run yet.
        const std::string state = exec({"ip", "-o", "link", "show", "dev", link}).output;
        // Both are needed: a link can report UP while it still has the placeholder queue.
        if (state.find("state UP") != std::string::npos &&
            state.find("qdisc noop") == std::string::npos) {
            return;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << link << " in " << name_ << " never came up: " << state;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void linkPeers(const VethEnd& a, const VethEnd& b) {
    // The peer is created directly in the other namespace, so no end has to be moved later.
    a.ns.ip({"link", "add", a.link, "type", "veth", "peer", "name", b.link, "netns", b.ns.name()});
    for (const VethEnd* end : {&a, &b}) {
        for (const auto& address : end->addresses) {
            if (address.find(':') != std::string::npos) {
                // No duplicate detection: the address is usable at once, as a test needs.
                end->ns.ip({"-6", "addr", "add", address, "dev", end->link, "nodad"});
            } else {
                end->ns.ip({"addr", "add", address, "dev", end->link});
            }
        }
        end->ns.ip({"link", "set", end->link, "up"});
    }
    // Waiting starts only after both ends are up, because a veth end has no carrier while its peer
    // is down.
    a.ns.waitUntilPassing(a.link);
    b.ns.waitUntilPassing(b.link);
}

void Netns::enter() const {
    // Must come before setns: a first call made afterwards could open the wrong namespace.
    originalNamespace();
    EXPECT_EQ(::setns(fd_, CLONE_NEWNET), 0);
}

void Netns::leave() {
    ::setns(originalNamespace(), CLONE_NEWNET);
}

}  // namespace vamu::host::testing
