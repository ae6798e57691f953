#pragma once
// Network namespaces for tests: created per test, removed afterwards, so nothing a test does to
// routes or filters reaches the machine.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/run_program.h"

namespace vamu::host::testing {

using vamu::testing::ProgramResult;
using vamu::testing::runProgram;

// Why namespace tests cannot run here, or empty when they can.
std::string netnsUnavailable();

class Netns {
public:
    explicit Netns(const std::string& tag);
    ~Netns();
    Netns(const Netns&) = delete;
    Netns& operator=(const Netns&) = delete;

    const std::string& name() const { return name_; }
    // `ip` with these arguments inside the namespace; fails the test when it fails.
    void ip(const std::vector<std::string>& arguments) const;
    // Any program inside the namespace.
    ProgramResult exec(const std::vector<std::string>& argv) const;
    // Waits until `link`, just set up, passes traffic: the kernel gives a link its queue only
    // when its link watch runs, which may be a second after "up", and drops what is sent before.
    void waitUntilPassing(const std::string& link) const;
    // Moves the calling thread into the namespace (or back into the original one on `leave`).
    void enter() const;
    static void leave();

private:
    std::string name_;
    int fd_ = -1;
};

// One end of a veth pair: its namespace, its name and its addresses with prefix (IPv4 or IPv6).
struct VethEnd {
    const Netns& ns;
    std::string link;
    std::vector<std::string> addresses;
};

// A veth pair from `a` to `b`, both ends up and passing traffic when this returns.
void linkPeers(const VethEnd& a, const VethEnd& b);

// Runs `fn` on this thread inside `ns`, then returns to the original namespace.
template <typename F>
auto inside(const Netns& ns, F fn) {
    ns.enter();
    struct Back {
        ~Back() { Netns::leave(); }
    } back;
    return fn();
}

}  // namespace vamu::host::testing

#define VAMU_REQUIRE_NETNS()                                               \
    do {                                                                   \
        const std::string why = ::vamu::host::testing::netnsUnavailable(); \
        if (!why.empty()) {                                                \
            GTEST_SKIP() << why;                                           \
        }                                                                  \
    } while (0)
