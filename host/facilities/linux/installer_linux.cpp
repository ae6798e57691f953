#include "host/facilities/linux/installer_linux.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <thread>

#include "host/facilities/installer.h"

extern char** environ;

namespace vamu::host {

namespace {

// The host runs what it finds here with its own rights, so the entry must be the thing itself
// (no link), and nobody but the host's user or the administrator may have put or changed it.
bool trustworthy(const std::string& path, bool folder) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        return false;
    }
    const bool kindFits = folder ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode);
    const bool ownerFits = info.st_uid == 0 || info.st_uid == ::geteuid();
    const bool othersCannotWrite = (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    return kindFits && ownerFits && othersCannotWrite;
}

// Whoever may rename a folder above the update folder may put another folder, and another
// installer, in its place. So every folder above it must be a real folder that only root or the
// host's user can change; a sticky folder (such as /tmp) lets others add entries but not move
// ours.
bool parentsTrustworthy(const std::string& folder) {
    for (std::size_t end = folder.find_last_of('/'); end != std::string::npos;
         end = end == 0 ? std::string::npos : folder.find_last_of('/', end - 1)) {
        const std::string parent = end == 0 ? "/" : folder.substr(0, end);
        struct stat info {};
        if (::lstat(parent.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
            (info.st_uid != 0 && info.st_uid != ::geteuid())) {
            return false;
        }
        if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (info.st_mode & S_ISVTX) == 0) {
            return false;
        }
    }
    return true;
}

std::string parentOf(const std::string& folder) {
    const auto slash = folder.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? "/" : folder.substr(0, slash);
}

bool spawnDetached(const std::string& path, const std::string& workingFolder) {
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;
    if (posix_spawnattr_init(&attributes) != 0) {
        return false;
    }
    if (posix_spawn_file_actions_init(&actions) != 0) {
        posix_spawnattr_destroy(&attributes);
        return false;
    }
    // A session of its own, so nothing aimed at the host's session or process group reaches it,
    // with the signal settings a fresh program expects and none of the host's descriptors.
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    bool ready = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK |
                                                           POSIX_SPAWN_SETSIGDEF) == 0 &&
                 posix_spawnattr_setsigmask(&attributes, &none) == 0 &&
                 posix_spawnattr_setsigdefault(&attributes, &all) == 0 &&
                 posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
                 posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0) == 0 &&
                 posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0) == 0 &&
                 posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0 &&
                 posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str()) == 0;
    pid_t pid = -1;
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    ready = ready && posix_spawn(&pid, path.c_str(), &actions, &attributes, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (!ready) {
        return false;
    }
    // The host does not wait for the installer; this only collects its exit status should it end
    // while the host still runs, so it leaves no zombie behind.
    std::thread([pid] {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

}  // namespace

bool launchInstallerFrom(const std::string& folder, const std::string& version) {
    if (!isInstallerVersion(version) || folder.empty() || folder.front() != '/') {
        return false;
    }
    const std::string path = folder + "/" + installerFileName(version);
    if (!parentsTrustworthy(folder) || !trustworthy(folder, true) || !trustworthy(path, false) ||
        ::access(path.c_str(), X_OK) != 0) {
        return false;
    }
    return spawnDetached(path, parentOf(folder));
}

bool launchInstaller(const std::string& version) {
    return launchInstallerFrom(kLinuxUpdateFolder, version);
}

}  // namespace vamu::host
