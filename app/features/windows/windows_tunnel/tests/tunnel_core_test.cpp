// The controller's start-up, host calls, catalogue load, preview cache, event log and latency
// passes, against a scripted host and the local HTTPS stand-in service.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/core/app_values.h"
#include "app/core/json/json_read_aside.h"
#include "app/features/windows/windows_tunnel/catalog_rules.h"
#include "app/features/windows/windows_tunnel/tests/host_uplink.h"
#include "app/features/windows/windows_tunnel/tests/stand_in_setup.h"
#include "app/features/windows/windows_tunnel/tests/tunnel_door.h"
#include "app/features/windows/windows_tunnel/tunnel.h"
#include "testing/fake_host.h"
#include "testing/gate.h"
#include "testing/run.h"
#include "testing/service/stand_in_service.h"
#include "testing/service/test_authority.h"
#include "testing/small_filesystem.h"

namespace vamu::tunnel {
namespace {

using Json = nlohmann::ordered_json;
using testing::FakeHost;
using testing::ScriptedAnswer;
using testing::StandInService;

// Builds one catalogue record with the fields the loader is given throughout these tests. Keys in
// extra are merged last, so they add to the defaults or replace them: {"candidate", true} adds a
// sixth field, while a "port" would replace 443.
Json record(const std::string& id, const std::string& name, Json extra = Json::object()) {
    Json r = {{"id", id},
              {"name", name},
              {"protocol", "VLESS"},
              {"hostname", "198.18.0.1"},
              {"port", 443}};
    r.update(extra);
    return r;
}

// Wraps the records in a successful catalogue answer and keeps them in the order given, so a test
// can hand them over unsorted and check the ranking.
std::string catalogueOf(std::initializer_list<Json> servers) {
    return Json{{"success", true}, {"servers", Json(servers)}}.dump();
}

// Gives each test its own temporary folder, service and scripted host. A tunnel is a local of the
// test body, so it is destroyed before TearDown() and before the host, channel and stopwatch it
// points to.
class TunnelCoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // Only the path is set here. The folder does not exist until writeFile() or the tunnel
        // creates it, so a test can also start with nothing on disk.
        folder_ = dir_.path() + "/Vamunet";
        const auto& cert = testing::sharedAuthority().cert;
        // The certificate is issued for "localhost", the same name that pointAtStandIn() gives the
        // tunnel as its host.
        service_ = std::make_unique<StandInService>(
            StandInService::Tls{cert.certificateFile, cert.keyFile, "localhost"});
        host_.answer("binding", channel::Success{std::string(64, 'b')});
        host_.answer("defaultUplink", channel::Success{hostUplink(3, "192.0.2.1", "192.0.2.20")});
        host_.answer("exit", channel::Success{});
        startup_.start();
    }

    TunnelSetup setup() {
        TunnelSetup s;
        pointAtStandIn(s, channel_, folder_, service_->port(),
                       testing::sharedAuthority().ca->certificateFile());
        s.startup = &startup_;
        // The wall clock stands still at one second past the epoch, so each log line begins with
        // 1970-01-01T00:00:01.000Z and can be compared byte for byte.
        s.wallClock = [] { return std::chrono::system_clock::time_point(std::chrono::seconds(1)); };
        // The latency probe finds nothing for any server, so no measured time can affect these
        // tests and no catalogue address is contacted.
        s.probe = [](ServerRecord, std::optional<QHostAddress>,
                     std::function<bool()>) -> async::Task<std::optional<int>> {
            co_return std::nullopt;
        };
        return s;
    }

