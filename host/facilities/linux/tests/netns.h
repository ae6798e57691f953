#pragma once
// Network namespaces for tests: created per test, removed afterwards, so nothing a test does to
// routes or filters reaches the machine.

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vamu::host::testing {

struct ProgramResult {
    int code = -1;  // exit code; -1 when it did not start or ended by a signal
    std::string output;
};

// Runs a program (no shell) and waits for it; standard output is captured.
ProgramResult runProgram(const std::vector<std::string>& argv);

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
    // Moves the calling thread into the namespace (or back into the original one on `leave`).
    void enter() const;
    static void leave();

private:
    std::string name_;
    int fd_ = -1;
};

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
