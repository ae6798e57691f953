// The app's controller against the host's own method table, in one process: the connect
// sequence, the kill switch and a quit run through the dispatcher the host registers, with
// stand-in facilities behind it. A method renamed, an argument of another kind or a reply of
// another shape on either side shows up as a refused call here.

#include <algorithm>

#include "app/features/windows/windows_tunnel/tests/lifecycle_fixture.h"
#include "host/channel/binding_upgrade_methods.h"
#include "host/channel/core_methods.h"
#include "host/channel/host_channel.h"
#include "host/channel/network_methods.h"

namespace vamu::tunnel {
namespace {

// The app's end of the messenger, sorting every reply the host gave into answered and refused
// (an error or not-implemented), by method.
class CheckedMessenger : public channel::Messenger {
public:
    explicit CheckedMessenger(channel::Messenger& inner) : inner_(inner) {}

    void send(const std::string& name, QByteArray message, ReplyFn onReply) override {
        const std::string method = channel::decodeCall(message).method;
        inner_.send(name, std::move(message), [this, method, onReply](QByteArray reply) {
            const channel::Reply decoded = channel::decodeReply(reply);
            (std::holds_alternative<channel::Success>(decoded) ? answered : refused)
                .push_back(method);
            if (onReply) {
                onReply(std::move(reply));
            }
        });
    }
    void setHandler(const std::string& name, Handler handler) override {
        inner_.setHandler(name, std::move(handler));
    }

    std::vector<std::string> answered;
    std::vector<std::string> refused;

private:
    channel::Messenger& inner_;
};

class CountingGuard : public host::KillSwitchGuard {
public:
    bool raise() override {
        ++raised;
        up = true;
        return true;
    }
    bool release() override {
        ++released;
        up = false;
        return true;
    }
    std::optional<host::FacilityFailure> failure() const override { return std::nullopt; }
    int raised = 0;
    int released = 0;
    bool up = false;
};

class ConnectContract : public LifecycleTest {
protected:
    void SetUp() override {
        LifecycleTest::SetUp();
        host::addCoreMethods(
            hostChannel_,
            host::CoreFacilities{
                .isElevated = [] { return true; },
                .containChildren = [] { return true; },
                .setStartAtLogon = [](bool) { return true; },
                .pickImage = []() -> std::optional<std::string> { return {}; },
                .hideWindow = [] {},
                .destroyWindow = [this] { ++windowsDestroyed_; },
                .trayStateChanged = [this](bool balloon) { balloons_ += balloon ? 1 : 0; },
            });
        host::addNetworkMethods(
            hostChannel_,
            host::NetworkFacilities{
                .guard = guard_,
                .defaultUplink = [this](host::FacilityFailure* why) -> std::optional<std::string> {
                    if (routeFailure_) {
                        *why = *routeFailure_;
                        return std::nullopt;
                    }
                    return uplink_;
                },
                .uplinkForIPv4 = [](const std::string&, host::FacilityFailure*)
                    -> std::optional<std::string> { return std::string("lo"); },
            });
        host::addBindingUpgradeMethods(
            hostChannel_, host::BindingUpgradeFacilities{
                              .deviceBindingId = [] { return std::string(64, 'c'); },
                              .launchInstaller = [](const std::string&) { return false; },
                          });
    }

    bool answered(const std::string& method) const {
        return std::count(appEnd_.answered.begin(), appEnd_.answered.end(), method) > 0;
    }

    channel::LocalMessengerPair pair_;
    CheckedMessenger appEnd_{pair_.app()};
    host::HostState state_;
    host::HostChannel hostChannel_{pair_.host(), state_};
    channel::MethodChannel appChannel_{appEnd_, host::kChannelName};
    std::shared_ptr<CountingGuard> guard_ = std::make_shared<CountingGuard>();
    std::optional<host::FacilityFailure> routeFailure_;  // the route table cannot be read
    int windowsDestroyed_ = 0;
    int balloons_ = 0;
};

TEST_F(ConnectContract, AConnectWithTheKillSwitchAndAQuitGoThroughTheHostsOwnMethods) {
    writePreferences(R"({"killSwitch":true})");
    TunnelSetup s = setup();
    s.host = &appChannel_;
    Tunnel& t = start(std::move(s));
    async::spawn(t.begin());
    ASSERT_TRUE(drive([&] { return connectedNow(); }));
    EXPECT_EQ(guard_->raised, 1);
    EXPECT_TRUE(guard_->up);
    EXPECT_TRUE(state_.tunnelOnline) << "the host's tray shows the tunnel";
    EXPECT_EQ(balloons_, 1);

    hostChannel_.send("quit");
    ASSERT_TRUE(drive([&] { return windowsDestroyed_ == 1 && waiting(); }));
    EXPECT_EQ(guard_->released, 1);
    EXPECT_FALSE(guard_->up);
    EXPECT_FALSE(state_.tunnelActive);
    EXPECT_FALSE(t.fields().engine);
    for (const char* method : {"canStartTunnel", "binding", "startGuard", "defaultUplink", "state",
                               "releaseGuard", "exit"}) {
        EXPECT_TRUE(answered(method)) << method;
    }
    std::string refused;
    for (const std::string& m : appEnd_.refused) {
        refused += m + " ";
    }
    EXPECT_TRUE(appEnd_.refused.empty()) << "refused: " << refused;
}

// A route table the host cannot read: the app goes on without an uplink, as for any host
// error, and its event log says which step failed with the system's code, once.
TEST_F(ConnectContract, AnUnreadableRouteTableIsLoggedWithTheHostsCause) {
    routeFailure_ = host::FacilityFailure::errnoOf("RTM_GETROUTE dump recv", 13);
    TunnelSetup s = setup();
    s.host = &appChannel_;
    Tunnel& t = start(std::move(s));
    async::spawn(t.begin());
    ASSERT_TRUE(drive([&] { return connectedNow(); }));
    const auto asked = [&] {
        return std::count(appEnd_.refused.begin(), appEnd_.refused.end(), "defaultUplink");
    };
    const auto before = asked();
    ASSERT_TRUE(drive([&] { return asked() >= before + 2 && waiting(); }));
    EXPECT_EQ(logged("Host defaultUplink failed: Route table unavailable (RTM_GETROUTE dump recv: "
                     "errno 13)"),
              1);
    EXPECT_TRUE(connectedNow());
    EXPECT_EQ(t.fields().serverId, "s1");
}

}  // namespace
}  // namespace vamu::tunnel
