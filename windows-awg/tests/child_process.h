// Runs vamu-awg (optionally inside a network namespace) with a document on standard input.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace vamu::awg::testing {

class ChildProcess {
public:
    // argv[0] is the program; stdin receives input and is then closed.
    ChildProcess(const std::vector<std::string>& argv, const std::string& input);
    ~ChildProcess();
    // The exit code, or nullopt when it still runs after the limit.
    std::optional<int> waitFor(std::chrono::milliseconds limit);
    void kill();
    pid_t pid() const { return pid_; }
    // Everything the child wrote to standard output and standard error so far.
    std::string output();

private:
    pid_t pid_ = -1;
    int outFd_ = -1;
    std::optional<int> status_;
};

// Runs a shell command quietly; true when it succeeded.
bool shell(const std::string& command);

}  // namespace vamu::awg::testing
