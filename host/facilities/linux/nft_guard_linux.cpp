#include "host/facilities/linux/nft_guard_linux.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/netlink.h>
#include <nftables/libnftables.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "host/facilities/executable.h"
#include "host/facilities/linux/nft_ruleset_linux.h"

namespace vamu::host {
namespace {

// A helper passes only when exec gives it the helper group and only the group's members can
// run it: a regular file owned by root, set-group-id to that group, writable by nobody else and
// of no use to others (2750). A helper anyone may run would hand the guard's exemption to every
// local user with a configuration of their own.
bool installedWithGroup(const std::string& path, gid_t group) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return false;
    }
    return st.st_uid == 0 && st.st_gid == group && (st.st_mode & S_ISGID) &&
           !(st.st_mode & S_ISUID) && (st.st_mode & S_IXGRP) && !(st.st_mode & S_IWGRP) &&
           !(st.st_mode & S_IRWXO);
}

bool isNetfilterSocket(int fd) {
    int domain = 0;
    int protocol = 0;
    socklen_t n = sizeof(int);
    if (::getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &n) != 0 || domain != AF_NETLINK) {
        return false;
    }
    n = sizeof(int);
    return ::getsockopt(fd, SOL_SOCKET, SO_PROTOCOL, &protocol, &n) == 0 &&
           protocol == NETLINK_NETFILTER;
}

std::set<int> netfilterSockets() {
    std::set<int> fds;
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir) {
        return fds;
    }
    while (const dirent* entry = ::readdir(dir)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (*end == '\0' && end != entry->d_name && fd != ::dirfd(dir) &&
            isNetfilterSocket(static_cast<int>(fd))) {
            fds.insert(static_cast<int>(fd));
        }
    }
    ::closedir(dir);
    return fds;
}

// libnftables opens its socket without close-on-exec. Every child the app starts would then
// hold the table's owner socket and keep the guard alive after the host is gone.
std::optional<FacilityFailure> keepFromChildren(const std::set<int>& before) {
    int marked = 0;
    for (int fd : netfilterSockets()) {
        if (before.count(fd) == 0) {
            const int flags = ::fcntl(fd, F_GETFD);
            if (flags < 0 || ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC) != 0) {
                return FacilityFailure::errnoOf("fcntl FD_CLOEXEC", errno);
            }
            ++marked;
        }
    }
    if (marked == 0) {
        return FacilityFailure::check("nftables socket not found");
    }
    return std::nullopt;
}

// libnftables ends the process when it cannot open its socket; ask the kernel first.
std::optional<FacilityFailure> netfilterAvailable() {
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_NETFILTER);
    if (fd < 0) {
        return FacilityFailure::errnoOf("netfilter socket", errno);
    }
    ::close(fd);
    return std::nullopt;
}

class NftGuard final : public KillSwitchGuard {
public:
    explicit NftGuard(NftGuardSettings settings) : settings_(std::move(settings)) {}
    ~NftGuard() override { release(); }

    bool raise() override {
        if (ctx_) {
            failure_.reset();
            return true;
        }
        std::string ruleset;
        if ((failure_ = prepare(ruleset)) || (failure_ = netfilterAvailable())) {
            return false;
        }
        const std::set<int> before = netfilterSockets();
        nft_ctx* ctx = nft_ctx_new(NFT_CTX_DEFAULT);
        if (!ctx) {
            failure_ = FacilityFailure::errnoOf("nft_ctx_new", errno);
            return false;
        }
        nft_ctx_buffer_output(ctx);
        nft_ctx_buffer_error(ctx);
        const gid_t group = *settings_.helperGroup;
        // The host's own connections carry the helper group from here on (this thread and the
        // threads it starts); set before the table exists so none of them is refused.
        const auto previous = static_cast<gid_t>(::setfsgid(group));
        const bool grouped = static_cast<gid_t>(::setfsgid(static_cast<uid_t>(-1))) == group;
        if (!grouped) {
            failure_ = FacilityFailure::check("setfsgid to the helper group");
        } else if (!(failure_ = keepFromChildren(before))) {
            errno = 0;
            if (nft_run_cmd_from_buffer(ctx, ruleset.c_str()) != 0) {
                failure_ = FacilityFailure::errnoOf("nft_run_cmd_from_buffer", errno);
            }
        }
        if (failure_) {
            if (const char* error = nft_ctx_get_error_buffer(ctx); error && *error) {
                std::fprintf(stderr, "kill switch: %s", error);
            }
            ::setfsgid(previous);
            nft_ctx_free(ctx);
            return false;
        }
        ctx_ = ctx;
        previousGroup_ = previous;
        return true;
    }

    bool release() override {
        failure_.reset();
        if (!ctx_) {
            return true;
        }
        // Closing the owner socket deletes the table and its rules in the kernel.
        nft_ctx_free(ctx_);
        ctx_ = nullptr;
        ::setfsgid(previousGroup_);
        return true;
    }

    std::optional<FacilityFailure> failure() const override { return failure_; }

private:
    // The ruleset, or why there is none.
    std::optional<FacilityFailure> prepare(std::string& ruleset) const {
        const auto& programs = settings_.programs;
        const auto& group = settings_.helperGroup;
        if (!programs) {
            return FacilityFailure::check("helper paths");
        }
        // The root group or the host's own would permit far more than the helpers.
        if (!group || *group == 0 || *group == ::getegid() || *group == ::getgid()) {
            return FacilityFailure::check("helper group");
        }
        for (const std::string* helper : {&programs->core, &programs->xray, &programs->awg}) {
            if (!installedWithGroup(*helper, *group)) {
                return FacilityFailure::check("helper not installed with the group: " + *helper);
            }
        }
        auto made =
            nftRuleset(guardFilters(*programs), NftIdentities{*group, settings_.serviceUsers});
        if (!made) {
            return FacilityFailure::check("nft ruleset");
        }
        ruleset = std::move(*made);
        return std::nullopt;
    }

    NftGuardSettings settings_;
    std::optional<FacilityFailure> failure_;
    nft_ctx* ctx_ = nullptr;
    gid_t previousGroup_ = 0;
};

std::vector<uid_t> systemServiceUsers() {
    std::vector<uid_t> users;
    for (const char* name : {"systemd-resolve", "systemd-network"}) {
        if (const passwd* pw = ::getpwnam(name)) {
            users.push_back(pw->pw_uid);
        }
    }
    return users;
}

}  // namespace

std::unique_ptr<KillSwitchGuard> makeNftGuard(NftGuardSettings settings) {
    return std::make_unique<NftGuard>(std::move(settings));
}

std::unique_ptr<KillSwitchGuard> makeKillSwitchGuard() {
    NftGuardSettings settings;
    settings.programs = guardPrograms(executablePath(), '/', "", "");
    if (const group* g = ::getgrnam(kHelperGroupName)) {
        settings.helperGroup = g->gr_gid;
    }
    settings.serviceUsers = systemServiceUsers();
    return makeNftGuard(std::move(settings));
}

}  // namespace vamu::host
