// Faults of the network under a connect attempt, against the local service and real sockets:
// a network that is down altogether, and a service name whose address never answers.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "app/features/windows/windows_tunnel/tests/lifecycle_fixture.h"

namespace vamu::tunnel {
namespace {

using FaultTest = LifecycleTest;

// This thread's sockets live in a network namespace of their own, with no link up, until the
// object goes: every connection from the client then fails with "network unreachable".
class NetworkDown {
public:
    NetworkDown() : home_(::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC)) {
        down_ = home_ >= 0 && ::unshare(CLONE_NEWNET) == 0;
    }
    ~NetworkDown() {
        if (down_) {
            ::setns(home_, CLONE_NEWNET);
        }
        if (home_ >= 0) {
            ::close(home_);
        }
    }
    NetworkDown(const NetworkDown&) = delete;
    NetworkDown& operator=(const NetworkDown&) = delete;
    bool down() const { return down_; }

private:
    int home_;
    bool down_ = false;
};

// A listener on 127.0.0.1 that never accepts, with its queue already full: a handshake with it
// is never answered, so a connect to its port can only time out.
class Unanswered {
public:
    Unanswered() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(listener_, 0) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            return;
        }
        // A queue of length 0 holds one finished handshake; later ones get no answer.
        filler_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(filler_, reinterpret_cast<sockaddr*>(&address), size) == 0) {
            port_ = ntohs(address.sin_port);
        }
    }
    ~Unanswered() {
        ::close(filler_);
        ::close(listener_);
    }
    Unanswered(const Unanswered&) = delete;
    Unanswered& operator=(const Unanswered&) = delete;
    int port() const { return port_; }

private:
    int listener_ = -1;
    int filler_ = -1;
    int port_ = 0;
};

// The network goes down after the catalogue came: the connect request fails by name and again
// on the pinned address with the system's "network unreachable". That is a wait for the
// network on the same server, its code in the log, and no session to close.
TEST_F(FaultTest, ANetworkDownFailureThroughThePinnedFallbackWaitsForTheNetwork) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root for a network namespace";
    }
    uplink_ = "3/192.0.2.1/";  // no source address to bind the pinned connection to
    Tunnel& t = start();
    ASSERT_EQ(t.fields().serverId, "s1");
    const std::size_t requestsBefore = service_->requests().size();
    NetworkDown network;
    ASSERT_TRUE(network.down());
    async::spawn(t.begin());
    ASSERT_TRUE(drive([&] { return t.fields().status.startsWith("Waiting for network · "); }));
    EXPECT_EQ(t.fields().status, "Waiting for network · Retrying in 1s");
    EXPECT_EQ(logged("Start failed: control API IoError code=" + std::to_string(ENETUNREACH)), 1);
    EXPECT_EQ(logged("Waiting for network; retry in 1000 ms"), 1) << "no rotation";
    EXPECT_EQ(t.fields().serverId, "s1");
    EXPECT_FALSE(t.fields().sessionId);
    EXPECT_TRUE(t.fields().wantConnected);
    EXPECT_EQ(service_->requests().size(), requestsBefore) << "nothing reached the service";
}

// The service's name leads to an address that never answers: after the connect limit the
// request goes to the pinned address, bound to the uplink's source address, and the tunnel
// comes up.
TEST_F(FaultTest, APinnedFallbackAfterAByNameConnectTimeOutConnects) {
    const Unanswered silent;
    ASSERT_NE(silent.port(), 0);
    const Authority& a = authority();
    StandInService pinned(StandInService::Tls{a.cert.certificateFile, a.cert.keyFile, "localhost"},
                          silent.port(), "127.0.0.2");
    testing::answerTunnelPaths(pinned);
    pinned.answer(
        "/api/app/servers",
        ScriptedAnswer{200,
                       Json{{"success", true}, {"servers", Json::array({server("s1")})}}.dump()});
    TunnelSetup s = setup();
    s.service.port = silent.port();
    s.service.pinnedAddress = "127.0.0.2";
    s.service.limits.connectByName = std::chrono::milliseconds(300);
    uplink_ = "3/127.0.0.1/127.0.0.3";
    Tunnel& t = start(std::move(s));
    async::spawn(t.begin());
    ASSERT_TRUE(drive([&] { return connectedNow(); }));
    std::vector<RecordedRequest> connects;
    for (const RecordedRequest& r : pinned.requests()) {
        if (r.path == "/api/app/server/connect") {
            connects.push_back(r);
        }
    }
    ASSERT_EQ(connects.size(), 1u);
    EXPECT_EQ(connects[0].remoteAddress, "127.0.0.3") << "bound to the uplink's address";
    EXPECT_EQ(connects[0].header("host"), "localhost:" + std::to_string(silent.port()));
    EXPECT_EQ(pinned.serverNames().back(), "localhost") << "TLS still names the service";
    for (const std::string& line : logTexts()) {
        EXPECT_FALSE(line.starts_with("Start failed")) << line;
    }
    pinned.stop();
}

}  // namespace
}  // namespace vamu::tunnel
