#include "host/facilities/linux/instance_linux.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace vamu::host {

namespace {

constexpr int kAnswerMs = 1000;
constexpr char kSocketName[] = "vamunet-instance";

bool privateFolderOf(const std::string& path, uid_t owner) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == owner &&
           (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

std::optional<sockaddr_un> addressOf(const InstanceEndpoint& endpoint, socklen_t& length) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // An abstract name starts with a zero byte and is exactly as long as given.
    const std::string path = endpoint.folder.empty() ? std::string(1, '\0') + endpoint.name
                                                     : endpoint.folder + "/" + endpoint.name;
    if (path.size() >= sizeof address.sun_path) {
        return std::nullopt;
    }
    std::memcpy(address.sun_path, path.data(), path.size());
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() +
                                    (endpoint.folder.empty() ? 0 : 1));
    return address;
}

// Only the logon user's own starts and the elevated copy acting for them may meet.
bool trustedPeer(int fd, const InstanceEndpoint& endpoint) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           (peer.uid == endpoint.user.uid || peer.uid == 0);
}

// A connection to the instance of this endpoint; -1 when nobody trusted listens there.
int connectTo(const InstanceEndpoint& endpoint) {
    socklen_t length = 0;
    const auto address = addressOf(endpoint, length);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (!address || fd < 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        return -1;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&*address), length) != 0 ||
        !trustedPeer(fd, endpoint)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool waitFor(int fd, short events) {
    pollfd p{fd, events, 0};
    int n;
    while ((n = ::poll(&p, 1, kAnswerMs)) < 0 && errno == EINTR) {
    }
    return n == 1;
}

// Asks a running instance to show its window; false when none of ours answers.
bool askToRestore(const InstanceEndpoint& endpoint) {
    const int fd = connectTo(endpoint);
    if (fd < 0) {
        return false;
    }
    static constexpr char kRequest[] = "restore\n";
    if (waitFor(fd, POLLOUT)) {
        [[maybe_unused]] const ssize_t sent =
            ::send(fd, kRequest, sizeof kRequest - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    // The running instance closes the connection once it has acted on the request.
    char byte;
    while (waitFor(fd, POLLIN) && ::recv(fd, &byte, 1, MSG_DONTWAIT) > 0) {
    }
    ::close(fd);
    return true;
}

// Binds a listening socket at the endpoint. In the runtime folder the socket file is made with
// the user's identity, so it is theirs from the start and no owner or mode is changed by name.
int listenAt(const InstanceEndpoint& endpoint, bool replaceStale) {
    socklen_t length = 0;
    const auto address = addressOf(endpoint, length);
    if (!address) {
        return -1;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return -1;
    }
    bool bound = false;
    {
        const AsUser user(endpoint.user);
        if (user.ok()) {
            if (replaceStale && !endpoint.folder.empty()) {
                ::unlink((endpoint.folder + "/" + endpoint.name).c_str());
            }
            const mode_t mask = ::umask(0177);
            bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&*address), length) == 0;
            ::umask(mask);
        }
    }
    if (!bound || ::listen(fd, 16) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

class SocketClaim final : public InstanceClaim {
public:
    explicit SocketClaim(InstanceEndpoint endpoint) : endpoint_(std::move(endpoint)) {
        QObject::connect(&server_, &QLocalServer::newConnection, [this] { accept(); });
    }

    // False when the endpoint is held by someone else.
    bool listen() {
        int fd = listenAt(endpoint_, false);
        // A socket left by an instance that crashed: nobody answered, so it can be replaced. An
        // abstract name vanishes with its holder and is never stale.
        if (fd < 0 && !endpoint_.folder.empty()) {
            fd = listenAt(endpoint_, true);
        }
        return fd >= 0 && server_.listen(fd);
    }

    void onRestoreRequested(std::function<void()> restore) override {
        restore_ = std::move(restore);
    }

private:
    void accept() {
        while (QLocalSocket* client = server_.nextPendingConnection()) {
            QObject::connect(client, &QLocalSocket::disconnected, client,
                             &QLocalSocket::deleteLater);
            if (!trustedPeer(static_cast<int>(client->socketDescriptor()), endpoint_)) {
                client->abort();
                continue;
            }
            QObject::connect(client, &QLocalSocket::readyRead, client, [this, client] {
                if (client->readAll().contains("restore") && restore_) {
                    restore_();
                }
                client->disconnectFromServer();
            });
        }
    }

    InstanceEndpoint endpoint_;
    QLocalServer server_;
    std::function<void()> restore_;
};

// A claim that listens nowhere: the name is held by another user, whom no request may reach.
class UnreachableClaim final : public InstanceClaim {
public:
    void onRestoreRequested(std::function<void()>) override {}
};

}  // namespace

std::string runtimeFolderFor(const LogonIdentity& user) {
    if (!actsForAnotherUser(user.uid)) {
        if (const char* own = std::getenv("XDG_RUNTIME_DIR"); own && own[0] == '/') {
            return own;
        }
    }
    return std::string(kRuntimeBase) + "/" + std::to_string(user.uid);
}

InstanceEndpoint instanceEndpoint(const LogonIdentity& user, const std::string& runtimeFolder) {
    if (privateFolderOf(runtimeFolder, user.uid)) {
        return {user, runtimeFolder, kSocketName};
    }
    return {user, "", std::string(kSocketName) + "-" + std::to_string(user.uid)};
}

bool instanceRunningAt(const InstanceEndpoint& endpoint) {
    const int fd = connectTo(endpoint);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

std::unique_ptr<InstanceClaim> claimInstanceAt(const InstanceEndpoint& endpoint) {
    if (askToRestore(endpoint)) {
        return nullptr;
    }
    auto claim = std::make_unique<SocketClaim>(endpoint);
    if (claim->listen()) {
        return claim;
    }
    // Another start of ours won the race between our check and our listen.
    if (askToRestore(endpoint)) {
        return nullptr;
    }
    // A stranger holds the name: this start goes on, unreachable, rather than hand its requests
    // to them or give up.
    return std::make_unique<UnreachableClaim>();
}

namespace {
InstanceEndpoint logonEndpoint() {
    LogonIdentity user{logonUser(), ::getegid(), {}, {}};
    if (actsForAnotherUser(user.uid)) {
        // A user the database does not know gets no group, so nothing is made in their name.
        user = logonIdentity().value_or(LogonIdentity{user.uid, static_cast<gid_t>(-1), {}, {}});
    }
    return instanceEndpoint(user, runtimeFolderFor(user));
}
}  // namespace

bool instanceRunning() {
    return instanceRunningAt(logonEndpoint());
}

std::unique_ptr<InstanceClaim> claimInstance() {
    return claimInstanceAt(logonEndpoint());
}

}  // namespace vamu::host
