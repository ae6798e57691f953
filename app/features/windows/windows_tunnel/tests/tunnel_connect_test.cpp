// The connect sequence against the scripted host, the local service, the stand-in engine and
// the system's curl.

#include "app/features/windows/windows_tunnel/link_probe.h"
#include "app/features/windows/windows_tunnel/tests/lifecycle_fixture.h"

namespace vamu::tunnel {
namespace {

using ConnectTest = LifecycleTest;

TEST_F(ConnectTest, ACleanConnectReachesConnectedAndReportsUsageAtTicksOneFiveAndTen) {
    Tunnel& t = start();
    EXPECT_EQ(t.fields().serverId, "s1");
    // The attempt is spawned rather than run to its end, so drive() can keep turning the loop
    // while the condition on the fields is watched.
    async::spawn(t.begin());
    ASSERT_TRUE(drive([&] { return connectedNow(); }));
    EXPECT_EQ(t.fields().trayState, "online");
    EXPECT_EQ(t.state(), ConnectionState::Connected);

    const auto connects = requestsTo("/api/app/server/connect");
    ASSERT_EQ(connects.size(), 1u);
    EXPECT_EQ(connects[0].method, "POST");
    const Json asked = Json::parse(connects[0].body);
    // The size is asserted before the keys are walked, because std::next() on a shorter object
    // would step past its end. It also rules out a third key in the request.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked.begin().key(), "hwid");
    EXPECT_EQ(std::next(asked.begin()).key(), "serverId");
    EXPECT_EQ(asked["hwid"], t.fields().hwid);
    EXPECT_EQ(asked["serverId"], "s1");

    // The probe's route-health report, with the probe's time.
    ASSERT_TRUE(drive([&] { return requestsTo("/api/app/server/route-health").size() == 1; }));
    const Json health = bodiesTo("/api/app/server/route-health")[0];
    EXPECT_EQ(health["success"], true);
    EXPECT_GE(health["latencyMs"].get<int>(), 1);
    EXPECT_EQ(health["serverId"], "s1");

    // Preferences were saved with the connected server.
    QFile prefs(folder_ + "/preferences.json");
    ASSERT_TRUE(prefs.open(QIODevice::ReadOnly));
    EXPECT_EQ(Json::parse(prefs.readAll().toStdString())["server"], "s1");

    // Ticks add up across these calls: one report after tick 1, still one after tick 5, two by
    // tick 10 and three by tick 20. The count after tick 5 is what shows that a tick alone does
    // not cause a report.
    runTicks(1);
    EXPECT_EQ(bodiesTo("/api/app/usage/report").size(), 1u);
    runTicks(4);
    EXPECT_EQ(bodiesTo("/api/app/usage/report").size(), 1u);
    runTicks(5);
    EXPECT_EQ(bodiesTo("/api/app/usage/report").size(), 2u);
    runTicks(10);
    const auto usage = bodiesTo("/api/app/usage/report");
    ASSERT_EQ(usage.size(), 3u);
    std::vector<std::string> keys;
    // The keys are gathered in the order the object holds them, so comparing the vectors fixes the
    // order on the wire as well as the set of names.
    for (const auto& [key, value] : usage[2].items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"hwid", "sessionId", "downloadedBytes",
                                              "uploadedBytes", "durationSeconds", "finished"}));
    EXPECT_EQ(usage[2]["sessionId"], "demo-session-1");
    EXPECT_EQ(usage[2]["finished"], false);
    EXPECT_GT(usage[2]["downloadedBytes"].get<std::int64_t>(),
              usage[0]["downloadedBytes"].get<std::int64_t>())
        << "totals are cumulative";
    // The calls above ran 1 + 4 + 5 + 10 = 20 ticks. The bound sits one below that and has no
    // upper side, so a slow run does not fail here.
    EXPECT_GE(usage[2]["durationSeconds"].get<int>(), 19);
    EXPECT_TRUE(t.fields().status.startsWith("Connected · ↓ ")) << t.fields().status.toStdString();
    // The whole history is compared, so a state sent twice or an extra state between the two would
    // fail.
    EXPECT_EQ(trayStates(), (std::vector<std::string>{"waiting", "online"}));
}

