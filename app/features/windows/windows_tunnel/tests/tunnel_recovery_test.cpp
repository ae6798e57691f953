// Recovery, retry, stop and cancel of the controller, with real child processes and the local
// service; the back-off runs on the manual clock.

#include "app/features/windows/windows_tunnel/engine/loopback_port.h"
#include "app/features/windows/windows_tunnel/tests/lifecycle_fixture.h"

namespace vamu::tunnel {
namespace {

using RecoveryTest = LifecycleTest;

// Every profile the service hands out is one the engine configuration refuses.
void refuseEveryProfile(StandInService& service) {
    // Answers for whichever server was asked for, so the attempt gets a session first and fails
    // only afterwards, on the profile.
    service.answer("/api/app/server/connect", [](const RecordedRequest& r) {
        const Json asked = Json::parse(r.body);
        return testing::connectAnswer(asked["serverId"], "bad-1", "gopher://nothing");
    });
}

// Five attempts give four back-offs. The first failure on a server stays there and the second
// moves on: s1 fails twice, s2 twice, and the fifth attempt asks for s3.
TEST_F(RecoveryTest, FourRotatingFailuresWalkTheServersWithTheRotationBackOff) {
    refuseEveryProfile(*service_);
    std::vector<async::Millis> attempts;
    // The permission question is asked once in each attempt, so its time stands for the attempt's
    // start.
    host_.answer("canStartTunnel", [&](const channel::Value&) -> channel::Reply {
        attempts.push_back(clock().now());
        return channel::Success{true};
    });
    Tunnel& t = start();
    // When each failed attempt armed its retry. The test clock also moves while an attempt's
    // real requests run, by as much as the machine's load makes them take, so the back-off is
    // measured from here rather than from the start of the attempt.
    std::vector<async::Millis> armed;
    // Declared after `armed`, so it is destroyed first and takes the connection with it; the
    // lambda can't write to a vector that is gone.
    QObject scope;
    QObject::connect(&t, &Tunnel::changed, &scope, [&] {
        // `changed` is emitted many times while one retry is pending. Comparing the sizes keeps
        // the first one only: after the second failure there are 2 attempts and 1 armed time, so
        // one more is stored, and then 2 < 2 stops the rest.
        if (t.retryPending() && armed.size() < attempts.size()) {
            armed.push_back(clock().now());
        }
    });
    async::spawn(t.begin());
    ASSERT_TRUE(drive([&] { return attempts.size() == 5 && !t.fields().busy; }));

    std::vector<std::string> servers;
    for (const Json& body : bodiesTo("/api/app/server/connect")) {
        servers.push_back(body["serverId"]);
    }
    EXPECT_EQ(servers, (std::vector<std::string>{"s1", "s1", "s2", "s2", "s3"}));
    const std::vector<async::Millis> delays{async::Millis(300), async::Millis(300),
                                            async::Millis(4000), async::Millis(6000)};
    // The fifth failure may have armed a retry too, hence at least four. The loop reads attempts[i
    // + 1], so its last pass needs the fifth attempt.
    ASSERT_GE(armed.size(), delays.size());
    for (std::size_t i = 0; i < delays.size(); ++i) {
        SCOPED_TRACE(i);
        // For i = 2 this is the fourth attempt's start less the time the third failure armed its
        // retry, which has to lie from 4000 up to, but not including, 4500 ms.
        const async::Millis gap = attempts[i + 1] - armed[i];
        EXPECT_GE(gap, delays[i]);
        EXPECT_LT(gap, delays[i] + async::Millis(500)) << "the next attempt starts when it is due";
        // Two of the four delays are 300 ms, so that line is in the log twice, while the 4000 and
        // 6000 ms lines are there once each.
        EXPECT_EQ(
            logged("Connection failed; retry in " + std::to_string(delays[i].count()) + " ms"),
            i < 2 ? 2 : 1);
    }
    // Every failure came after the session was granted, so every one was reported finished.
    const auto usage = bodiesTo("/api/app/usage/report");
    ASSERT_GE(usage.size(), 4u);
    for (const Json& report : usage) {
        EXPECT_EQ(report["finished"], true);
    }
}

// The screen goes away while a stop waits for its final report: the stop still runs to its
// end, and the controller left behind does not go on saying that one runs.
TEST_F(RecoveryTest, AStopThatOutlivesTheScreenStillEnds) {
    refuseEveryProfile(*service_);
    // Holds back the answer to the final report until the gate opens, which keeps the stop
    // suspended in the middle of its work.
    service_->answer("/api/app/usage/report", [this](const RecordedRequest&) {
        gate_.wait();
        return ScriptedAnswer{200, R"({"success":true})"};
    });
    Tunnel& t = start();
    async::spawn(t.begin());
    ASSERT_TRUE(drive([&] { return requestsTo("/api/app/usage/report").size() == 1; }));
    EXPECT_EQ(t.fields().status, "Disconnecting…");
    // Clears `mounted`, drops the timers and closes the service client while the stop is still
    // waiting. Opening the gate only afterwards makes the rest of the stop run on a disposed
    // controller.
    t.dispose();
    gate_.open();
    EXPECT_TRUE(drive([&] { return !t.fields().busy; }));
    EXPECT_FALSE(t.fields().stopping);
    EXPECT_FALSE(t.fields().sessionId);
    EXPECT_EQ(t.fields().trayState, "off");
}

TEST_F(RecoveryTest, CancelWhileWaitingStopsTheRetryAndReleasesTheGuard) {
    writePreferences(R"({"killSwitch":true})");
    // The connect request itself fails here, so unlike a refused profile it leaves no session
    // behind and nothing to report.
    service_->answer("/api/app/server/connect", ScriptedAnswer{500, "{}"});
    Tunnel& t = start();
    async::spawn(t.begin());
    ASSERT_TRUE(drive([&] { return t.fields().status == "Connection failed · Retrying in 1s"; }));
    // The guard has to stay up between attempts: with the kill switch on, waiting for a retry
    // still counts as wanting the tunnel.
    EXPECT_TRUE(t.fields().guardUp);
    EXPECT_EQ(t.state(), ConnectionState::WaitingToRetry);
    EXPECT_TRUE(requestsTo("/api/app/usage/report").empty()) << "no session was given";

    // The handler only spawns cancel() and replies at once, so the outcome has to be waited for:
    // the wish, the busy flag and the guard must all be down.
    host_.send("disconnect");
    ASSERT_TRUE(drive(
        [&] { return !t.fields().wantConnected && !t.fields().busy && !t.fields().guardUp; }));
    EXPECT_EQ(t.fields().status, "VPN not connected");
    EXPECT_EQ(t.fields().trayState, "off");
    // The timer object is still there after the cancel and is merely inactive, so it can be
    // dereferenced; the route timer must not exist at all.
    EXPECT_FALSE(TunnelTestDoor::retryTimer(t)->isActive());
    EXPECT_FALSE(TunnelTestDoor::routeTimer(t));
    EXPECT_EQ(host_.count("releaseGuard"), 1);
    // The cancelled retry never comes.
    clock().advance(async::Millis(5000));
    ASSERT_TRUE(drive([&] { return waiting(); }));
    EXPECT_EQ(requestsTo("/api/app/server/connect").size(), 1u);
}

TEST_F(RecoveryTest, CancelDuringAnAttemptShowsStoppingUntilTheAttemptHasTornDown) {
    service_->answer("/api/app/server/connect", [this](const RecordedRequest& r) {
        gate_.wait();
        return testing::connectAnswer(Json::parse(r.body)["serverId"], "slow-1",
                                      testing::kDemoProfile);
    });
    Tunnel& t = start();
    async::spawn(t.begin());
    // Once the connect request is the last one recorded, the attempt is suspended on its answer.
    // The empty check comes first because back() needs an element.
    ASSERT_TRUE(drive([&] {
        return !service_->requests().empty() &&
               service_->requests().back().path == "/api/app/server/connect";
    }));
    // The status is read right after the spawn, with no event loop run between, so cancel() must
    // set it before its first suspension.
    async::spawn(t.cancel());
    EXPECT_EQ(t.fields().status, "Stopping…");
    EXPECT_EQ(t.state(), ConnectionState::Stopping);
    testing::runUntilIdle();
    EXPECT_EQ(t.fields().status, "Stopping…") << "the grant is still on its way";
    gate_.open();
    ASSERT_TRUE(drive([&] { return !t.fields().busy; }));
    EXPECT_EQ(t.fields().status, "VPN not connected");
    EXPECT_EQ(t.fields().trayState, "off");
    EXPECT_FALSE(t.fields().engine) << "the engine never started";
    // The granted session is closed with empty totals.
    const auto usage = bodiesTo("/api/app/usage/report");
    // Exactly one report: the session granted after the cancel is closed once, with zero totals
    // because no engine ran to count anything.
    ASSERT_EQ(usage.size(), 1u);
    EXPECT_EQ(usage[0]["sessionId"], "slow-1");
    EXPECT_EQ(usage[0]["downloadedBytes"], 0);
    EXPECT_EQ(usage[0]["durationSeconds"], 0);
    EXPECT_EQ(usage[0]["finished"], true);
}

TEST_F(RecoveryTest, QuitWhileConnectedStopsReportsReleasesTheGuardThenExits) {
    writePreferences(R"({"killSwitch":true})");
    Tunnel& t = start();
    async::spawn(t.begin());
    ASSERT_TRUE(drive([&] { return connectedNow(); }));
    // Kept only to compare addresses later. The process object may be gone by then, so this
    // pointer must not be dereferenced.
    ChildProcess* engine = t.fields().engine.get();
    host_.send("quit");
    // The exit call is the last step of a quit, so waiting for it means the stop, the report and
    // the guard's release are already done.
    ASSERT_TRUE(drive([&] { return host_.count("exit") == 1; }));
    EXPECT_FALSE(engine == t.fields().engine.get() && t.fields().engine);
    EXPECT_FALSE(t.fields().engine);
    EXPECT_FALSE(t.fields().guardUp);
    EXPECT_EQ(t.fields().trayState, "off");
    EXPECT_EQ(t.fields().status, "VPN not connected");
    std::vector<std::string> order;
    // Other host calls are left out, so the comparison fixes just the order of these two and also
    // shows that each was made once.
    for (const auto& call : host_.calls()) {
        if (call.method == "releaseGuard" || call.method == "exit") {
            order.push_back(call.method);
        }
    }
    EXPECT_EQ(order, (std::vector<std::string>{"releaseGuard", "exit"}));
    const auto usage = bodiesTo("/api/app/usage/report");
    ASSERT_FALSE(usage.empty());
    EXPECT_EQ(usage.back()["finished"], true);
    EXPECT_GT(usage.back()["downloadedBytes"].get<std::int64_t>(), 0) << "the last read counted";
    EXPECT_EQ(logged("VPN not connected"), 1);
}

TEST_F(RecoveryTest, AFailedFinalReportIsShownAfterTheReason) {
    Tunnel& t = start();
    async::spawn(t.begin());
    ASSERT_TRUE(drive([&] { return connectedNow(); }));
    // Changed only once connected, so the failure hits the reports from here on and not the way
    // up.
    service_->answer("/api/app/usage/report", ScriptedAnswer{500, "{}"});
    async::spawn(t.cancel());
    ASSERT_TRUE(drive([&] { return !t.fields().busy && !t.fields().engine; }));
    EXPECT_EQ(t.fields().status, "VPN not connected · Usage sync failed");
    // The session is forgotten even though its final report failed; the status line is what tells
    // the user about it.
    EXPECT_FALSE(t.fields().sessionId);
}

TEST_F(RecoveryTest, TheEngineExitingWhileConnectedRetriesWithRotation) {
    EngineExitSwitch exitSwitch = engineExitSwitch();
    // Set before begin(), since a child process takes its environment when it is started. The 7
    // comes back in the exit line awaited below.
    ScopedEnv code("VAMU_FAKE_CORE_EXIT_CODE", "7");
    Tunnel& t = start();
    async::spawn(t.begin());
    ASSERT_TRUE(drive([&] { return connectedNow(); }));
    exitSwitch.engineExits();
    ASSERT_TRUE(drive([&] { return logged("Engine exit: tun code=7") == 1; }));
    // Reset as soon as the exit is seen, before the next drive() lets the recovery go on towards a
    // new engine.
    exitSwitch.rearm();
    ASSERT_TRUE(drive([&] { return logged("Engine stopped; retry in 300 ms") == 1; }));
    EXPECT_EQ(logged("Engine stopped"), 1);
    EXPECT_EQ(t.fields().serverId, "s1") << "the first rotating failure stays";
}

TEST_F(RecoveryTest, FailedTotalsReadsRecoverOrEndTheSession) {
    struct Case {
        const char* name;
        std::function<void(Tunnel&)> breakReads;
        const char* status;
        bool wanted;
        const char* line;
        bool retried;
    } cases[] = {
        // Nothing listens there: three tries, 1 s and 2 s apart, then a rotating recovery.
        {"unreachable", [](Tunnel& t) { fieldsOf(t).controlPort = reserveLoopbackPort(); },
         "Reconnecting…", true, "VPN engine unavailable; retry in 300 ms", true},
        // A wrong secret is a refusal: no second try, and no retry at all.
        {"refused", [](Tunnel& t) { fieldsOf(t).controlSecret = "wrong"; }, "Session rejected",
         false, "Session rejected", false},
    };
    // Both cases connect normally and are broken afterwards, so only the reads of a running
    // session differ between them.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tunnel& t = start();
        async::spawn(t.begin());
        ASSERT_TRUE(drive([&] { return connectedNow(); }));
        const async::Millis broken = clock().now();
        // Measured to the start of the stop: the stop's own real work moves the test clock by
        // as much as the machine's load makes it take.
        std::optional<async::Millis> stopped;
        QObject scope;
        QObject::connect(&t, &Tunnel::changed, &scope, [&] {
            // `stopping` stays set over several `changed` signals; the empty check keeps the time
            // of the first.
            if (t.fields().stopping && !stopped) {
                stopped = clock().now();
            }
        });
        c.breakReads(t);
        ASSERT_TRUE(drive([&] { return !t.fields().engine && !t.fields().busy; }));
        ASSERT_TRUE(stopped);
        // The next tick (at most 2 s away) reads; retries add 1 s and 2 s.
        const async::Millis took = *stopped - broken;
        // With the retries the stop can't come before 1000 + 2000 = 3000 ms, even if the tick is
        // immediate. Without them it follows the tick, at most 2000 ms away, which leaves about a
        // second of slack.
        if (c.retried) {
            EXPECT_GE(took, async::Millis(3000));
        } else {
            EXPECT_LT(took, async::Millis(3000));
        }
        EXPECT_EQ(t.fields().status, c.status);
        EXPECT_EQ(t.fields().wantConnected, c.wanted);
        EXPECT_EQ(logged(c.line), 1);
        finish();
        // Removes the log so that the next case counts its lines from zero.
        QFile::remove(folder_ + "/vpn-events.log");
    }
}

// The grant arrives after the quit: the attempt stops the granted session, and the host is
// asked to exit once, not again when the attempt ends.
TEST_F(RecoveryTest, AQuitWhileTheConnectRequestIsInFlightExitsOnce) {
    service_->answer("/api/app/server/connect", [this](const RecordedRequest& r) {
        gate_.wait();
        return testing::connectAnswer(Json::parse(r.body)["serverId"], "late-1",
                                      testing::kDemoProfile);
    });
    Tunnel& t = start();
    async::spawn(t.begin());
    ASSERT_TRUE(drive([&] { return !requestsTo("/api/app/server/connect").empty(); }));
    host_.send("quit");
    testing::runUntilIdle();
    EXPECT_EQ(host_.count("exit"), 0) << "the attempt still waits for its grant";
    gate_.open();
    // Waits for at least one exit, not exactly one, so a second call fails the count below instead
    // of letting the drive run out.
    ASSERT_TRUE(drive([&] { return host_.count("exit") >= 1 && waiting(); }));
    testing::runUntilIdle();
    EXPECT_EQ(host_.count("exit"), 1);
    EXPECT_FALSE(t.fields().engine);
    EXPECT_EQ(t.fields().trayState, "off");
    const auto usage = bodiesTo("/api/app/usage/report");
    ASSERT_EQ(usage.size(), 1u);
    // The grant that came after the quit is still closed, under its own session id.
    EXPECT_EQ(usage[0]["sessionId"], "late-1");
}

TEST_F(RecoveryTest, RefreshingTheCatalogueMovesOffAVanishedServer) {
    Tunnel& t = start();
    async::spawn(t.begin());
    ASSERT_TRUE(drive([&] { return connectedNow(); }));
    // The first refresh still lists s1 and must leave the tunnel alone; the second drops it and
    // must cause a stop and a new connect.
    catalogue({"s1", "s2"});
    testing::run(t.refreshCatalog());
    EXPECT_TRUE(connectedNow()) << "the selected server is still there";
    EXPECT_EQ(requestsTo("/api/app/server/connect").size(), 1u);

    catalogue({"s3", "s2"});
    async::spawn(t.refreshCatalog());
    // Waits for the second request first, because connectedNow() may still be true for the old
    // session.
    ASSERT_TRUE(drive([&] { return requestsTo("/api/app/server/connect").size() == 2; }));
    ASSERT_TRUE(drive([&] { return connectedNow(); }));
    EXPECT_EQ(bodiesTo("/api/app/server/connect")[1]["serverId"], t.fields().serverId.value_or(""));
    EXPECT_NE(t.fields().serverId, "s1");
    // The old tunnel went through an ordinary stop, whose default message is this line.
    EXPECT_EQ(logged("VPN not connected"), 1);

    // A refresh that fails says nothing about the selected server, so the tunnel has to stay up.
    service_->answer("/api/app/servers", ScriptedAnswer{500, "{}"});
    testing::run(t.refreshCatalog());
    EXPECT_EQ(logged("Catalogue refresh failed"), 1);
    EXPECT_TRUE(connectedNow());
}

TEST_F(RecoveryTest, AQuitDuringThePermissionCheckStillExits) {
    writePreferences(R"({"killSwitch":true})");
    // Sends the quit from inside the host's answer, so cancel() starts while the attempt is still
    // in its permission step and must end before any connect request.
    host_.answer("canStartTunnel", [this](const channel::Value&) -> channel::Reply {
        host_.send("quit");
        return channel::Success{true};
    });
    Tunnel& t = start();
    async::spawn(t.begin());
    ASSERT_TRUE(drive([&] { return host_.count("exit") == 1 && !t.fields().busy; }));
    EXPECT_TRUE(requestsTo("/api/app/server/connect").empty());
    EXPECT_FALSE(t.fields().guardUp);
    EXPECT_EQ(t.fields().trayState, "off");
    // Moving the clock on must not bring a second exit.
    clock().advance(async::Millis(3000));
    EXPECT_EQ(host_.count("exit"), 1);
}

}  // namespace
}  // namespace vamu::tunnel
