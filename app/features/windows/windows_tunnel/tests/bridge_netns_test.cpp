// The bridges end to end, as root, in network namespaces: the real controller, the fake host,
// the local service, the stand-in engine proving a connection through the SOCKS outbound of its
// document, and the real bridge processes. The test process itself moves into the client's
// namespace, so everything it starts lives there.
//
//   client ns ── uplink veth (172.31.251.1 ↔ .2) ── peer ns: echo service on 10.99.0.2 and,
//      │                                               for AmneziaWG, the tunnel's far end
//      └─ decoy veth (172.31.252.1 ↔ .2) ── decoy ns: the client's route to 10.99.0.0/24
//                                            points here, where nothing answers

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <atomic>
#include <mutex>
#include <thread>

#include "app/features/windows/windows_tunnel/tests/lifecycle_fixture.h"
#include "testing/tunnel/bridge_answers.h"

namespace vamu::tunnel {
namespace {

// This address sits on the peer's loopback interface, so a client reaches it only by sending
// through the uplink; its own route table points to the decoy instead.
constexpr char kEchoAddress[] = "10.99.0.2";
constexpr int kEchoPort = 8080;
constexpr char kTunnelPeer[] = "10.67.0.1";
constexpr char kTunnelSelf[] = "10.67.0.2";

// Runs one command and waits for it, so calls joined with && take effect in the order written and
// stop at the first failure. A program that does not start, crashes, exits with a non-zero code or
// needs more than 10 seconds gives false.
bool ip(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("ip"), arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// Named namespaces appear as files in this folder. The caller owns the returned descriptor, which
// is negative if the name does not exist; the close-on-exec flag keeps it out of child processes.
int openNamespace(const std::string& name) {
    return ::open(("/var/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
}

// A TCP echo inside a namespace that remembers where each connection came from.
class NamespaceEcho {
public:
    explicit NamespaceEcho(const std::string& ns) {
        // setns changes the namespace of the calling thread alone, and a socket stays in the
        // namespace where it was created. A short-lived thread therefore enters, makes the
        // listener and ends, leaving the test's own thread where it was. The join makes listener_
        // ready for use below.
        std::thread([&] {
            const int nsFd = openNamespace(ns);
            if (nsFd >= 0 && ::setns(nsFd, CLONE_NEWNET) == 0) {
                listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            }
            if (nsFd >= 0) {
                ::close(nsFd);
            }
        }).join();
        const int on = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in any{};
        any.sin_family = AF_INET;
        any.sin_port = htons(kEchoPort);
        if (listener_ < 0 ||
            ::bind(listener_, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0 ||
            ::listen(listener_, 16) != 0) {
            ADD_FAILURE() << "no echo service in " << ns;
            return;
        }
        // Started only once the socket is listening. After a failure above the thread is not
        // joinable, which the destructor checks.
        thread_ = std::thread([this] { serve(); });
    }
    // On Linux, shutting down the listener wakes the blocked accept with an error, which ends
    // serve. The descriptor is closed only after the join, so its number cannot be reused while
    // the thread still accepts on it.
    ~NamespaceEcho() {
        ::shutdown(listener_, SHUT_RDWR);
        if (thread_.joinable()) {
            thread_.join();
        }
        ::close(listener_);
    }
    // Returns a copy made under the lock, because the accepting thread may be adding an address at
    // the same moment.
    std::vector<std::string> sources() {
        std::lock_guard lock(mutex_);
        return sources_;
    }

private:
    void serve() {
        for (;;) {
            sockaddr_in from{};
            socklen_t size = sizeof from;
            const int client = ::accept(listener_, reinterpret_cast<sockaddr*>(&from), &size);
            if (client < 0) {
                return;
            }
            char text[INET_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
            {
                // The address is stored before any byte is echoed, so a client that has received
                // its answer is certain to be in the list already.
                std::lock_guard lock(mutex_);
                sources_.push_back(text);
            }
            // Each connection has its own thread, so one that stays open does not hold up the next
            // accept. It captures only the descriptor and may therefore outlive this object;
            // MSG_NOSIGNAL turns a vanished client into a failed send instead of a signal that
            // ends the test.
            std::thread([client] {
                char buffer[4096];
                ssize_t got = 0;
                while ((got = ::recv(client, buffer, sizeof buffer, 0)) > 0) {
                    ::send(client, buffer, static_cast<std::size_t>(got), MSG_NOSIGNAL);
                }
                ::close(client);
            }).detach();
        }
    }

    int listener_ = -1;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> sources_;
};

// Builds the three namespaces, enters the client's one and only then sets up the lifecycle
// fixture. TearDown undoes this in reverse, and home_ marks whether there is anything to undo.
class BridgeNetnsTest : public LifecycleTest {
protected:
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "needs root for network namespaces";
        }
        // Names carry the process id so that parallel runs do not collide. The remainder has at
        // most 7 digits, so "cu4194303" has 9 characters, within the 15 that Linux allows for an
        // interface name.
        const std::string id = std::to_string(::getpid() % 10000000);
        client_ = "vbc" + id;
        peer_ = "vbp" + id;
        decoy_ = "vbd" + id;
        uplink_ = "cu" + id;
        const QString c = QString::fromStdString(client_), p = QString::fromStdString(peer_),
                      d = QString::fromStdString(decoy_), up = QString::fromStdString(uplink_),
                      pu = QStringLiteral("pu") + QString::fromStdString(id),
                      cd = QStringLiteral("cd") + QString::fromStdString(id),
                      dd = QStringLiteral("dd") + QString::fromStdString(id);
        const bool made =
            ip({"netns", "add", c}) && ip({"netns", "add", p}) && ip({"netns", "add", d}) &&
            ip({"link", "add", up, "netns", c, "type", "veth", "peer", "name", pu, "netns", p}) &&
            ip({"link", "add", cd, "netns", c, "type", "veth", "peer", "name", dd, "netns", d}) &&
            ip({"-n", c, "addr", "add", "172.31.251.1/30", "dev", up}) &&
            ip({"-n", p, "addr", "add", "172.31.251.2/30", "dev", pu}) &&
            ip({"-n", c, "addr", "add", "172.31.252.1/30", "dev", cd}) &&
            ip({"-n", d, "addr", "add", "172.31.252.2/30", "dev", dd}) &&
            ip({"-n", p, "addr", "add", QString(kEchoAddress) + "/32", "dev", "lo"}) &&
            ip({"-n", c, "link", "set", "lo", "up"}) && ip({"-n", p, "link", "set", "lo", "up"}) &&
            ip({"-n", d, "link", "set", "lo", "up"}) && ip({"-n", c, "link", "set", up, "up"}) &&
            ip({"-n", p, "link", "set", pu, "up"}) && ip({"-n", c, "link", "set", cd, "up"}) &&
            ip({"-n", d, "link", "set", dd, "up"}) &&
            ip({"-n", c, "route", "add", "default", "via", "172.31.251.2"}) &&
            ip({"-n", c, "route", "add", "10.99.0.0/24", "via", "172.31.252.2"});
        if (!made) {
            // Some of the namespaces may exist already when a later command fails. Deleting one
            // that was not made just fails, and that result is ignored.
            removeNamespaces();
            GTEST_SKIP() << "network namespaces could not be made";
        }
        // Opened before the move, since afterwards the same path would name the client's namespace
        // and there would be no way back.
        home_ = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
        const int inside = openNamespace(client_);
        // Threads and processes started from here on inherit the client's namespace. The move
        // therefore comes before the base SetUp, so that what it starts shares one loopback
        // interface with the bridges and the engine.
        ASSERT_EQ(::setns(inside, CLONE_NEWNET), 0);
        ::close(inside);
        echo_ = std::make_unique<NamespaceEcho>(peer_);
        // The engine's start-up window is waited in clock time while the stand-in proves its
        // connection through real bridges and handshakes.
        busyStepMs_ = 1;
        LifecycleTest::SetUp();
        // Replaces the made-up interface names of the other tests by the real uplink, as the
        // bridge's binding has to work here.
        host_.answer("uplinkForIPv4", channel::Success{uplink_});
    }

    void TearDown() override {
        // TearDown runs after a skipped SetUp too. A negative descriptor then means that the
        // thread was not moved and the namespaces are absent or already removed.
        if (home_ < 0) {
            return;
        }
        // The peer goes first: the controller's end waits until every child has ended.
        if (peerProcess_) {
            peerProcess_->kill();
            peerProcess_->waitForFinished(5000);
        }
        LifecycleTest::TearDown();
        // wireguard-go keeps its namespace alive until its interface goes.
        ip({"-n", QString::fromStdString(peer_), "link", "del", peerInterface()});
        // An open socket keeps its namespace alive, so the listener is closed before the names are
        // deleted, and this thread also leaves the client's namespace first.
        echo_.reset();
        ::setns(home_, CLONE_NEWNET);
        ::close(home_);
        removeNamespaces();
    }

    void removeNamespaces() {
        for (const std::string& ns : {client_, peer_, decoy_}) {
            ip({"netns", "del", QString::fromStdString(ns)});
        }
    }

    // The tunnel's far end in the peer's namespace: this project's responder or wireguard-go,
    // with the tunnel address 10.67.0.1 on its interface. Empty when it is up, else why not.
    std::string startPeer(bool responder) {
        // Failures come back as text so that the caller can skip the test with the reason, because
        // a missing tool says nothing about the bridge.
        const QString p = QString::fromStdString(peer_);
        const QString name = peerInterface();
        if (responder) {
#ifdef VAMU_AWG_RESPONDER_EXE
            peerProcess_ = std::make_unique<QProcess>();
            // The ip command replaces itself with the program it runs, so killing this process in
            // TearDown hits the responder itself and not just a wrapper.
            peerProcess_->start("ip", {"netns", "exec", p, VAMU_AWG_RESPONDER_EXE, name});
            if (!peerProcess_->waitForStarted(5000)) {
                return "the responder did not start";
            }
            // These are WireGuard's key=value settings, with keys in hexadecimal. public_key opens
            // the peer's section, so the lines about the interface itself must precede it, and the
            // empty line ends the set.
            const std::string settings =
                "private_key=" + testing::keyHex(testing::kAwgPeerPrivateKey) +
                "\nlisten_port=51821\npublic_key=" + testing::keyHex(testing::kAwgClientPublicKey) +
                "\nallowed_ip=" + kTunnelSelf + "/32\n\n";
            peerProcess_->write(settings.data(), static_cast<qint64>(settings.size()));
            peerProcess_->waitForBytesWritten(5000);
            // Closing the channel after the bytes are written gives the responder an end of input.
            peerProcess_->closeWriteChannel();
            bool exists = false;
            // The process being started does not mean that its interface exists. The loop looks up
            // to 100 times with 50 ms between, at least 5 seconds in all, before it gives up.
            for (int i = 0; i < 100 && !exists; ++i) {
                exists = ip({"-n", p, "link", "show", name});
                if (!exists) {
                    QThread::msleep(50);
                }
            }
            if (!exists) {
                return "the responder made no interface";
            }
#else
            return "the responder is not part of this build";
#endif
        } else {
            if (QProcess::execute("sh", {"-c", "command -v wireguard-go && command -v wg"}) != 0) {
                return "wireguard-go and wg are missing";
            }
            QTemporaryDir keys;
            // wg takes a private key from a file and not as an argument. The temporary folder
            // lasts until this function returns, by which time wg has read it.
            QFile key(keys.path() + "/peer.key");
            if (!key.open(QIODevice::WriteOnly)) {
                return "no key file";
            }
            key.write(QByteArray(testing::kAwgPeerPrivateKey) + "\n");
            key.close();
            QProcess go;
            go.setProcessEnvironment([] {
                auto env = QProcessEnvironment::systemEnvironment();
                env.insert("WG_I_PREFER_BUGGY_USERSPACE_TO_POLISHED_KMOD", "1");
                return env;
            }());
            go.start("ip", {"netns", "exec", p, "wireguard-go", name});
            // wireguard-go goes into the background once its interface is up, so the end of the
            // started process means that it is ready, and no polling is needed. peerProcess_ stays
            // empty, and TearDown stops the daemon by deleting the interface.
            if (!go.waitForFinished(10000) || go.exitCode() != 0 ||
                !ip({"netns", "exec", p, "wg", "set", name, "private-key", key.fileName(),
                     "listen-port", "51821", "peer", testing::kAwgClientPublicKey, "allowed-ips",
                     QString(kTunnelSelf) + "/32"})) {
                return "wireguard-go could not be set up";
            }
        }
        if (!ip({"-n", p, "addr", "add", QString(kTunnelPeer) + "/24", "dev", name}) ||
            !ip({"-n", p, "link", "set", name, "mtu", "1420", "up"})) {
            return "the peer's interface could not be set up";
        }
        return {};
    }

    // Named per process: wireguard-go's control sockets share one folder across namespaces.
    static QString peerInterface() {
        return QStringLiteral("vbw") + QString::number(::getpid() % 1000000);
    }

    std::string client_, peer_, decoy_, uplink_;
    int home_ = -1;
    std::unique_ptr<NamespaceEcho> echo_;
    std::unique_ptr<QProcess> peerProcess_;
};

// The parameter chooses the far end: true for the responder, false for wireguard-go.
class AwgNetnsTest : public BridgeNetnsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(AwgNetnsTest, TheEngineReachesAServerBehindThePeerThroughVamuAwg) {
#ifndef VAMU_AWG_EXE
    GTEST_SKIP() << "vamu-awg is not part of this build";
#endif
    const std::string why = startPeer(GetParam());
    if (!why.empty()) {
        GTEST_SKIP() << why;
    }
    ScopedEnv reach("VAMU_FAKE_CORE_REACH",
                    QByteArray(kTunnelPeer) + ":" + QByteArray::number(kEchoPort));
    // The endpoint is the peer's side of the uplink, and its port must equal the listen port that
    // startPeer sets.
    testing::answerGrants(
        *service_, "WIREGUARD",
        testing::awgClientConfig("172.31.251.2:51821", QString(kTunnelSelf).toStdString() + "/32"));
    Tunnel& t = start();
    async::spawn(t.begin());
    ASSERT_TRUE(drive([&] { return connectedNow(); }));
    // The engine's line came through the tunnel: the echo saw the tunnel's own address.
    EXPECT_EQ(echo_->sources(), std::vector<std::string>{kTunnelSelf});
    EXPECT_TRUE(t.fields().bridge.process && t.fields().bridge.process->isRunning());
}

INSTANTIATE_TEST_SUITE_P(Peers, AwgNetnsTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Responder" : "WireguardGo"; });

TEST_F(BridgeNetnsTest, RealityTrafficLeavesByTheUplinkTheHostNamed) {
    // Without the bridge's binding the route table sends the echo's address to the decoy.
    const int plain = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in echo{};
    echo.sin_family = AF_INET;
    echo.sin_port = htons(kEchoPort);
    ::inet_pton(AF_INET, kEchoAddress, &echo.sin_addr);
    ::connect(plain, reinterpret_cast<sockaddr*>(&echo), sizeof echo);
    // The non-blocking connect returns at once, so a working route gets 300 ms to complete.
    // Sending one byte then succeeds only on an established connection.
    QThread::msleep(300);
    int error = 0;
    socklen_t size = sizeof error;
    ::getsockopt(plain, SOL_SOCKET, SO_ERROR, &error, &size);
    char probe = 0;
    EXPECT_NE(::send(plain, &probe, 1, MSG_NOSIGNAL), 1) << "the plain route must not reach it";
    ::close(plain);

    // The same address that the plain socket could not reach is now the engine's target, so the
    // only thing that differs is the way through the bridge.
    ScopedEnv reach("VAMU_FAKE_CORE_REACH",
                    QByteArray(kEchoAddress) + ":" + QByteArray::number(kEchoPort));
    testing::answerGrants(*service_, "VLESS", testing::realityProfile("172.31.251.2", 443));
    Tunnel& t = start();
    async::spawn(t.begin());
    ASSERT_TRUE(drive([&] { return connectedNow(); }));
    const auto asked = host_.argumentsOf("uplinkForIPv4");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(*asked[0].asText(), "172.31.251.2");
    // By the decoy link the source would have been 172.31.252.1. The exact comparison with a
    // single entry also shows that the plain socket above never arrived.
    EXPECT_EQ(echo_->sources(), std::vector<std::string>{"172.31.251.1"})
        << "the bridge's connection left by the uplink";
}

}  // namespace
}  // namespace vamu::tunnel