// Choosing another server while connected stops the tunnel and connects to the new one; the
// server already wanted, one not in the catalogue, or any choice while an attempt runs, changes
// nothing.
TEST_F(ConnectTest, ChoosingAServerStopsTheTunnelAndConnectsToIt) {
    Tunnel& t = start();
    async::spawn(t.begin());
    ASSERT_TRUE(drive([&] { return connectedNow(); }));
    // Both choices are run to their end before the requests are counted. Had they only been
    // spawned, the count could be read before a wrong reconnect had sent anything.
    testing::run(t.choose("s1"));
    testing::run(t.choose("nowhere"));
    EXPECT_EQ(requestsTo("/api/app/server/connect").size(), 1u);
    EXPECT_TRUE(connectedNow());

    // Spawned, so that the choice of s2 below arrives while the stop for s3 is still running. That
    // second choice has to be dropped, which the final server id and the two connect requests
    // confirm.
    async::spawn(t.choose("s3"));
    ASSERT_TRUE(t.fields().busy) << "the stop is under way";
    testing::run(t.choose("s2"));
    // The server id is part of the condition so that the connection to s1 cannot satisfy the wait.
    ASSERT_TRUE(drive([&] { return connectedNow() && t.fields().serverId == "s3"; }));
    const auto connects = bodiesTo("/api/app/server/connect");
    ASSERT_EQ(connects.size(), 2u);
    EXPECT_EQ(connects[1]["serverId"], "s3");
    EXPECT_EQ(bodiesTo("/api/app/usage/report").back()["finished"], true)
        << "the first session was closed";
    QFile prefs(folder_ + "/preferences.json");
    ASSERT_TRUE(prefs.open(QIODevice::ReadOnly));
    EXPECT_EQ(Json::parse(prefs.readAll().toStdString())["server"], "s3");
}

// A choice while a retry waits takes its place: the retry never comes.
TEST_F(ConnectTest, ChoosingDuringAWaitingRetryCancelsIt) {
    // A 500 makes the first attempt fail in a way that arms a retry. A 403 would not do here,
    // since a refusal ends the wish and leaves no retry to cancel.
    service_->answer("/api/app/server/connect", ScriptedAnswer{500, "{}"});
    Tunnel& t = start();
    async::spawn(t.begin());
    // Waiting for busy to clear matters as much as the retry: a choice made while an attempt still
    // runs changes nothing.
    ASSERT_TRUE(drive([&] { return t.retryPending() && !t.fields().busy; }));
    // The usual answers are put back before the choice, so the attempt it starts can succeed.
    testing::answerTunnelPaths(*service_);
    async::spawn(t.choose("s2"));
    // Nothing is driven between the spawn and this check, so the retry has to be cancelled before
    // choose() first gives up control.
    EXPECT_FALSE(t.retryPending());
    ASSERT_TRUE(drive([&] { return connectedNow(); }));
    // The extra ticks give a retry that was wrongly left alive a chance to show up. The two
    // requests expected are the failed first one and the one for s2.
    runTicks(3);
    const auto connects = bodiesTo("/api/app/server/connect");
    ASSERT_EQ(connects.size(), 2u) << "the cancelled retry never came";
    EXPECT_EQ(connects[1]["serverId"], "s2");
}

// The tunnel is built and started by hand instead of through start(), because the connect call has
// to arrive while the first catalogue load is still running. The wish is then only recorded, and
// the attempt follows by itself when the load ends.
TEST_F(ConnectTest, BeginDuringTheFirstLoadOnlyMarksTheWish) {
    tunnel_ = std::make_unique<Tunnel>(setup());
    Tunnel& t = *tunnel_;
    t.initState();
    t.afterFirstFrame();
    ASSERT_TRUE(t.fields().loadingServers);
    host_.send("connect");
    ASSERT_TRUE(drive([&] { return t.fields().wantConnected; }));
    EXPECT_EQ(t.fields().trayState, "waiting");
    EXPECT_TRUE(requestsTo("/api/app/server/connect").empty());
    ASSERT_TRUE(drive([&] { return connectedNow(); }));
    EXPECT_EQ(requestsTo("/api/app/server/connect").size(), 1u);
}

