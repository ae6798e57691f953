#pragma once
// Runs a program (no shell) and waits for it, for Linux tests and benchmarks that drive system
// tools such as ip and nft. Standard output is captured, standard error discarded.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace vamu::testing {

struct ProgramResult {
    int code = -1;  // exit code; -1 when it did not start or ended by a signal
    std::string output;
};

inline ProgramResult runProgram(const std::vector<std::string>& argv) {
    ProgramResult result;
    int out[2];
    if (argv.empty() || ::pipe2(out, O_CLOEXEC) != 0) {
        return result;
    }
    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDERR_FILENO);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(out[1]);
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(out[0], buffer, sizeof(buffer))) > 0) {
        result.output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
        result.code = WEXITSTATUS(status);
    }
    return result;
}

}  // namespace vamu::testing
