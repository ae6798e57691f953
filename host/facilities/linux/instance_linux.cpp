#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "host/facilities/instance.h"
#include "host/facilities/linux/logon_user_linux.h"

namespace vamu::host {

namespace {

constexpr int kAnswerMs = 1000;

QString socketPath() {
    // One name per logon user, so an elevated copy and the user's own start meet at one socket.
    // The user's runtime folder is private to them; pkexec relaunches keep it (see elevation).
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        return QString::fromLocal8Bit(runtime) + QStringLiteral("/vamunet-instance");
    }
    return QStringLiteral("/tmp/vamunet-instance-%1").arg(logonUser());
}

// Asks a running instance to show its window; false when none answers.
bool askToRestore() {
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(kAnswerMs)) {
        return false;
    }
    socket.write("restore\n");
    socket.waitForBytesWritten(kAnswerMs);
    // The running instance closes the connection once it has acted on the request.
    socket.waitForDisconnected(kAnswerMs);
    return true;
}

class SocketClaim final : public InstanceClaim {
public:
    SocketClaim() {
        server_.setSocketOptions(QLocalServer::UserAccessOption);
        QObject::connect(&server_, &QLocalServer::newConnection, [this] { accept(); });
    }

    bool listen() {
        if (server_.listen(socketPath())) {
            handOverToLogonUser();
            return true;
        }
        // A socket left by an instance that crashed: nobody answered, so it can be replaced.
        QLocalServer::removeServer(socketPath());
        if (!server_.listen(socketPath())) {
            return false;
        }
        handOverToLogonUser();
        return true;
    }

    void onRestoreRequested(std::function<void()> restore) override { restore_ = std::move(restore); }

private:
    void handOverToLogonUser() {
        // An elevated copy runs as root; the user's own later starts must still reach it.
        const uid_t user = logonUser();
        if (::geteuid() == 0 && user != 0) {
            const std::string path = server_.fullServerName().toStdString();
            if (::chown(path.c_str(), user, static_cast<gid_t>(-1)) != 0) {
                ::chmod(path.c_str(), S_IRUSR | S_IWUSR);
            }
        }
    }

    void accept() {
        while (QLocalSocket* client = server_.nextPendingConnection()) {
            QObject::connect(client, &QLocalSocket::readyRead, client, [this, client] {
                if (client->readAll().contains("restore") && restore_) {
                    restore_();
                }
                client->disconnectFromServer();
            });
            QObject::connect(client, &QLocalSocket::disconnected, client,
                             &QLocalSocket::deleteLater);
        }
    }

    QLocalServer server_;
    std::function<void()> restore_;
};

}  // namespace

bool instanceRunning() {
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    const bool up = socket.waitForConnected(200);
    socket.abort();
    return up;
}

std::unique_ptr<InstanceClaim> claimInstance() {
    if (askToRestore()) {
        return nullptr;
    }
    auto claim = std::make_unique<SocketClaim>();
    if (!claim->listen()) {
        // Another start won the race between our check and our listen.
        askToRestore();
        return nullptr;
    }
    return claim;
}

}  // namespace vamu::host