// A begin() that finds an attempt running does not start a second one; it arms a retry timer. When
// that timer fires after the connection is up, it must leave the connection alone and send no new
// request.
TEST_F(ConnectTest, BeginWhileAnAttemptRunsArmsOneShortRetry) {
    Tunnel& t = start();
    async::spawn(t.begin());
    ASSERT_TRUE(t.fields().busy);
    async::spawn(t.begin());
    ASSERT_TRUE(t.retryPending());
    // The timer's address is kept so that a third begin() can be shown to reuse it. A rearm that
    // created a new timer would leave retryPending() true and go unnoticed without this.
    const async::OneShotTimer* armed = TunnelTestDoor::retryTimer(t);
    async::spawn(t.begin());
    EXPECT_EQ(TunnelTestDoor::retryTimer(t), armed) << "a second begin arms nothing new";
    ASSERT_TRUE(drive([&] { return connectedNow(); }));
    // The retry fires and finds the engine running.
    ASSERT_TRUE(drive([&] { return !TunnelTestDoor::retryTimer(t)->isActive(); }));
    ASSERT_TRUE(drive([&] { return waiting(); }));
    EXPECT_EQ(requestsTo("/api/app/server/connect").size(), 1u);
    EXPECT_TRUE(connectedNow());
}

// The engine process ends while the internet check is still waiting for an answer. The failure has
// to come from the exit itself, so the probes are made to hang instead of failing on their own.
TEST_F(ConnectTest, TheEngineExitingDuringTheProbeFailsWithRotation) {
    EngineExitSwitch exitSwitch = engineExitSwitch();
    ScopedEnv code("VAMU_FAKE_CORE_EXIT_CODE", "3");
    // Probes that never answer: only the exit can end the check.
    probes_->answer("/generate_204", ScriptedAnswer{204, "", "text/plain", {}, true});
    probes_->answer("/", ScriptedAnswer{200, "", "text/plain", {}, true});
    Tunnel& t = start();
    async::spawn(t.begin());
    // The exit is triggered only once a probe request has arrived. Earlier, the engine would end
    // before the check had begun, which is another path.
    ASSERT_TRUE(drive([&] { return !probes_->requests().empty(); })) << "the probe runs";
    exitSwitch.engineExits();
    ASSERT_TRUE(drive([&] { return logged("Start failed: internet probe IoError code=-") == 1; }));
    exitSwitch.rearm();
    // The wait accepts either form of retry status so that a wrong choice of delay is reported by
    // the exact checks below and not as a timeout here.
    ASSERT_TRUE(drive([&] {
        return t.fields().status.contains("Retrying") || t.fields().status == "Reconnecting…";
    }));
    EXPECT_EQ(logged("Start failed: internet probe IoError code=-"), 1);
    // A rotating failure: 300 ms, and the finished report of the session that had been given.
    EXPECT_EQ(logged("Connection failed; retry in 300 ms"), 1);
    EXPECT_EQ(t.fields().status, "Reconnecting…");
    const auto usage = bodiesTo("/api/app/usage/report");
    ASSERT_EQ(usage.size(), 1u);
    EXPECT_EQ(usage[0]["finished"], true);
    // An engine exit is not blamed on the route, so no report is sent. A check that fails because
    // its probes got bad answers does send one, as the next test shows.
    EXPECT_TRUE(requestsTo("/api/app/server/route-health").empty());
    EXPECT_FALSE(t.fields().engine);
}

