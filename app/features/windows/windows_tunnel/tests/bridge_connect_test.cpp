// Connections through the two bridges with the real controller: the real vamu-awg and the
// stand-in Reality bridge as children beside the stand-in engine, the scripted host and the
// local service. Nothing here needs root: vamu-awg's peer is a documentation address that never
// answers, which the client cannot tell until traffic flows.

#include <netdb.h>

#include <QDirIterator>
#include <QFileInfo>
#include <csignal>

#include "app/features/windows/windows_tunnel/tests/lifecycle_fixture.h"
#include "testing/tunnel/bridge_answers.h"

namespace vamu::tunnel {
namespace {

#ifndef VAMU_AWG_EXE
// Without a path from the build the macro is an empty string, and SetUp then skips the tests of
// this class, the Reality ones included.
#define VAMU_AWG_EXE ""
#endif

// Adds the two kinds of grant to the lifecycle fixture and looks at helper processes through
// /proc, independently of the controller. That lets a test tell a process that has ended from one
// whose object the controller has merely dropped.
class BridgeConnectTest : public LifecycleTest {
protected:
    void SetUp() override {
        if (std::string(VAMU_AWG_EXE).empty()) {
            GTEST_SKIP() << "vamu-awg is not part of this build";
        }
        LifecycleTest::SetUp();
        // Gives Reality attempts a usable interface name by default; a test that needs another
        // outcome answers the same method again before it connects.
        host_.answer("uplinkForIPv4", channel::Success{std::string("eth0")});
    }

    // The extra text goes into the client configuration. The failure tests pass a line such as
    // "MTU = 100" to make the helper exit, while the empty default gives a configuration that
    // connects.
    void grantAwg(const std::string& extra = {}) {
        testing::answerGrants(
            *service_, "WIREGUARD",
            testing::awgClientConfig("198.51.100.7:51820", "10.67.0.2/32", extra));
    }
    void grantReality() {
        testing::answerGrants(*service_, "VLESS", testing::realityProfile("203.0.113.9", 443));
    }

    // The kernel ends each argument with a NUL byte and each NUL becomes a space here, so the
    // expected texts below end in a space as well. A pid that no longer exists gives an empty
    // string.
    static std::string commandLine(qint64 pid) {
        QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
        return file.open(QIODevice::ReadOnly) ? file.readAll().replace('\0', ' ').toStdString()
                                              : std::string();
    }
    // A killed child that has not been reaped still has its /proc folder, but its command line
    // reads as empty, so it counts as gone too.
    static bool gone(qint64 pid) { return commandLine(pid).empty(); }
};

TEST_F(BridgeConnectTest, AnAmneziaWgGrantConnectsThroughVamuAwg) {
    grantAwg();
    Tunnel& t = start();
    async::spawn(t.begin());
    ASSERT_TRUE(drive([&] { return connectedNow(); }));
    ASSERT_TRUE(t.fields().bridge.process);
    EXPECT_TRUE(t.fields().bridge.process->isRunning());
    // Just the program's path and the closing space: the helper gets no arguments, so its
    // configuration does not show in the process list.
    EXPECT_EQ(commandLine(t.fields().bridge.process->processId()), std::string(VAMU_AWG_EXE) + " ");
    EXPECT_TRUE(t.fields().probeIPv4)
        << "the tunnel has no IPv6 address, so the probes are IPv4 only";
    // This kind of grant connects without asking the host for an uplink, unlike the Reality grant
    // further down.
    EXPECT_TRUE(host_.argumentsOf("uplinkForIPv4").empty());

    // The user's disconnect stops the engine and kills the helper.
    const qint64 helper = t.fields().bridge.process->processId();
    // The pid had to be copied before this call, because the disconnect clears the process object.
    // The child's end is then polled for, since it need not coincide with that clearing.
    async::spawn(t.cancel());
    ASSERT_TRUE(drive([&] { return t.fields().status == "VPN not connected" && waiting(); }));
    EXPECT_FALSE(t.fields().bridge.process);
    EXPECT_TRUE(drive([&] { return gone(helper); }));
}

TEST_F(BridgeConnectTest, VamuAwgRefusingItsDocumentEndsTheAttemptDuringStartup) {
    grantAwg("MTU = 100");  // below what vamu-awg accepts: it exits at once
    // An engine that never answers: only the helper's exit can end the start-up wait before its
    // time-out, and it must.
    ScopedEnv silent("VAMU_FAKE_CORE_LISTEN_DELAY_MS", "600000");
    Tunnel& t = start();
    async::spawn(t.begin());

    // Either text shows that the attempt is over and another one is due, so the wait does not
    // depend on which of them is seen first.
    ASSERT_TRUE(drive([&] {
        return t.fields().status.contains("Retrying") || t.fields().status == "Reconnecting…";
    }));
    // The dash stands where other failures carry a number, such as the 11001 of an unknown host
    // name: the helper's exit is reported as an engine failure without a code.
    EXPECT_EQ(logged("Start failed: engine IoError code=-"), 1);
    EXPECT_EQ(logged("Connection failed; retry in 300 ms"), 1) << "a granted session rotates";
    EXPECT_FALSE(t.fields().engine);
    EXPECT_FALSE(t.fields().bridge.process);
}

TEST_F(BridgeConnectTest, AHelperThatDiesAsTheAttemptEndsIsNeverLeftConnected) {
    // With the engine as quick as the stand-in, the helper's refusal lands anywhere from the
    // start-up wait to just after "Connected"; wherever it lands, it is noticed and recovered.
    grantAwg("MTU = 100");
    Tunnel& t = start();
    async::spawn(t.begin());
    ASSERT_TRUE(drive([&] {
        return t.fields().status.contains("Retrying") || t.fields().status == "Reconnecting…";
    }));
    const auto lines = logTexts();
    // The two prefixes are counted together because the exit may be met before or after the
    // connection is up. A total of exactly 1 accepts both timings, yet fails if the exit goes
    // unnoticed or is reported twice.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) {
                                return l.rfind("Start failed: ", 0) == 0 ||
                                       l.rfind("Engine exit: bridge code=", 0) == 0;
                            }),
              1);
    EXPECT_FALSE(t.fields().bridge.process);
}

