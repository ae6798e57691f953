// The watchers of a running tunnel: link checks through the system's curl against local probe
// endpoints, the uplink check against the scripted host, and the monitor's usage reports.

#include "app/core/net/curl_transfer.h"
#include "app/features/windows/windows_tunnel/tests/host_uplink.h"
#include "app/features/windows/windows_tunnel/tests/lifecycle_fixture.h"

namespace vamu::tunnel {
namespace {

// Becomes true when `timer` fires, false when it is cancelled or destroyed first.
std::shared_ptr<std::optional<bool>> outcomeOf(const async::OneShotTimer& timer) {
    auto outcome = std::make_shared<std::optional<bool>>();
    async::spawn([](auto fired, std::shared_ptr<std::optional<bool>> out) -> async::Task<void> {
        *out = co_await fired;
    }(timer.fired(), outcome));
    return outcome;
}

class LinkTest : public LifecycleTest {
protected:
    // Every probe endpoint answers with `status`: 500 makes every probe fail.
    void probesAnswer(int status) {
        probes_->answer("/generate_204", ScriptedAnswer{status == 200 ? 204 : status, ""});
        probes_->answer("/", ScriptedAnswer{status, ""});
        probes_->answer("/cdn-cgi/trace", ScriptedAnswer{status, ""});
    }
    Tunnel& connected() {
        Tunnel& t = start();
        async::spawn(t.begin());
        EXPECT_TRUE(drive([&] { return connectedNow(); }));
        return t;
    }
    // The tray states sent after the tunnel first came up.
    std::vector<std::string> trayAfterOnline() const {
        auto states = trayStates();
        auto it = std::find(states.begin(), states.end(), "online");
        return std::vector<std::string>(it == states.end() ? it : it + 1, states.end());
    }
};

TEST_F(LinkTest, OneFailedCheckThenAGoodOneKeepsTheTunnel) {
    Tunnel& t = connected();
    runTicks(4);
    probesAnswer(500);
    runTicks(5);
    EXPECT_EQ(logged("Tunnel HTTPS checks failed (1/2)"), 1);
    EXPECT_EQ(t.fields().continuity.failures, 1);
    EXPECT_EQ(t.state(), ConnectionState::Checking);
    EXPECT_EQ(t.fields().trayState, "online");
    probesAnswer(200);
    runTicks(6);  // a pending confirmation checks at the very next tick
    EXPECT_EQ(t.fields().continuity.failures, 0);
    EXPECT_EQ(t.state(), ConnectionState::Connected);
    runTicks(12);
    EXPECT_EQ(logged("Tunnel HTTPS checks failed (1/2)"), 1);
    EXPECT_TRUE(trayAfterOnline().empty());
    EXPECT_TRUE(t.fields().status.startsWith("Connected · ↓ "));
}

// A network that starts answering only over IPv4 while the tunnel runs: the check keeps the
// tunnel, and only the next connection is made IPv4-only.
TEST_F(LinkTest, AnIPv4OnlyLinkFoundWhileConnectedKeepsTheTunnelAndShapesTheNextOne) {
    const QString recorded = dir_.path() + "/document.json";
    ScopedEnv record("VAMU_FAKE_CORE_RECORD", recorded.toUtf8());
    EngineExitSwitch exitSwitch = engineExitSwitch();
    TunnelSetup s = setup();
    bool anyFamily = true;
    std::vector<bool> asked;
    s.linkProbe = [&](std::string, int, bool ipv4) -> async::Task<bool> {
        asked.push_back(ipv4);
        co_return ipv4 || anyFamily;
    };
    Tunnel& t = start(std::move(s));
    async::spawn(t.begin());
    ASSERT_TRUE(drive([&] { return connectedNow(); }));
    EXPECT_FALSE(t.fields().policy.ipv4Only);
    // Counted from here: what is tested is what the IPv4 finding does, and on a loaded machine a
    // first attempt has been seen to fail at the engine's start and connect on its retry.
    const std::size_t connects = requestsTo("/api/app/server/connect").size();
    anyFamily = false;
    asked.clear();
    ASSERT_TRUE(drive([&] { return t.fields().policy.ipv4Only && !t.fields().monitorBusy; }));
    ASSERT_GE(asked.size(), 4u);
    EXPECT_FALSE(asked[0] || asked[1] || asked[2]) << "the two quick probes and the trace first";
    EXPECT_TRUE(asked[3]) << "then the probes forced to IPv4";
    EXPECT_EQ(t.state(), ConnectionState::Connected);
    EXPECT_EQ(t.fields().continuity.failures, 0);
    EXPECT_EQ(logged("Tunnel HTTPS checks failed (1/2)"), 0);
    EXPECT_EQ(requestsTo("/api/app/server/connect").size(), connects) << "the tunnel keeps going";
    QFile first(recorded);
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_NE(Json::parse(first.readAll().toStdString())["dns"]["strategy"], "ipv4_only");
    first.close();

    exitSwitch.engineExits();
    ASSERT_TRUE(drive([&] { return logged("Engine stopped") == 1; }));
    exitSwitch.rearm();
    ASSERT_TRUE(drive(
        [&] { return requestsTo("/api/app/server/connect").size() > connects && connectedNow(); }));
    QFile next(recorded);
    ASSERT_TRUE(next.open(QIODevice::ReadOnly));
    EXPECT_EQ(Json::parse(next.readAll().toStdString())["dns"]["strategy"], "ipv4_only");
    EXPECT_TRUE(asked.back()) << "the probes of the next connection are forced to IPv4";
}

TEST_F(LinkTest, TwoFailedChecksFailOverWithAFailedRouteReport) {
    Tunnel& t = connected();
    runTicks(4);
    probesAnswer(500);
    ASSERT_TRUE(drive([&] { return logged("Internet unavailable; retry in 300 ms") == 1; }));
    EXPECT_EQ(logged("Tunnel HTTPS checks failed (2/2): failover"), 1);
    EXPECT_EQ(t.fields().monitorTicks, 6);
    const auto health = bodiesTo("/api/app/server/route-health");
    ASSERT_EQ(health.size(), 2u);
    EXPECT_EQ(health[1]["success"], false);
    EXPECT_FALSE(health[1].contains("latencyMs"));
    EXPECT_EQ(trayAfterOnline().front(), "waiting");
    EXPECT_EQ(t.fields().serverId, "s1") << "the first rotating failure stays";
}

TEST_F(LinkTest, AnUplinkChangeThenTwoFailedChecksRebindsWithoutAReport) {
    Tunnel& t = connected();
    // A, B, A is no change.
    uplink_ = hostUplink(4, "198.51.100.1", "198.51.100.7");
    const int checksBefore = host_.count("defaultUplink");
    ASSERT_TRUE(drive([&] { return host_.count("defaultUplink") == checksBefore + 1; }));
    uplink_ = hostUplink(3, "192.0.2.1", "192.0.2.20");
    ASSERT_TRUE(drive([&] { return host_.count("defaultUplink") == checksBefore + 3; }));
    EXPECT_EQ(logged("Uplink changed; checking existing tunnel"), 0);
    // A, B, B is.
    uplink_ = hostUplink(4, "198.51.100.1", "198.51.100.7");
    probesAnswer(500);
    ASSERT_TRUE(drive([&] { return logged("Uplink changed; checking existing tunnel") == 1; }));
    ASSERT_TRUE(drive([&] { return logged("Network changed; retry in 1000 ms") == 1; }));
    EXPECT_EQ(logged("Tunnel HTTPS checks failed (1/2)"), 1);
    EXPECT_EQ(logged("Tunnel HTTPS checks failed (2/2): rebind"), 1);
    EXPECT_EQ(bodiesTo("/api/app/server/route-health").size(), 1u) << "only the connect's";
    EXPECT_EQ(t.fields().serverId, "s1");
    EXPECT_EQ(t.fields().status, "Network changed · Retrying in 1s");
}

TEST_F(LinkTest, TheUplinkLostAndBackWhileWaitingCutsTheWaitShort) {
    service_->answer("/api/app/server/connect", ScriptedAnswer{500, "{}"});
    Tunnel& t = start();
    async::spawn(t.begin());
    ASSERT_TRUE(drive([&] { return logged("Connection failed; retry in 6000 ms") == 1; }));
    uplink_ = "";
    ASSERT_TRUE(drive([&] { return logged("Uplink unavailable") == 1; }));
    ASSERT_TRUE(drive([&] { return logged("Waiting for network; retry in 1000 ms") == 1; }));
    EXPECT_EQ(t.fields().status, "Waiting for network · Retrying in 1s");
    EXPECT_EQ(t.fields().retryAttempt, 1) << "the back-off started over";
    // Each retry finds no uplink and waits longer.
    ASSERT_TRUE(drive([&] { return logged("Waiting for network; retry in 6000 ms") == 1; }));
    const auto retryFired = outcomeOf(*TunnelTestDoor::retryTimer(t));

    testing::answerTunnelPaths(*service_);
    uplink_ = hostUplink(5, "203.0.113.1", "203.0.113.9");
    ASSERT_TRUE(drive([&] { return logged("Uplink changed; reselecting interface") == 1; }));
    ASSERT_TRUE(drive([&] { return connectedNow(); }));
    // The 6000 ms retry was cancelled, not waited out: how long the connect itself took on the
    // test clock depends on the machine's load, so it is not what tells.
    EXPECT_EQ(*retryFired, false) << "no wait for the retry timer";
    EXPECT_TRUE(TunnelTestDoor::retryTimer(t) && !t.retryPending());
}

// The host's error message goes to the event log when it first comes and when it changes, not
// at every route check; an answer in between makes the same message news again.
TEST_F(LinkTest, HostErrorsAreLoggedOnceUntilTheyChange) {
    auto error =
        std::make_shared<std::optional<std::string>>("Route table unavailable (a: errno 13)");
    host_.answer("defaultUplink", [this, error](const channel::Value&) -> channel::Reply {
        if (*error) {
            return channel::ErrorReply{"route_table", **error};
        }
        return channel::Success{*uplink_};
    });
    Tunnel& t = connected();
    const auto checksAfter = [&](int more) {
        const int target = host_.count("defaultUplink") + more;
        return drive([&] { return host_.count("defaultUplink") >= target && waiting(); });
    };
    const std::string first = "Host defaultUplink failed: Route table unavailable (a: errno 13)";
    ASSERT_TRUE(checksAfter(3));
    EXPECT_EQ(logged(first), 1);
    *error = "Route table unavailable (b: errno 105)";
    ASSERT_TRUE(checksAfter(2));
    EXPECT_EQ(logged("Host defaultUplink failed: Route table unavailable (b: errno 105)"), 1);
    error->reset();
    ASSERT_TRUE(checksAfter(1));
    *error = "Route table unavailable (a: errno 13)";
    ASSERT_TRUE(checksAfter(2));
    EXPECT_EQ(logged(first), 2);
    EXPECT_TRUE(connectedNow()) << "an uplink the host cannot tell changes nothing";
    EXPECT_EQ(t.fields().serverId, "s1");
}

// Nobody waits for the route report sent when the tunnel comes up; its answer may arrive
// after the controller is gone, and then it changes nothing: no line in the log, no call to
// the host.
TEST_F(LinkTest, ARouteReportAnsweredAfterTheControllerIsGoneTouchesNothing) {
    ScriptedAnswer stall;
    stall.stall = true;
    service_->answer("/api/app/server/route-health", stall);
    connected();
    auto reported = [&] {
        const auto requests = service_->requests();
        return std::any_of(requests.begin(), requests.end(), [](const RecordedRequest& r) {
            return r.path == "/api/app/server/route-health";
        });
    };
    ASSERT_TRUE(drive(reported));
    finish();
    ASSERT_GE(net::CurlTransfer::live(), 1) << "the report must still wait for its answer";
    const std::vector<std::string> logAtEnd = logTexts();
    const std::size_t hostCallsAtEnd = host_.calls().size();
    // Stopping the service releases the stalled answer; the report's continuation runs with
    // the controller already destroyed.
    service_->stop();
    ASSERT_TRUE(testing::spinUntil([] { return net::CurlTransfer::live() == 0; }));
    testing::runUntilIdle();
    EXPECT_EQ(logTexts(), logAtEnd);
    EXPECT_EQ(host_.calls().size(), hostCallsAtEnd);
}

TEST_F(LinkTest, UsageFailuresAreToleratedForAMinuteThenRecover) {
    service_->answer("/api/app/usage/report", ScriptedAnswer{500, "{}"});
    Tunnel& t = connected();
    runTicks(25);
    EXPECT_EQ(logged("Usage delayed: FormatError"), 6);  // ticks 1, 5, 10, 15, 20, 25
    EXPECT_TRUE(connectedNow());
    ASSERT_TRUE(drive([&] { return logged("Usage sync unavailable; retry in 1000 ms") == 1; }));
    EXPECT_EQ(logged("Usage delayed: FormatError"), 6);
    EXPECT_EQ(t.fields().serverId, "s1");
    EXPECT_TRUE(t.fields().wantConnected);
}

TEST_F(LinkTest, ARefusedUsageReportEndsTheSession) {
    Tunnel& t = connected();
    service_->answer("/api/app/usage/report", ScriptedAnswer{403, "{}"});
    ASSERT_TRUE(drive([&] { return !t.fields().engine && !t.fields().busy; }));
    EXPECT_TRUE(t.fields().status.startsWith("Session rejected"))
        << t.fields().status.toStdString();
    EXPECT_FALSE(t.fields().wantConnected);
    EXPECT_EQ(t.fields().trayState, "off");
    EXPECT_EQ(logged("Usage delayed: AccessDenied"), 0);
}

}  // namespace
}  // namespace vamu::tunnel