// Every probe through the new tunnel fails: the service hears of the failed route, and the
// attempt fails with rotation, closing the session it was given.
TEST_F(ConnectTest, AnOfflineProbeSendsAFailedRouteReportAndFails) {
    // Each probe path answers with a status the check does not want, so whichever one is asked,
    // none can make the check pass.
    for (const char* path : {"/generate_204", "/", "/cdn-cgi/trace"}) {
        probes_->answer(path, ScriptedAnswer{503, ""});
    }
    Tunnel& t = start();
    async::spawn(t.begin());
    ASSERT_TRUE(drive([&] { return t.fields().status == "Reconnecting…"; }));
    // The report is waited for separately, since it may reach the service after the status has
    // already changed.
    ASSERT_TRUE(drive([&] { return !requestsTo("/api/app/server/route-health").empty(); }));
    const auto health = bodiesTo("/api/app/server/route-health");
    ASSERT_EQ(health.size(), 1u);
    EXPECT_EQ(health[0]["success"], false);
    EXPECT_FALSE(health[0].contains("latencyMs"));
    EXPECT_EQ(health[0]["serverId"], "s1");
    EXPECT_EQ(logged("Start failed: internet probe IoError code=-"), 1);
    EXPECT_EQ(logged("Connection failed; retry in 300 ms"), 1);
    const auto usage = bodiesTo("/api/app/usage/report");
    ASSERT_EQ(usage.size(), 1u);
    EXPECT_EQ(usage[0]["finished"], true);
    // The same session id in both reports shows that the failed route and the closed session
    // belong to one attempt.
    EXPECT_EQ(health[0]["sessionId"], usage[0]["sessionId"]);
    EXPECT_FALSE(t.fields().engine);
}

// The probes succeed, but the engine's own totals stay at zero, so nothing shows that the traffic
// went through the tunnel. That counts as a failed start, logged as FormatError where unanswered
// or refused probes give IoError.
TEST_F(ConnectTest, AProbeThatPassesWithNoCountedTrafficFails) {
    ScopedEnv zero("VAMU_FAKE_CORE_TOTALS", "zero");
    Tunnel& t = start();
    async::spawn(t.begin());
    ASSERT_TRUE(drive([&] { return t.fields().status == "Reconnecting…"; }));
    EXPECT_EQ(logged("Start failed: internet probe FormatError code=-"), 1)
        << ::testing::PrintToString(logTexts());
    EXPECT_EQ(logged("Connection failed; retry in 300 ms"), 1);
    const auto usage = bodiesTo("/api/app/usage/report");
    ASSERT_EQ(usage.size(), 1u);
    EXPECT_EQ(usage[0]["downloadedBytes"], 0);
}

// The service grants s9 when s1 was asked for. The mismatch is found before the granted session id
// is stored, so there is no session to close and no usage report. The retry comes after 1 s, not
// after the 300 ms of a rotating failure.
TEST_F(ConnectTest, AnAnswerForAnotherServerIsAFormatErrorBeforeAnySession) {
    service_->answer("/api/app/server/connect",
                     testing::connectAnswer("s9", "x-1", testing::kDemoProfile));
    Tunnel& t = start();
    async::spawn(t.begin());
    ASSERT_TRUE(drive([&] { return t.fields().status.contains("Retrying"); }));
    EXPECT_EQ(logged("Start failed: control API FormatError code=-"), 1);
    EXPECT_EQ(t.fields().status, "Connection failed · Retrying in 1s");
    EXPECT_FALSE(t.fields().sessionId);
    EXPECT_TRUE(requestsTo("/api/app/usage/report").empty());
}