TEST_F(BridgeConnectTest, ABridgeThatExitsWhileConnectedIsNamedAndRecovered) {
    grantAwg();
    Tunnel& t = start();
    async::spawn(t.begin());
    ASSERT_TRUE(drive([&] { return connectedNow(); }));
    // The signal comes from the test, so the controller gets no request to stop and has to notice
    // the exit by itself.
    ASSERT_EQ(::kill(static_cast<pid_t>(t.fields().bridge.process->processId()), SIGKILL), 0);
    ASSERT_TRUE(drive([&] {
        return t.fields().status.contains("Retrying") || t.fields().status == "Reconnecting…";
    }));
    const auto lines = logTexts();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) {
                                return l.rfind("Engine exit: bridge code=", 0) == 0;
                            }),
              1);
    EXPECT_EQ(logged("Engine stopped"), 1);
    EXPECT_EQ(logged("Engine stopped; retry in 300 ms"), 1);
    EXPECT_FALSE(t.fields().engine);
    // The retry connects again on the next server, with a new helper.
    ASSERT_TRUE(drive([&] { return connectedNow(); }));
    EXPECT_TRUE(t.fields().bridge.process && t.fields().bridge.process->isRunning());
}

TEST_F(BridgeConnectTest, ARealityGrantStartsTheBridgeOnTheUplinkTheHostNames) {
    grantReality();
    Tunnel& t = start();
    async::spawn(t.begin());
    ASSERT_TRUE(drive([&] { return connectedNow(); }));
    const auto asked = host_.argumentsOf("uplinkForIPv4");
    // One question per attempt, carrying the server address of the granted profile; the host can
    // then name the interface that leads to that server.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(*asked[0].asText(), "203.0.113.9");
    ASSERT_TRUE(t.fields().bridge.process);
    const qint64 bridge = t.fields().bridge.process->processId();
    const std::string engineFolder = QFileInfo(VAMU_STAND_IN_ENGINE).absolutePath().toStdString();
    // The bridge is expected beside the engine's executable. The argument "stdin:" makes it read
    // its configuration from standard input, which keeps the profile off the command line and out
    // of a file.
    EXPECT_EQ(commandLine(bridge), engineFolder + "/vamu-xray run -c stdin: ");
    async::spawn(t.cancel());
    ASSERT_TRUE(drive([&] { return t.fields().status == "VPN not connected" && waiting(); }));
    EXPECT_FALSE(t.fields().bridge.process);
    EXPECT_TRUE(drive([&] { return gone(bridge); }));
}