    // Creates the folder if needed and replaces the file. A failed ASSERT in here leaves only this
    // helper; the calling test goes on.
    void writeFile(const QString& name, const QByteArray& bytes) {
        QDir().mkpath(folder_);
        QFile f(folder_ + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // A file that is missing or cannot be opened reads as empty, so callers cannot tell it from
    // one that exists with no content.
    QByteArray readFile(const QString& name) {
        QFile f(folder_ + "/" + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Waits for queued log writes, then returns the lines without their timestamps by cutting
    // after the first space: "1970-01-01T00:00:01.000Z one" gives "one". A line with no space is
    // kept whole, because indexOf() returns -1 and the cut then starts at 0.
    std::vector<std::string> logTexts(Tunnel& t) {
        testing::run(t.logFlushed());
        std::vector<std::string> out;
        for (const QByteArray& line : readFile("vpn-events.log").split('\n')) {
            if (!line.isEmpty()) {
                out.push_back(line.mid(line.indexOf(' ') + 1).toStdString());
            }
        }
        return out;
    }
    // Runs start-up to the end of the first catalogue load.
    void start(Tunnel& t) {
        t.initState();
        t.afterFirstFrame();
        ASSERT_TRUE(testing::spinUntil([&] { return !t.fields().loadingServers; }));
    }

    // Whatever a test held back is let go before the service stops.
    void TearDown() override { gate_.open(); }

    // Declared first so that it is destroyed last: answers running in service_ may still be
    // waiting on it.
    testing::Gate gate_;
    // The run's start-up stopwatch, started as the entry starts it.
    async::Stopwatch startup_;
    QTemporaryDir dir_;
    QString folder_;
    std::unique_ptr<StandInService> service_;
    FakeHost host_;
    // Declared after host_, whose messenger it uses, and therefore destroyed before it.
    channel::MethodChannel channel_{host_.appMessenger(), FakeHost::kChannel};
};

// The whole start-up is followed: the saved language applies as soon as initState() returns, and
// the catalogue is loaded after the first frame. The candidate record is left out, the saved
// server is selected, and a reduced copy of the list is kept for the next start.
TEST_F(TunnelCoreTest, StartUpLoadsRanksAndSelectsTheSavedServer) {
    writeFile("preferences.json", R"({"my":true,"server":"b"})");
    service_->answer("/api/app/servers",
                     ScriptedAnswer{200, catalogueOf({record("c", "Charlie"), record("b", "Bravo"),
                                                      record("x", "Alpha", {{"candidate", true}}),
                                                      record("a", "alpha")})});
    Tunnel t(setup());
    t.initState();
    EXPECT_EQ(t.fields().status.toStdString(), "Loading servers…");
    EXPECT_TRUE(t.fields().busy);
    EXPECT_TRUE(t.burmese());
    t.afterFirstFrame();
    ASSERT_TRUE(testing::spinUntil([&] { return !t.fields().loadingServers; }));

    std::vector<std::string> ids;
    for (const auto& r : t.fields().servers) {
        ids.push_back((*r)["id"]);
    }
    // The names are Bravo, Charlie and alpha. Capitals sort before small letters, so "alpha" comes
    // last although it would lead a list that ignored case. The record x is gone because it is
    // marked as a candidate.
    EXPECT_EQ(ids, (std::vector<std::string>{"b", "c", "a"}));
    EXPECT_EQ(t.fields().serverId, "b");
    EXPECT_FALSE(t.fields().busy);
    EXPECT_EQ(t.fields().status.toStdString(), "VPN not connected");
    EXPECT_EQ(t.fields().trayState.toStdString(), "off");

    const auto request = service_->requests().at(0);
    EXPECT_EQ(request.method, "POST");
    // The id sent to the service is the one kept in the windows-id file, so the two have to be
    // identical.
    EXPECT_EQ(Json::parse(request.body), Json({{"hwid", readFile("windows-id").toStdString()}}));
    EXPECT_EQ(t.fields().deviceBindingId, std::string(64, 'b'));

    const auto lines = logTexts(t);
    // The count and the order of the lines are both fixed. Only their beginnings are compared,
    // because what follows varies from run to run.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].rfind("Startup 9.20 first-frame ", 0), 0u);
    EXPECT_EQ(lines[1].rfind("Startup 9.20 catalog ", 0), 0u);
    EXPECT_EQ(lines[2].rfind("Startup 9.20 ready ", 0), 0u);
    EXPECT_EQ(
        readFile("server-preview.json").toStdString(),
        R"([{"id":"b","name":"Bravo","country":""},{"id":"c","name":"Charlie","country":""},{"id":"a","name":"alpha","country":""}])");
}

// A theme of 3 stops the reading part way. The language and the notice survive while auto,
// killSwitch and hidden fall back to false. What counts is the order in which the values are read,
// not their place in the file: notice stands after theme here and is still kept.
TEST_F(TunnelCoreTest, ThemeOutOfRangeKeepsEarlierValuesOnly) {
    writeFile("preferences.json",
              R"({"auto":true,"killSwitch":true,"my":true,"theme":3,"notice":"n","hidden":true})");
    service_->answer("/api/app/servers", ScriptedAnswer{200, catalogueOf({record("a", "A")})});
    Tunnel t(setup());
    t.initState();
    EXPECT_TRUE(t.burmese());
    EXPECT_EQ(t.fields().preferences.notice, "n");
    EXPECT_FALSE(t.fields().preferences.autoConnect);
    EXPECT_FALSE(t.fields().preferences.killSwitch);
    EXPECT_FALSE(t.fields().preferences.startHidden);
    // With autoConnect dropped, start-up must not wish for a connection, although the file says
    // "auto":true.
    EXPECT_FALSE(t.fields().wantConnected);
}

TEST_F(TunnelCoreTest, HostCallsDuringAndAfterTheFirstLoad) {
    ScriptedAnswer held{200, catalogueOf({record("a", "A")})};
    // The answer is held until the gate opens, which keeps the first load running for as long as
    // the test needs to send its host call and look at the fields.
    service_->answer("/api/app/servers", [this, held](const testing::RecordedRequest&) {
        gate_.wait();
        return held;
    });
    Tunnel t(setup());
    t.initState();
    t.afterFirstFrame();
    host_.send("connect");
    ASSERT_TRUE(testing::spinUntil([&] { return t.fields().wantConnected; }));
    EXPECT_TRUE(t.fields().loadingServers);
    EXPECT_EQ(t.fields().trayState.toStdString(), "waiting");
    // The host takes its messages on its own turns: the tray state may reach it a little later.
    ASSERT_TRUE(testing::spinUntil([&] { return host_.count("state") > 0; }));
    ASSERT_EQ(host_.argumentsOf("state").size(), 1u);
    EXPECT_EQ(host_.argumentsOf("state")[0], channel::Value("waiting"));
    // The wish is taken up when the load ends: the attempt starts (and, on a host that does not
    // allow a tunnel, ends) only then.
    EXPECT_TRUE(t.fields().loadingServers);
    gate_.open();
    ASSERT_TRUE(testing::spinUntil([&] { return !t.fields().loadingServers; }));
    ASSERT_TRUE(testing::spinUntil([&] { return !t.fields().busy; }));
}

// A resume with no connection leaves one log line and touches nothing else, and an unknown call
// leaves no trace at all. The fourth line is the resume, after the three that start-up writes.
TEST_F(TunnelCoreTest, ResumeWhileIdleOnlyLogsAndOtherCallsAreAnsweredEmpty) {
    service_->answer("/api/app/servers", ScriptedAnswer{200, catalogueOf({record("a", "A")})});
    Tunnel t(setup());
    start(t);
    const int before = host_.count("state");
    host_.send("resume");
    host_.send("somethingElse");
    ASSERT_TRUE(testing::spinUntil([&] { return logTexts(t).size() == 4; }));
    EXPECT_EQ(logTexts(t).back(), "Windows resumed");
    EXPECT_EQ(host_.count("state"), before);
    // The tray already shows "off", so setting it again must not send the host another message.
    t.updateTray("off");
    EXPECT_EQ(host_.count("state"), before);
}

// Covers a failing credential store, an HTTP error, a malformed record, a refusal, an empty list
// and extreme nesting. Each must end the load with its own status, no servers, no selection and
// busy cleared, so that the user can try again.
TEST_F(TunnelCoreTest, LoadFailuresLeaveAClearStatusAndNoServers) {
    struct Case {
        bool bindingFails;
        ScriptedAnswer answer;
        const char* status;
    } cases[] = {
        {true, {200, catalogueOf({record("a", "A")})}, "Check Windows credential storage"},
        {false, {500, "{}"}, "Could not refresh access. Please retry."},
        {false,
         {200, R"({"success":true,"servers":[1]})"},
         "Could not refresh access. Please retry."},
        {false,
         {200, R"({"success":false,"servers":[]})"},
         "Could not refresh access. Please retry."},
        {false, {200, R"({"success":true,"servers":[]})"}, "No compatible servers"},
        // One record nested 60,000 levels deep (120 KB): refused before anything copies it.
        {false,
         {200, R"({"success":true,"servers":[{"id":"a","name":"A","protocol":"VLESS","x":)" +
                   std::string(60000, '[') + std::string(60000, ']') + "}]}"},
         "Could not refresh access. Please retry."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // The host is shared by the cases, so the binding answer is set in both branches;
        // otherwise the failure scripted for the first case would carry over to the rest.
        if (c.bindingFails) {
            host_.answer("binding", channel::ErrorReply{"credential", "store failed"});
        } else {
            host_.answer("binding", channel::Success{std::string(64, 'b')});
        }
        service_->answer("/api/app/servers", c.answer);
        Tunnel t(setup());
        start(t);
        EXPECT_EQ(t.fields().status.toStdString(), c.status);
        EXPECT_TRUE(t.fields().servers.empty());
        EXPECT_FALSE(t.fields().serverId);
        EXPECT_FALSE(t.fields().busy);
        EXPECT_EQ(logTexts(t).back().rfind("Startup 9.20 no-routes ", 0), 0u);
        // The stopwatch is shared as well, so it is started afresh for the next tunnel's start-up
        // times.
        startup_.reset();
        startup_.start();
    }
}

// A catalogue past the size that is parsed on a worker thread arrives whole and ranked.
TEST_F(TunnelCoreTest, ALargeCatalogueLoadsWhole) {
    Json servers = Json::array();
    // The notes alone come to 4000 × 40 = 160,000 bytes, before the other fields are counted.
    for (int i = 0; i < 4000; ++i) {
        servers.push_back(record("s" + std::to_string(i), "Server " + std::to_string(i),
                                 {{"country", "MM"}, {"note", std::string(40, 'n')}}));
    }
    const std::string body = Json{{"success", true}, {"servers", servers}}.dump();
    // Guards the test itself: if the threshold were raised above this body, the load would no
    // longer take the worker thread and the test would prove nothing about it.
    ASSERT_GE(static_cast<qsizetype>(body.size()), json::kReadAsideBytes);
    service_->answer("/api/app/servers", ScriptedAnswer{200, body});
    Tunnel t(setup());
    start(t);
    EXPECT_EQ(t.fields().servers.size(), 4000u);
    EXPECT_EQ(t.fields().status.toStdString(), "VPN not connected");
    // The saved preview is cut to kPreviewRows, however many servers the catalogue holds.
    EXPECT_EQ(Json::parse(readFile("server-preview.json").toStdString()).size(), kPreviewRows);
}

// Rows saved by an earlier run are shown while the first load is held at the gate. Once the
// catalogue arrives they are dropped and the real rows take their place.
TEST_F(TunnelCoreTest, CachedPreviewShowsDuringTheFirstLoadOnly) {
    writeFile("server-preview.json", R"([{"id":"p","name":"Cached","country":"MM"}])");
    service_->answer("/api/app/servers", [this](const testing::RecordedRequest&) {
        gate_.wait();
        return ScriptedAnswer{200, catalogueOf({record("a", "A")})};
    });
    Tunnel t(setup());
    t.initState();
    t.afterFirstFrame();
    // Read straight after afterFirstFrame() with no wait, so the cached row has to be in place by
    // the time that call returns.
    ASSERT_EQ(t.visibleRows().size(), 1u);
    EXPECT_EQ(t.visibleRows()[0]["name"], "Cached");
    gate_.open();
    ASSERT_TRUE(testing::spinUntil([&] { return !t.fields().loadingServers; }));
    EXPECT_TRUE(t.fields().previewRows.empty());
    EXPECT_EQ(t.visibleRows()[0]["id"], "a");
    // The preview line comes second, right after the first-frame line and ahead of the
    // catalogue's.
    EXPECT_EQ(logTexts(t)[1].rfind("Startup 9.20 preview ", 0), 0u);
}

// The contents are broken JSON, an object where an array belongs, and an array padded with blanks
// to 1,048,576 + 2 bytes. None may yield preview rows or stop the catalogue from loading.
TEST_F(TunnelCoreTest, DamagedOrOversizedPreviewIsIgnored) {
    for (const QByteArray& content :
         {QByteArray("{not json"), QByteArray(R"({"id":"p","name":"x"})"),
          "[" + QByteArray(1048576, ' ') + "]"}) {
        // Written again on each pass, because a successful load replaces the file with a good
        // preview.
        writeFile("server-preview.json", content);
        service_->answer("/api/app/servers", ScriptedAnswer{200, catalogueOf({record("a", "A")})});
        Tunnel t(setup());
        t.initState();
        t.afterFirstFrame();
        EXPECT_TRUE(t.fields().previewRows.empty());
        ASSERT_TRUE(testing::spinUntil([&] { return !t.fields().loadingServers; }));
        EXPECT_EQ(t.fields().servers.size(), 1u);
    }
}

// The size is checked before a write, and the limit itself is still allowed. A file of exactly
// kEventLogLimit bytes is appended to and so ends up longer than the limit; one byte more and the
// next event starts the file over.
TEST_F(TunnelCoreTest, EventLogIsAppendedUpToTheLimitThenReplaced) {
    Tunnel t(setup());
    const QByteArray one = "1970-01-01T00:00:01.000Z one\n";
    const QByteArray two = "1970-01-01T00:00:01.000Z two\n";
    writeFile("vpn-events.log", QByteArray(kEventLogLimit, 'x'));
    t.logEvent("one");
    testing::run(t.logFlushed());
    EXPECT_EQ(readFile("vpn-events.log"), QByteArray(kEventLogLimit, 'x') + one);

    writeFile("vpn-events.log", QByteArray(kEventLogLimit + 1, 'x'));
    // The first of these events replaces the oversized file, leaving 29 bytes, and the second is
    // appended to that. If both replaced it, only "two" would be left.
    t.logEvent("one");
    t.logEvent("two");  // queued together, written in call order
    testing::run(t.logFlushed());
    EXPECT_EQ(readFile("vpn-events.log"), one + two);
}

TEST_F(TunnelCoreTest, SaveWritesPreferencesAndReportsAFailure) {
    DesktopTheme theme;
    // The theme object is declared before the tunnel that points to it, so it is destroyed after
    // it.
    TunnelSetup withTheme = setup();
    withTheme.theme = &theme;
    Tunnel t(std::move(withTheme));
    fieldsOf(t).preferences.killSwitch = true;
    fieldsOf(t).serverId = "s9";
    theme.setMode(2);
    t.save();
    // The text is compared whole, which fixes the key order too. The theme value comes from the
    // DesktopTheme object, set to 2 just before the save.
    EXPECT_EQ(
        readFile("preferences.json").toStdString(),
        R"({"auto":false,"killSwitch":true,"my":false,"theme":2,"notice":"","start":false,"hidden":false,"server":"s9"})");

    TunnelSetup s = setup();
    // An ordinary file stands where a parent folder would be needed, so creating the folder fails
    // whatever rights the test runs with.
    writeFile("blocker", "a file where the folder should be");
    s.folder = folder_ + "/blocker/Vamunet";
    Tunnel broken(std::move(s));
    broken.save();
    EXPECT_EQ(broken.fields().status.toStdString(), "Could not save preferences");
}

// A save that fails for lack of space must leave the earlier file byte for byte as it was.
// Truncating the file and writing in place would lose the old preferences before the error was
// noticed.
TEST_F(TunnelCoreTest, AFullDiskKeepsThePreferencesAndSaysSo) {
    testing::SmallFilesystem fs(64);
    VAMU_REQUIRE_SMALL_FILESYSTEM(fs);
    TunnelSetup s = setup();
    s.folder = fs.path() + "/Vamunet";
    Tunnel t(std::move(s));
    fieldsOf(t).preferences.killSwitch = true;
    // Saved once while there is still room, so there is a good file to lose.
    t.save();
    QFile saved(fs.path() + "/Vamunet/preferences.json");
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray good = saved.readAll();
    saved.close();

    ASSERT_TRUE(fs.fill());
    // A preference is changed so that the second save has new content; if it got through, the
    // comparison with the old bytes would fail.
    fieldsOf(t).preferences.autoConnect = true;
    t.save();
    EXPECT_EQ(t.fields().status.toStdString(), "Could not save preferences");
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), good);
}

// A latency is held between 1 and 60000: 0 is sent as 1 and 75000 as 60000. With no latency the
// key is left out, and that report is also the failed one, because the loop passes has_value() as
// the success flag.
TEST_F(TunnelCoreTest, RouteHealthLatencyIsClampedOnTheWire) {
    service_->answer("/api/app/server/route-health", ScriptedAnswer{200, R"({"success":true})"});
    Tunnel t(setup());
    // The ids are set by hand, since no connection is made here that would fill them in.
    fieldsOf(t).hwid = "win-" + std::string(32, 'h');
    fieldsOf(t).serverId = "a";
    fieldsOf(t).sessionId = "session";
    for (std::optional<std::int64_t> ms : {std::optional<std::int64_t>(0), {75000}, {}}) {
        testing::run(t.sendHealth(ms.has_value(), ms));
    }
    const auto requests = service_->requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(Json::parse(requests[0].body)["latencyMs"], 1);
    EXPECT_EQ(Json::parse(requests[1].body)["latencyMs"], 60000);
    EXPECT_FALSE(Json::parse(requests[2].body).contains("latencyMs"));
    EXPECT_EQ(Json::parse(requests[2].body)["success"], false);

    // A refused report is logged and nothing else.
    service_->answer("/api/app/server/route-health", ScriptedAnswer{500, "{}"});
    testing::run(t.sendHealth(true, 10));
    EXPECT_EQ(logTexts(t).back(), "Route report unavailable");
}

// Late callers may still reach the object after dispose(). show() must leave the status alone, and
// redraw() must not even run its callback, which would otherwise set busy directly.
TEST_F(TunnelCoreTest, NothingChangesAfterDispose) {
    Tunnel t(setup());
    t.dispose();
    t.show("late");
    t.redraw([&] { fieldsOf(t).busy = true; });
    EXPECT_EQ(t.fields().status.toStdString(), "VPN not connected");
    EXPECT_FALSE(t.fields().busy);
}

// With hostReady false neither start-up step does anything. The preferences ask for an automatic
// connection, so a wish or a catalogue request would show that the check had been passed over.
TEST_F(TunnelCoreTest, HostCheckFailedStartsNothing) {
    TunnelSetup s = setup();
    s.hostReady = false;
    writeFile("preferences.json", R"({"auto":true})");
    Tunnel t(std::move(s));
    t.initState();
    t.afterFirstFrame();
    EXPECT_FALSE(t.fields().busy);
    EXPECT_FALSE(t.fields().wantConnected);
    EXPECT_EQ(t.fields().status.toStdString(), "VPN not connected");
    EXPECT_TRUE(service_->requests().empty());
}

// The hidden preference counts only when the program was launched at logon. An ordinary launch
// with the same file must show the window.
TEST_F(TunnelCoreTest, HiddenStartOnlyAtLogon) {
    service_->answer("/api/app/servers", ScriptedAnswer{200, catalogueOf({record("a", "A")})});
    writeFile("preferences.json", R"({"hidden":true})");
    for (bool atLogon : {false, true}) {
        SCOPED_TRACE(atLogon);
        // The host's count runs on across both passes, so each one is measured from where it
        // began.
        const int before = host_.count("hide");
        TunnelSetup s = setup();
        s.launchedAtLogon = atLogon;
        Tunnel t(std::move(s));
        t.initState();
        // Decided from the preferences alone, before the window is first shown.
        EXPECT_EQ(t.fields().startedHidden, atLogon);
        testing::run(t.hideForHiddenStart());
        EXPECT_EQ(host_.count("hide") - before, atLogon ? 1 : 0);
        t.afterFirstFrame();
        ASSERT_TRUE(testing::spinUntil([&] { return !t.fields().loadingServers; }));
        // Checked again after the load, so that neither the first frame nor the catalogue's
        // arrival hides the window a second time.
        EXPECT_EQ(host_.count("hide") - before, atLogon ? 1 : 0);
    }
}

TEST_F(TunnelCoreTest, HousekeepingTicksEverySixSeconds) {
    service_->answer("/api/app/servers", ScriptedAnswer{200, catalogueOf({record("a", "A")})});
    // Time moves only when the test advances this clock, so a whole day passes at once. It is
    // declared before the tunnel so that it outlives the timers built on it.
    async::ManualClock clock;
    TunnelSetup s = setup();
    s.clock = &clock;
    Tunnel t(std::move(s));
    int updates = 0, news = 0, chats = 0;
    t.onUpdateCheck = [&] { ++updates; };
    t.onNews = [&] { ++news; };
    t.onChatTick = [&] { ++chats; };
    start(t);
    EXPECT_EQ(updates, 1);  // the check at start
    // Sixty seconds hold 60 / 6 = 10 chat ticks and one news check.
    clock.advance(std::chrono::seconds(60));
    EXPECT_EQ(chats, 10);
    EXPECT_EQ(news, 1);
    // Together with the first minute this makes exactly 24 hours, or 86,400 s: 86,400 / 6 = 14,400
    // chat ticks and 86,400 / 60 = 1440 news checks. The update check at the end of the day joins
    // the one made at start.
    clock.advance(std::chrono::hours(24) - std::chrono::seconds(60));
    EXPECT_EQ(chats, 14400);
    EXPECT_EQ(news, 1440);
    EXPECT_EQ(updates, 2);
    t.dispose();
    // Another minute would bring ten more chat ticks if dispose() had left the timer running.
    clock.advance(std::chrono::seconds(60));
    EXPECT_EQ(chats, 14400);
}

}  // namespace
}  // namespace vamu::tunnel
