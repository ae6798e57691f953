/*
 * Lets a root test process play other local users in child processes. inChild forks and bounds the
 * run, and inside such a child actForUser adds a user to private copies of the user databases,
 * while becomeUser gives up root. The mount work needs root, so it cannot follow becomeUser.
 */
#include "host/facilities/linux/tests/other_user.h"

#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

namespace vamu::host::testing {

namespace {

// A copy of `database` with `line` added, bind-mounted over it in this mount namespace only.
bool extend(const std::string& database, const std::string& line) {
    std::ifstream in(database);
    std::string text{std::istreambuf_iterator<char>(in), {}};
    // Without this the new entry would be glued to an unterminated last line.
    if (!text.empty() && text.back() != '\n') {
        text += '\n';
    }
    char temp[] = "/tmp/vamu-userdb-XXXXXX";
    const int fd = ::mkstemp(temp);
    if (fd < 0) {
        return false;
    }
    text += line + "\n";
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::fchmod(fd, 0644);
    ::close(fd);
    // A short write is never mounted, so lookups do not see a truncated database.
    const bool mounted = written && ::mount(temp, database.c_str(), nullptr, MS_BIND, nullptr) == 0;
    // The mount keeps the file alive; nothing is left behind under /tmp.
    ::unlink(temp);
    return mounted;
}

}  // namespace

int inChild(const std::function<int()>& fn, unsigned seconds) {
    // Name lookups are loaded once here, not first in the child.
    ::getpwuid(0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(seconds);
        ::_exit(fn());
    }
    int status = 0;
    // The alarm's default action kills the child, so a timeout is not a normal exit and gives -1.
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

bool actForUser(const TestUser& user) {
    // Making every mount private keeps the bind mounts below from propagating back to the machine.
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return false;
    }
    const std::string uid = std::to_string(user.uid);
    const std::string gid = std::to_string(user.gid);
    return extend("/etc/passwd",
                  user.name + ":x:" + uid + ":" + gid + "::" + user.home + ":/bin/sh") &&
           extend("/etc/group", user.name + ":x:" + gid + ":") &&
           ::setenv("PKEXEC_UID", uid.c_str(), 1) == 0;
}

bool becomeUser(uid_t uid) {
    // The uid goes last, since without root the groups could no longer be changed. Setting real,
    // effective and saved ids leaves no way back.
    return ::setgroups(0, nullptr) == 0 && ::setresgid(uid, uid, uid) == 0 &&
           ::setresuid(uid, uid, uid) == 0;
}

std::string otherUsersUnavailable() {
    if (::geteuid() != 0) {
        return "tests that play other local users need root";
    }
    static const std::string why = [] {
        // Tried in a child, so the test process keeps its own mount namespace.
        const int code = inChild([] {
            return ::unshare(CLONE_NEWNS) == 0 &&
                           ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
                       ? 0
                       : 1;
        });
        return code == 0 ? std::string() : std::string("cannot create mount namespaces here");
    }();
    return why;
}

}  // namespace vamu::host::testing