TEST_F(BridgeConnectTest, NoUsableUplinkFailsTheServerConfiguration) {
    grantReality();
    // The first reply is an error and the second a success whose interface name is not accepted.
    // Both must fail before a bridge is started and must leave the same log line.
    for (const channel::Reply& answer :
         {channel::Reply(
              channel::ErrorReply{"no_uplink", "No network route to the selected server"}),
          channel::Reply(channel::Success{std::string("VAMUNET")})}) {
        host_.answer("uplinkForIPv4", answer);
        Tunnel& t = start();
        async::spawn(t.begin());
        ASSERT_TRUE(drive([&] {
            return t.fields().status.contains("Retrying") || t.fields().status == "Reconnecting…";
        }));
        EXPECT_EQ(logged("Start failed: server configuration StateError code=-"), 1);
        EXPECT_FALSE(t.fields().bridge.process) << "nothing was started";
        // Ending the run and deleting its log lets the next pass start from nothing; otherwise the
        // line of the first pass would still be there when the second expects a count of 1.
        finish();
        QFile::remove(folder_ + "/vpn-events.log");
    }
}

TEST_F(BridgeConnectTest, AServerNameThatIsNotFoundIsDnsUnavailable) {
    // A name no resolver can know (an empty label), so the answer does not depend on the
    // machine's DNS.
    testing::answerGrants(*service_, "VLESS",
                          testing::realityProfile("no-such-server..example", 443));
    Tunnel& t = start();
    async::spawn(t.begin());
    // Waits for the log line itself, which names DNS as the cause; the status texts used in the
    // other tests would also appear for unrelated failures.
    ASSERT_TRUE(drive([&] { return logged("DNS unavailable; retry in 300 ms") == 1; }));
    EXPECT_EQ(logged("Start failed: server configuration IoError code=11001"), 1);
    EXPECT_FALSE(t.fields().bridge.process);
}

// Runs one connection of each kind, collecting secrets and command lines while the processes are
// alive, and searches for the secrets only after both runs have ended, so that what is written
// during a disconnect is covered too.
TEST_F(BridgeConnectTest, NoBridgeSecretReachesTheLogArgumentsOrFiles) {
    // The recorded engine document contains the secrets by design, so it is kept in a folder of
    // its own, apart from the one searched at the end.
    QTemporaryDir records;
    const QString record = records.path() + "/engine-document.json";
    ScopedEnv recording("VAMU_FAKE_CORE_RECORD", record.toUtf8());
    std::vector<std::string> secrets;
    std::vector<std::string> commandLines;
    for (const bool awg : {true, false}) {
        awg ? grantAwg() : grantReality();
        Tunnel& t = start();
        async::spawn(t.begin());
        ASSERT_TRUE(drive([&] { return connectedNow(); }));
        // Must be read before the cancel: a process that has ended yields an empty line, in which
        // no secret could be found and the check would prove nothing.
        commandLines.push_back(commandLine(t.fields().bridge.process->processId()));
        commandLines.push_back(commandLine(t.fields().engine.get()->processId()));
        QFile file(record);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const Json document = Json::parse(file.readAll().toStdString());
        // These values are taken from the document the engine was really given, and again in each
        // pass, because the next connection records to the same path.
        secrets.push_back(document["outbounds"][0]["password"]);
        secrets.push_back(document["experimental"]["clash_api"]["secret"]);
        async::spawn(t.cancel());
        ASSERT_TRUE(drive([&] { return t.fields().status == "VPN not connected" && waiting(); }));
        finish();
    }
    secrets.push_back(testing::kAwgClientPrivateKey);
    // The key is looked for both as the configuration writes it and as hexadecimal, since a leak
    // after conversion would not match the first form.
    secrets.push_back(testing::keyHex(testing::kAwgClientPrivateKey));
    secrets.push_back("b831381d-6324-4d53-ad4f-8cda48b30811");  // the Reality profile's user
    std::string files;
    // Hidden files and subfolders are included, because an iterator with only the Files filter
    // would pass over them and could miss a leak.
    QDirIterator it(dir_.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly)) {
            files += file.readAll().toStdString();
        }
    }
    ASSERT_FALSE(files.empty()) << "the log and preferences were written";
    for (const std::string& secret : secrets) {
        // An empty secret would be found at position 0 of any text, so a value that came out blank
        // fails the test instead of slipping through.
        SCOPED_TRACE(secret);
        EXPECT_EQ(files.find(secret), std::string::npos);
        for (const std::string& line : commandLines) {
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
        }
    }
}

}  // namespace
}  // namespace vamu::tunnel