// The scripted probe passes only when forced to IPv4. The first attempt must therefore fail, keep
// the same server and set the IPv4-only policy, and the second must carry that policy into the
// engine's configuration.
TEST_F(ConnectTest, ProbesThatOnlyWorkOverIPv4RetryTheSameServerIPv4Only) {
    const QString recorded = dir_.path() + "/document.json";
    ScopedEnv record("VAMU_FAKE_CORE_RECORD", recorded.toUtf8());
    TunnelSetup s = setup();
    std::vector<bool> asked;
    s.linkProbe = [&asked](std::string, int, bool ipv4) -> async::Task<bool> {
        asked.push_back(ipv4);
        co_return ipv4;
    };
    Tunnel& t = start(std::move(s));
    async::spawn(t.begin());
    ASSERT_TRUE(drive([&] { return t.fields().status.contains("Retrying"); }));
    EXPECT_EQ(t.fields().status, "Retrying with IPv4 · Retrying in 1s");
    EXPECT_TRUE(t.fields().policy.ipv4Only);
    EXPECT_TRUE(requestsTo("/api/app/server/route-health").empty());
    // Three ordinary probes fail first, then two forced to IPv4 pass. Those passes are what turn
    // the failure into an IPv4-only retry instead of a route report.
    EXPECT_EQ(asked, (std::vector<bool>{false, false, false, true, true}));

    ASSERT_TRUE(drive([&] { return connectedNow(); }));
    EXPECT_EQ(t.fields().serverId, "s1");
    const auto connects = bodiesTo("/api/app/server/connect");
    ASSERT_EQ(connects.size(), 2u);
    EXPECT_EQ(connects[1]["serverId"], "s1");
    QFile document(recorded);
    ASSERT_TRUE(document.open(QIODevice::ReadOnly));
    EXPECT_EQ(Json::parse(document.readAll().toStdString())["dns"]["strategy"], "ipv4_only");
    EXPECT_TRUE(asked.back()) << "the probes of an IPv4-only connection are forced to IPv4";
}

// A 403 is final: no retry is armed, the wish is dropped, and the guard raised for this attempt is
// released again, once for the one time it was raised.
TEST_F(ConnectTest, ARefusedConnectRequestEndsTheWishAndReleasesTheGuard) {
    // Written before start(), because the preferences are read at start-up.
    writePreferences(R"({"killSwitch":true})");
    service_->answer("/api/app/server/connect", ScriptedAnswer{403, R"({"success":false})"});
    Tunnel& t = start();
    async::spawn(t.begin());
    ASSERT_TRUE(drive([&] { return !t.fields().busy && t.fields().status == "Session rejected"; }));
    EXPECT_FALSE(t.fields().wantConnected);
    EXPECT_EQ(t.fields().trayState, "off");
    EXPECT_EQ(host_.count("startGuard"), 1);
    EXPECT_EQ(host_.count("releaseGuard"), 1);
    EXPECT_FALSE(t.fields().guardUp);
    EXPECT_FALSE(t.retryPending());
    EXPECT_EQ(logged("Start failed: control API AccessDenied code=-"), 1);
    EXPECT_EQ(t.state(), ConnectionState::Idle);
}

TEST_F(ConnectTest, AGuardAlreadyUpIsNotRaisedAgain) {
    writePreferences(R"({"killSwitch":true})");
    Tunnel& t = start();
    // The field is set directly, without a startGuard call to the host, so any call counted below
    // would come from begin() itself.
    fieldsOf(t).guardUp = true;
    async::spawn(t.begin());
    ASSERT_TRUE(drive([&] { return connectedNow(); }));
    EXPECT_EQ(host_.count("startGuard"), 0);
}

