#pragma once
// Other local users for attack tests: uids that exist nowhere else on the machine, given an
// entry in a user database that only a test's own mount namespace sees, so the elevated host can
// be made to act for them exactly as after a pkexec relaunch.

#include <sys/types.h>

#include <functional>
#include <string>

namespace vamu::host::testing {

struct TestUser {
    uid_t uid;
    gid_t gid;
    std::string name;
    std::string home;
};

// Runs `fn` in a child process and answers its exit code; -1 when it ended otherwise (a signal,
// or `seconds` passed, which also catches a call that never returns).
int inChild(const std::function<int()>& fn, unsigned seconds = 20);

// For a child process only: a mount namespace of its own in which /etc/passwd and /etc/group
// also hold `user`, and PKEXEC_UID names them, as pkexec leaves it. False when it failed.
bool actForUser(const TestUser& user);

// Only for a child process: drops root and becomes `uid` (and a group of the same number).
bool becomeUser(uid_t uid);

// Why such tests cannot run here, or empty when they can.
std::string otherUsersUnavailable();

}  // namespace vamu::host::testing

#define VAMU_REQUIRE_OTHER_USERS()                                              \
    do {                                                                        \
        const std::string why = ::vamu::host::testing::otherUsersUnavailable(); \
        if (!why.empty()) {                                                     \
            GTEST_SKIP() << why;                                                \
        }                                                                       \
    } while (0)
