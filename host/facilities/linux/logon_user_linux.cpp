/*
 * Works out whose session this is and lets one thread of a root process use that user's
 * file-system identity. logonUser() picks the uid, logonIdentity() adds group, name and home from
 * the user database, and AsLogonUser hands the result to AsUser. AsUser saves the thread's
 * file-system ids and supplementary groups, switches them, and puts them back in its destructor,
 * so it must be destroyed on the thread that built it.
 */
#include "host/facilities/linux/logon_user_linux.h"

#include <grp.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace vamu::host {

namespace {

// The kernel keeps the groups per thread; glibc's setgroups would change them for every thread
// of the process, so the system call is made directly.
bool setThreadGroups(const std::vector<gid_t>& groups) {
    return ::syscall(SYS_setgroups, groups.size(), groups.data()) == 0;
}

std::vector<gid_t> threadGroups() {
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(count > 0 ? static_cast<std::size_t>(count) : 0);
    if (count > 0 && ::getgroups(count, groups.data()) != count) {
        groups.clear();
    }
    return groups;
}

std::vector<gid_t> groupsOf(const LogonIdentity& user) {
    std::vector<gid_t> groups{user.gid};
    if (user.name.empty()) {
        return groups;
    }
    int count = 16;
    groups.resize(static_cast<std::size_t>(count));
    // With too small a buffer getgrouplist returns -1 and sets count to the size needed: 20 groups
    // fail at 16, then fit on the second call.
    if (::getgrouplist(user.name.c_str(), user.gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<std::size_t>(count));
        if (::getgrouplist(user.name.c_str(), user.gid, groups.data(), &count) < 0) {
            return {user.gid};
        }
    }
    groups.resize(static_cast<std::size_t>(count));
    return groups;
}

// setfsuid and setfsgid answer the previous value; an invalid one changes nothing, which is how
// the current value is read.
uid_t currentFsuid() {
    return static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1)));
}
gid_t currentFsgid() {
    return static_cast<gid_t>(::setfsgid(static_cast<gid_t>(-1)));
}

}  // namespace

uid_t logonUser() {
    if (::geteuid() == 0) {
        if (const char* pk = std::getenv("PKEXEC_UID")) {
            char* end = nullptr;
            const unsigned long uid = std::strtoul(pk, &end, 10);
            // "1000" is taken; "1000x" or an empty value falls through to the real user.
            if (end != pk && *end == '\0') {
                return static_cast<uid_t>(uid);
            }
        }
    }
    return ::getuid();
}

std::optional<LogonIdentity> logonIdentity() {
    const uid_t uid = logonUser();
    const passwd* pw = ::getpwuid(uid);
    if (!pw) {
        return std::nullopt;
    }
    return LogonIdentity{uid, pw->pw_gid, pw->pw_name ? pw->pw_name : "",
                         pw->pw_dir ? pw->pw_dir : ""};
}

bool actsForAnotherUser(uid_t user) {
    return ::geteuid() == 0 && user != 0;
}

AsUser::AsUser(const LogonIdentity& user) {
    if (!actsForAnotherUser(user.uid)) {
        return;
    }
    // Set before anything changes, so the destructor restores the thread even after a switch that
    // failed halfway.
    switched_ = true;
    previousUid_ = currentFsuid();
    previousGid_ = currentFsgid();
    previousGroups_ = threadGroups();
    ok_ = setThreadGroups(groupsOf(user));
    ::setfsgid(user.gid);
    ::setfsuid(user.uid);
    // setfsgid and setfsuid report no error, so the ids are read back to see whether they took.
    ok_ = ok_ && currentFsgid() == user.gid && currentFsuid() == user.uid;
}

AsUser::~AsUser() {
    if (!switched_) {
        return;
    }
    ::setfsuid(previousUid_);
    ::setfsgid(previousGid_);
    setThreadGroups(previousGroups_);
}

AsLogonUser::AsLogonUser() {
    const uid_t user = logonUser();
    if (actsForAnotherUser(user)) {
        identity_ = logonIdentity();
    } else {
        // Nothing is switched in this case, so name and home stay empty.
        identity_ = LogonIdentity{user, ::getegid(), {}, {}};
    }
    // Without an identity as_ stays empty too; ok() tests identity_ first and so never reaches
    // into it.
    if (identity_) {
        as_.emplace(*identity_);
    }
}

}  // namespace vamu::host
