#pragma once
// The user whose session this is, and acting as that user. An elevated host runs as root for a
// user who asked pkexec for it; whatever it does in that user's folders it does with the user's
// file-system identity, so it gains nothing there the user could not do alone and follows no link
// the user planted into a place of root's.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace vamu::host {

// The user who asked pkexec for the elevated copy, or else the real user.
uid_t logonUser();

struct LogonIdentity {
    uid_t uid = 0;
    gid_t gid = 0;
    std::string name;  // empty: the user has no other groups than `gid`
    std::string home;  // from the user database, never from the environment
};

// The logon user's entry in the user database; nothing when there is none.
std::optional<LogonIdentity> logonIdentity();

// Whether this process acts for someone other than itself: root elevated for an ordinary user.
bool actsForAnotherUser(uid_t user);

// While it lives, the calling thread opens, creates and removes files as `user` (file-system user
// and group, and the user's own groups); it then restores exactly the identities it found, so a
// group the kill switch gave the thread survives. Nothing happens when this process already is
// that user or is not root. Only this thread is affected.
class AsUser {
public:
    explicit AsUser(const LogonIdentity& user);
    ~AsUser();
    AsUser(const AsUser&) = delete;
    AsUser& operator=(const AsUser&) = delete;
    // False when the identity could not be taken on; then nothing must be done in its name.
    bool ok() const { return ok_; }

private:
    bool switched_ = false;
    bool ok_ = true;
    uid_t previousUid_ = 0;
    gid_t previousGid_ = 0;
    std::vector<gid_t> previousGroups_;
};

// `AsUser` for the logon user; not ok when the process acts for a user it cannot look up.
class AsLogonUser {
public:
    AsLogonUser();
    bool ok() const { return identity_ && as_->ok(); }
    // The identity acted for; only meaningful when ok.
    const LogonIdentity& identity() const { return *identity_; }

private:
    std::optional<LogonIdentity> identity_;
    std::optional<AsUser> as_;
};

}  // namespace vamu::host
