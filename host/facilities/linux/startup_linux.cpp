#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/core/utils/hex.h"
#include "host/facilities/linux/autostart_entry_linux.h"
#include "host/facilities/linux/logon_user_linux.h"
#include "host/facilities/linux/write_all_linux.h"
#include "host/facilities/startup.h"

namespace vamu::host {

namespace {

constexpr char kEntryName[] = "vamunet.desktop";
// A file being written is a hidden sibling of the entry: ".vamunet.desktop." and 12 random
// hexadecimal digits.
constexpr char kTemporaryPrefix[] = ".vamunet.desktop.";

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Fd& operator=(Fd&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_;
};

// Where the walk to the autostart folder starts and which folders it passes below that start.
// An elevated copy starts at the logon user's home from the user database (its environment is
// not that user's); the user's own copy honours the user's configuration folder.
struct AutostartPlace {
    std::string start;
    std::vector<std::string> folders;
    bool startMayBeMade = false;  // only the user's own configuration folder
};

std::optional<AutostartPlace> autostartPlace(const AsLogonUser& user) {
    if (actsForAnotherUser(user.identity().uid)) {
        const std::string& home = user.identity().home;
        if (home.empty() || home.front() != '/') {
            return std::nullopt;
        }
        return AutostartPlace{home, {".config", "autostart"}};
    }
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/') {
        return AutostartPlace{config, {"autostart"}, true};
    }
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        return AutostartPlace{home, {".config", "autostart"}};
    }
    return std::nullopt;
}

// Opens the autostart folder one step at a time below the start, refusing a link at every step,
// and makes the steps that are missing when `create` is set. A missing folder without `create`
// answers an empty descriptor and errno ENOENT.
Fd openAutostartFolder(const AutostartPlace& place, bool create) {
    Fd folder(::open(place.start.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder && errno == ENOENT && create && place.startMayBeMade) {
        std::string made;
        for (std::size_t at = 1; at != std::string::npos;) {
            at = place.start.find('/', at + 1);
            made = place.start.substr(0, at);
            if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST) {
                return Fd();
            }
        }
        folder = Fd(::open(place.start.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    }
    for (const std::string& name : place.folders) {
        if (!folder) {
            return folder;
        }
        Fd next(
            ::openat(folder.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next && errno == ENOENT && create) {
            if (::mkdirat(folder.get(), name.c_str(), 0700) != 0 && errno != EEXIST) {
                return Fd();
            }
            next = Fd(::openat(folder.get(), name.c_str(),
                               O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        }
        folder = std::move(next);
    }
    return folder;
}

// A fresh file under a name nobody else can know, opened without following anything.
Fd createTemporary(int folder, std::string& name) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        unsigned char random[6];
        if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
            return Fd();
        }
        name = std::string_view(kTemporaryPrefix);
        name.append(lowerHex(random, sizeof random));
        Fd fd(::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                       0644));
        if (fd || errno != EEXIST) {
            return fd;
        }
    }
    return Fd();
}

// The entry appears whole under its name or not at all; a link in its place is replaced, never
// followed.
bool writeEntry(int folder, const std::string& entry) {
    // O_PATH descriptors serve as the base of *at calls but cannot be synced; reopen the folder.
    Fd readable(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::string temp;
    Fd out = createTemporary(folder, temp);
    if (!readable || !out) {
        return false;
    }
    const bool written = writeAll(out.get(), entry.data(), entry.size()) && ::fsync(out.get()) == 0;
    const bool closed = ::close(out.release()) == 0;
    if (!written || !closed || ::renameat(folder, temp.c_str(), folder, kEntryName) != 0) {
        ::unlinkat(folder, temp.c_str(), 0);
        return false;
    }
    ::fsync(readable.get());
    return true;
}

}  // namespace

bool setStartAtLogon(bool enabled, const std::string& executablePath) {
    const std::optional<std::string> entry =
        enabled ? autostartEntry(executablePath) : std::optional<std::string>("");
    if (!entry) {
        return false;
    }
    const AsLogonUser user;
    if (!user.ok()) {
        return false;
    }
    const auto place = autostartPlace(user);
    if (!place) {
        return false;
    }
    const Fd folder = openAutostartFolder(*place, enabled);
    if (!enabled) {
        if (!folder) {
            return errno == ENOENT;
        }
        return ::unlinkat(folder.get(), kEntryName, 0) == 0 || errno == ENOENT;
    }
    return folder && writeEntry(folder.get(), *entry);
}

}  // namespace vamu::host
