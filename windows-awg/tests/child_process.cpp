/*
 * Starts a program with its stdin on one pipe and its stdout and stderr merged on another, then
 * lets the caller poll for its exit, kill it and drain its output. The constructor writes the
 * input before it returns. Once the child is reaped, status_ holds the result, which keeps
 * waitFor() and kill() from waiting on the same pid twice.
 */
#include "windows-awg/tests/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <thread>

namespace vamu::awg::testing {

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& input) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) {
        return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
        ::close(in[1]);
        ::close(out[0]);
        std::vector<char*> args;
        for (const auto& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    outFd_ = out[0];
    ::fcntl(outFd_, F_SETFL, O_NONBLOCK);
    // This holds for the whole process: if the child exits without reading its input, write()
    // fails and the loop ends, instead of the signal ending the caller.
    std::signal(SIGPIPE, SIG_IGN);
    std::size_t written = 0;
    while (written < input.size()) {
        const ssize_t n = ::write(in[1], input.data() + written, input.size() - written);
        if (n <= 0) {
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    ::close(in[1]);
}

ChildProcess::~ChildProcess() {
    kill();
    if (outFd_ >= 0) {
        ::close(outFd_);
    }
}

std::optional<int> ChildProcess::waitFor(std::chrono::milliseconds limit) {
    if (status_) {
        return status_;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            // Follows the shell's convention: exit code 3 gives 3, death by signal 9 gives 137.
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return status_;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void ChildProcess::kill() {
    if (pid_ > 0 && !status_) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        status_ = 128 + SIGKILL;
    }
}

std::string ChildProcess::output() {
    std::string out;
    char buffer[4096];
    for (;;) {
        // The descriptor is non-blocking, so read() returns -1 when nothing is waiting and 0 at
        // end of stream; both end the loop. Bytes read are consumed, so a later call returns only
        // newer output.
        const ssize_t n = ::read(outFd_, buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
}

bool shell(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace vamu::awg::testing