// Three causes stop an attempt before it reaches the service: the host denies the tunnel, the
// engine file is absent, or the guard cannot be raised. Each must clear the wish and leave no
// retry.
TEST_F(ConnectTest, RefusalsBeforeAnythingStartsEndTheWish) {
    struct Case {
        const char* name;
        std::function<void(TunnelSetup&)> arrange;
        const char* status;
    } cases[] = {
        {"no permission",
         [this](TunnelSetup&) { host_.answer("canStartTunnel", channel::Success{false}); },
         "Reopen as administrator to start the VPN."},
        {"no engine", [this](TunnelSetup& s) { s.enginePath = dir_.path() + "/vamu-core"; },
         "VPN engine not installed"},
        {"guard refused",
         [this](TunnelSetup&) {
             host_.answer("startGuard", channel::Success{false});
             writePreferences(R"({"killSwitch":true})");
         },
         "Kill Switch unavailable. VPN not started."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The host's answers and the preferences file outlive a case, so they are put back first.
        // The arrange step comes after this and before start(), or its own changes would be undone
        // or come too late.
        host_.answer("canStartTunnel", channel::Success{true});
        host_.answer("startGuard", channel::Success{true});
        QFile::remove(folder_ + "/preferences.json");
        TunnelSetup s = setup();
        c.arrange(s);
        Tunnel& t = start(std::move(s));
        async::spawn(t.begin());
        ASSERT_TRUE(drive([&] { return !t.fields().busy && t.fields().status == c.status; }));
        EXPECT_FALSE(t.fields().wantConnected);
        EXPECT_EQ(t.fields().trayState, "off");
        EXPECT_FALSE(t.retryPending());
        finish();
    }
    // Checked once after the loop, because the service keeps its requests across the cases and one
    // stray request from any of them would show here.
    EXPECT_TRUE(requestsTo("/api/app/server/connect").empty());
}

// The grant names s1, so it passes the server check and fails later, on its configuration. That
// failure rotates after 300 ms, and no bridge process may be left behind.
TEST_F(ConnectTest, AWireguardGrantAlwaysTakesTheAmneziaWgBridge) {
    // Whatever the profile looks like: this one is no AmneziaWG configuration, so it fails there.
    service_->answer("/api/app/server/connect",
                     testing::connectAnswer("s1", "w-1", testing::kDemoProfile, "WIREGUARD"));
    Tunnel& t = start();
    async::spawn(t.begin());
    ASSERT_TRUE(drive([&] { return t.fields().status == "Reconnecting…"; }));
    EXPECT_EQ(logged("Start failed: server configuration FormatError code=-"), 1);
    EXPECT_FALSE(t.fields().bridge.process);
    EXPECT_EQ(logged("Connection failed; retry in 300 ms"), 1);
}

TEST_F(ConnectTest, SecretsAndProfilesStayOutOfTheLogFilesAndArguments) {
    TunnelSetup s = setup();
    // Shared ownership, because the probe function is moved into the tunnel with the setup and may
    // be held there beyond this scope.
    auto arguments = std::make_shared<std::vector<QStringList>>();
    s.linkProbe = [arguments](std::string url, int status, bool ipv4) {
        // The arguments are recorded before the url is moved into the real probe on the next line;
        // the other way round they would be built from a moved-from string.
        arguments->push_back(probeArguments(url, ipv4));
        return windowsProbe(std::move(url), status, ipv4);
    };
    Tunnel& t = start(std::move(s));
    async::spawn(t.begin());
    ASSERT_TRUE(drive([&] { return connectedNow(); }));
    runTicks(5);
    // Copied while connected, since the files are searched only after the session has ended.
    const QByteArray secret = QByteArray::fromStdString(t.fields().controlSecret);
    ASSERT_EQ(secret.size(), 32);
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(t.fields().engine.get()->processId()));
    ASSERT_TRUE(cmdline.open(QIODevice::ReadOnly));
    // Linux ends each argument in this file with a NUL, so the split leaves an empty last element;
    // that is the empty string in the expected list. The engine takes its configuration from
    // standard input, which keeps it off the command line.
    QList<QByteArray> engineArguments = cmdline.readAll().split('\0');
    engineArguments.removeFirst();  // the program
    EXPECT_EQ(engineArguments, (QList<QByteArray>{"run", "-c", "stdin", ""}));
    // The tunnel is stopped before the folder is read, so whatever the stop writes is searched
    // too.
    host_.send("disconnect");
    ASSERT_TRUE(drive([&] { return !t.fields().busy && !t.fields().engine; }));

    // With no recorded probes the loop below would pass without checking anything.
    ASSERT_FALSE(arguments->empty());
    for (const QStringList& list : *arguments) {
        EXPECT_FALSE(list.join(' ').contains(QString::fromLatin1(secret)));
    }
    const QByteArray password = "demo-password";
    const QByteArray profile = testing::kDemoProfile;
    QDir folder(folder_);
    const QStringList files = folder.entryList(QDir::Files);
    EXPECT_TRUE(files.contains("vpn-events.log"));
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        QFile f(folder.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        EXPECT_FALSE(text.contains(secret));
        EXPECT_FALSE(text.contains(password));
        EXPECT_FALSE(text.contains(profile));
    }
}

}  // namespace
}  // namespace vamu::tunnel
