#include "host/facilities/linux/binding_linux.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/facilities/binding.h"
#include "host/facilities/linux/logon_user_linux.h"
#include "host/facilities/linux/write_all_linux.h"

namespace vamu::host {

namespace {

using Bytes = unsigned char[kBindingBytes];

enum class Read { Taken, Missing, Failed };

Read readFile(const std::string& path, Bytes& bytes) {
    // A link in the file's place is not followed: the value lives in this file or nowhere. Nor
    // does the open wait for a writer when a FIFO stands there; only a regular file is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return errno == ENOENT ? Read::Missing : Read::Failed;
    }
    struct stat info {};
    Read result = Read::Failed;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
        info.st_size == static_cast<off_t>(kBindingBytes)) {
        // One byte more than expected is asked for, so a file that grew is noticed.
        unsigned char buffer[kBindingBytes + 1];
        std::size_t got = 0;
        while (got < sizeof buffer) {
            const ssize_t n = ::read(fd, buffer + got, sizeof buffer - got);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        if (got == kBindingBytes) {
            std::memcpy(bytes, buffer, kBindingBytes);
            result = Read::Taken;
        }
        ::explicit_bzero(buffer, sizeof buffer);
    }
    ::close(fd);
    return result;
}

bool fillRandom(Bytes& bytes) {
    std::size_t got = 0;
    while (got < kBindingBytes) {
        const ssize_t n = ::getrandom(bytes + got, kBindingBytes - got, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    return true;
}

// Makes `folder` and its missing parents, private to the user.
bool makeFolder(const std::string& folder) {
    std::size_t at = 0;
    while (at != std::string::npos) {
        at = folder.find('/', at + 1);
        const std::string part = folder.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
    }
    struct stat info {};
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The complete file appears under its name at once, and only when no file of that name exists:
// a value that another instance stored meanwhile is never replaced.
Read createFile(const std::string& folder, const std::string& path, Bytes& bytes) {
    if (!makeFolder(folder) || !fillRandom(bytes)) {
        return Read::Failed;
    }
    std::string temp = folder + "/." + kBindingFileName + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        return Read::Failed;
    }
    const bool written =
        ::fchmod(fd, 0600) == 0 && writeAll(fd, bytes, kBindingBytes) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    Read result = Read::Failed;
    if (written && closed) {
        if (::link(temp.c_str(), path.c_str()) == 0) {
            result = Read::Taken;
        } else if (errno == EEXIST) {
            result = readFile(path, bytes);
        }
    }
    ::unlink(temp.c_str());
    return result;
}

// The data folder of the user whose session this is, also when this copy was elevated.
std::string userDataFolder() {
    const uid_t user = logonUser();
    if (user == ::geteuid()) {
        if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/') {
            return std::string(data) + "/Vamunet";
        }
        if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
            return std::string(home) + "/.local/share/Vamunet";
        }
    }
    if (const passwd* pw = ::getpwuid(user); pw && pw->pw_dir && pw->pw_dir[0] == '/') {
        return std::string(pw->pw_dir) + "/.local/share/Vamunet";
    }
    return {};
}

}  // namespace

std::optional<std::string> deviceBindingIdIn(const std::string& folder) {
    if (folder.empty() || folder.front() != '/') {
        return std::nullopt;
    }
    const std::string path = folder + "/" + kBindingFileName;
    Bytes bytes = {};
    Read read = readFile(path, bytes);
    if (read == Read::Missing) {
        read = createFile(folder, path, bytes);
    }
    std::optional<std::string> id;
    if (read == Read::Taken) {
        id = formatBindingId(bytes);
    }
    ::explicit_bzero(bytes, sizeof bytes);
    return id;
}

std::optional<std::string> deviceBindingId() {
    const AsLogonUser identity;
    if (!identity.ok()) {
        return std::nullopt;
    }
    return deviceBindingIdIn(userDataFolder());
}

}  // namespace vamu::host
