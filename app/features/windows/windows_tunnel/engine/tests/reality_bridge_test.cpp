// The bridge process for real: the stand-in Reality bridge and the real vamu-awg as children,
// started, fed, waited for and closed.

#include "app/features/windows/windows_tunnel/engine/reality_bridge.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QThread>

#include "app/core/async/clock.h"
#include "app/core/errors/failure.h"
#include "app/features/windows/windows_tunnel/engine/engine_process.h"
#include "app/features/windows/windows_tunnel/engine/loopback_port.h"
#include "app/features/windows/windows_tunnel/engine/reality_input.h"
#include "testing/run.h"

namespace vamu::tunnel {
namespace {

using Json = nlohmann::ordered_json;
using testing::run;

// The host is an IPv4 literal, so no name has to be resolved and the uplink lookup can be checked
// against this very address.
const std::string kReality =
    "vless://b831381d-6324-4d53-ad4f-8cda48b30811@203.0.113.9:443?security=reality&sni=a.example"
    "&pbk=PUBKEY";
const std::string kAwg =
    "[Interface]\nPrivateKey = AQBPDPPGJosQGbeWIF8RUIWUAkTEOslSROadLV6rVfP=\n"
    "Address = 10.8.0.2/32\n[Peer]\nPublicKey = 4OHi4+Tl5ufo6err7O3u7/Dx8vP09fb3+Pn6+/z9/v8=\n"
    "AllowedIPs = 0.0.0.0/0\nEndpoint = 198.51.100.7:51820\n";

// Sets a variable of the test process, which a child started later inherits. Declare it before the
// bridge starts. The destructor removes the variable and does not bring back an earlier value, and
// the name is kept as a bare pointer, so pass a literal.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) { qputenv(name, value); }
    ~ScopedEnv() { qunsetenv(name_); }

private:
    const char* name_;
};

ProfileUri parsed(const std::string& text) {
    // value() throws when the text is no profile link, so a mistake in a test's own profile ends
    // that test.
    return parseProfileUri(text).value();
}

// An uplink lookup that remembers what it was asked.
UplinkLookup answering(std::string name, std::vector<std::string>* asked = nullptr) {
    // The coroutine reads its captures through the closure, so the lookup has to outlive the task
    // it returned. The list in `asked` must live as long too; null means that nothing is recorded.
    return [name, asked](std::string ipv4) -> async::Task<std::string> {
        if (asked) {
            asked->push_back(ipv4);
        }
        co_return name;
    };
}

// The arguments the system shows for a process, as ps and /proc show them to any user.
std::string commandLine(const ChildProcess& process) {
    // The kernel ends each argument with a NUL byte. Turning these into spaces leaves one space at
    // the end, which the expected texts below include. A process that is gone gives an empty text.
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(process.processId()));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll().replace('\0', ' ').toStdString();
}

// Returns a reference into the document, so the document must outlive it. The const operator[]
// does not add a missing key; the entry has to be there.
const Json& outboundOf(const Json& document) {
    return document["outbounds"][0];
}

#ifndef VAMU_AWG_EXE
#define VAMU_AWG_EXE ""
#endif
// A macro and not a function, because GTEST_SKIP returns from the function it stands in and has to
// leave the test body itself.
#define NEEDS_AWG()                                           \
    if (std::string(VAMU_AWG_EXE).empty()) {                  \
        GTEST_SKIP() << "vamu-awg is not part of this build"; \
    }

TEST(RealityBridge, StartWaitsForAPortOpenedTwoSecondsLateAndHandsTheEngineItsSocksProxy) {
    // Set before the start, since the child gets its environment when it is launched.
    ScopedEnv late("VAMU_FAKE_XRAY_LISTEN_DELAY_MS", "2000");
    RealityBridge bridge;
    std::vector<std::string> asked;
    // run returns once start has finished, and start finishes after the port has opened, so the
    // process can be checked right away.
    const Json document = run(bridge.start(parsed(kReality), VAMU_STAND_IN_BRIDGE, 40123, "secret",
                                           answering("eth0", &asked)));
    ASSERT_TRUE(bridge.process);
    EXPECT_TRUE(bridge.process->isRunning());
    // The uplink is looked up once, for the address of the Reality server.
    EXPECT_EQ(asked, std::vector<std::string>{"203.0.113.9"});
    const Json& socks = outboundOf(document);
    const std::string password = socks["password"];
    EXPECT_EQ(password.size(), 32u);
    // The port and the password differ from run to run, so they are taken from the document
    // itself. The rest, the order of the keys included, is compared as exact text.
    EXPECT_EQ(socks.dump(),
              R"({"type":"socks","tag":"remote","server":"127.0.0.1","server_port":)" +
                  std::to_string(socks["server_port"].get<int>()) +
                  R"(,"version":"5","username":"vamu","password":")" + password + R"("})");
    EXPECT_EQ(document["experimental"]["clash_api"]["external_controller"], "127.0.0.1:40123");
    const std::string arguments = commandLine(*bridge.process);
    // "stdin:" tells the bridge to read its document from standard input. That keeps the password
    // out of the arguments, which other users of the system can read.
    EXPECT_EQ(arguments, std::string(VAMU_STAND_IN_BRIDGE) + " run -c stdin: ");
    EXPECT_EQ(arguments.find(password), std::string::npos);

    ChildProcess* running = bridge.process.get();
    const qint64 pid = running->processId();
    bridge.close();
    EXPECT_FALSE(bridge.process);
    EXPECT_TRUE(testing::spinUntil([&] {
        return !QFile::exists(QStringLiteral("/proc/%1").arg(pid)) || commandLine(*running).empty();
    }));
}

// Only this loop moves the manual clock, so the test cannot use run here: it has to let Qt handle
// socket events and advance time in turns. The body captures local variables by reference, so it
// must have ended before the test returns.
TEST(RealityBridge, ABridgeThatNeverOpensItsPortEndsAfterFortyTries) {
    ScopedEnv never("VAMU_FAKE_XRAY_LISTEN_DELAY_MS", "-1");
    async::ManualClock clock;
    RealityBridge bridge;
    bool ended = false;
    std::string failure;
    auto body = [&]() -> async::Task<void> {
        try {
            co_await bridge.start(parsed(kReality), VAMU_STAND_IN_BRIDGE, 40123, "secret",
                                  answering("eth0"), clock);
        } catch (const Failure& e) {
            failure = std::string(e.kind());
        }
        ended = true;
    };
    async::spawn(body());
    // Refused tries end at once; every pause between them is 100 ms of the manual clock.
    while (!ended && clock.now() < std::chrono::seconds(60)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(300);
        // Ten turns make up one pause of 100 ms. The bound of 60 s on the manual clock stops the
        // loop if the start never ends.
        clock.advance(async::Millis(10));
    }
    ASSERT_TRUE(ended);
    EXPECT_EQ(failure, "IoError");
    const async::Millis waited = clock.now();
    // Forty tries have 39 pauses between them, so at least 3900 ms pass. The manual clock also
    // runs while a try is under way, and the upper bound allows 160 ms for each: 3900 + 6400 =
    // 10300 ms.
    EXPECT_GE(waited.count(), 39 * 100);
    EXPECT_LT(waited.count(), 39 * 100 + 40 * 160);
    // A started bridge stays with its owner until the stop closes it.
    ASSERT_TRUE(bridge.process);
    bridge.close();
}

// The stand-in bridge refuses what the real one might read differently, so the tests above
// would see a document of the wrong shape fail.
TEST(RealityBridge, TheStandInRefusesADocumentOfAnotherShape) {
    // A port the system gave, as the bridge's starter takes one: a fixed one may be in use.
    const int port = reserveLoopbackPort();
    const Json good = realityInput(parsed(kReality), "203.0.113.9", port, "password-1", "eth0");
    // Four copies of the accepted document, each spoiled in one way: no socket options, another
    // user name, a host name where an IP address belongs, and empty lists of inbounds and
    // outbounds.
    std::vector<Json> broken(4, good);
    broken[0]["outbounds"][0]["streamSettings"].erase("sockopt");
    broken[1]["inbounds"][0]["settings"]["accounts"][0]["user"] = "someone";
    broken[2]["outbounds"][0]["settings"]["vnext"][0]["address"] = "reality.example.net";
    broken[3] = Json::parse(R"({"inbounds":[],"log":{"loglevel":"none"},"outbounds":[]})");
    for (const Json& document : broken) {
        SCOPED_TRACE(document.dump());
        auto process = run(ChildProcess::start(VAMU_STAND_IN_BRIDGE, {"run", "-c", "stdin:"}));
        feedDocument(*process, document);
        ASSERT_TRUE(testing::spinUntil([&] { return !process->isRunning(); }));
        // The process has already ended here, so this also needs firstExit to report an exit that
        // came before it was asked.
        EXPECT_EQ(run(awaitExit(firstExit(*process))).code, 1);
    }
    // The unspoiled document goes through the same steps and is accepted, which shows that the
    // refusals above come from the changes and not from the way the child is started or fed.
    auto process = run(ChildProcess::start(VAMU_STAND_IN_BRIDGE, {"run", "-c", "stdin:"}));
    feedDocument(*process, good);
    run(waitForBridgePort(port));
    EXPECT_TRUE(process->isRunning());
}

// Both bridges are alive at the same time, so the second cannot listen on the port of the first.
// The control port 1 can be shared because it is only written into the document; no engine runs
// here.
TEST(RealityBridge, TwoStartsUseDifferentPortsAndPasswords) {
    RealityBridge first, second;
    const Json a =
        run(first.start(parsed(kReality), VAMU_STAND_IN_BRIDGE, 1, "s", answering("eth0")));
    const Json b =
        run(second.start(parsed(kReality), VAMU_STAND_IN_BRIDGE, 1, "s", answering("eth0")));
    EXPECT_NE(outboundOf(a)["server_port"], outboundOf(b)["server_port"]);
    EXPECT_NE(outboundOf(a)["password"], outboundOf(b)["password"]);
}

// The first three profiles lead to a loopback, a link-local and a multicast address, and the
// fourth asks for a transport that the bridge does not carry. The last two have a good profile but
// an uplink name that is refused, which gives another kind of error with a message.
TEST(RealityBridge, RefusalsBeforeAnythingStarts) {
    struct Case {
        std::string profile, uplink, kind, message;
    };
    const std::string uuid = "b831381d-6324-4d53-ad4f-8cda48b30811";
    for (const Case& c : std::vector<Case>{
             {"vless://" + uuid + "@localhost:443?security=reality", "eth0", "FormatError", ""},
             {"vless://" + uuid + "@169.254.10.1:443?security=reality", "eth0", "FormatError", ""},
             {"vless://" + uuid + "@224.0.0.9:443?security=reality", "eth0", "FormatError", ""},
             {"vless://" + uuid + "@203.0.113.9:443?security=reality&type=ws", "eth0",
              "FormatError", ""},
             {kReality, "", "StateError", "No usable uplink"},
             {kReality, "VamuNet", "StateError", "No usable uplink"},
         }) {
        SCOPED_TRACE(c.profile + " / " + c.uplink);
        RealityBridge bridge;
        try {
            run(bridge.start(parsed(c.profile), VAMU_STAND_IN_BRIDGE, 1, "s", answering(c.uplink)));
            ADD_FAILURE() << "started";
        } catch (const Failure& e) {
            EXPECT_EQ(e.kind(), c.kind);
            EXPECT_EQ(e.what(), c.message);
        }
        // An empty process shows that the refusal came before a child was started, so there is
        // nothing to close.
        EXPECT_FALSE(bridge.process);
    }
}

TEST(RealityBridge, AwgStartsVamuAwgWithItsDocumentAndExcludesTheEndpoint) {
    NEEDS_AWG();
    RealityBridge bridge;
    const Json document = run(bridge.awg(kAwg, VAMU_AWG_EXE, 40123, "secret"));
    ASSERT_TRUE(bridge.process);
    const Json& socks = outboundOf(document);
    // Unlike the Reality bridge's proxy entry, this one carries "udp_over_tcp", and "version"
    // stands before "tag".
    EXPECT_EQ(
        socks.dump(),
        R"({"type":"socks","version":"5","udp_over_tcp":true,"tag":"remote","server":"127.0.0.1","server_port":)" +
            std::to_string(socks["server_port"].get<int>()) + R"(,"username":"vamu","password":")" +
            socks["password"].get<std::string>() + R"("})");
    // The peer's address goes in as a single host, /32, so that packets to the endpoint are not
    // routed into the tunnel they carry.
    EXPECT_EQ(document["inbounds"][0]["route_exclude_address"], Json::array({"198.51.100.7/32"}));
    EXPECT_EQ(document["dns"]["strategy"], "ipv4_only") << "no IPv6 address in the tunnel";
    // vamu-awg took the document: its proxy listens on the port the engine is given.
    run(waitForBridgePort(socks["server_port"].get<int>()));
    EXPECT_TRUE(bridge.process->isRunning());
    // The command line is the program's path and nothing else, so neither the keys nor the proxy
    // password can be read from it.
    EXPECT_EQ(commandLine(*bridge.process), std::string(VAMU_AWG_EXE) + " ");
    bridge.close();
}

TEST(RealityBridge, AwgFailuresBeforeAndAfterTheStart) {
    NEEDS_AWG();
    {
        RealityBridge bridge;
        std::string bad = kAwg;
        bad.replace(bad.find("AQID"), 4, "AAAA");
        // The key stays 44 characters long but now ends in two pads: 11 groups of 3 bytes less 2
        // make 31 bytes, one short of a key.
        bad.replace(bad.find("HyA="), 4, "Hw==");  // 31 bytes
        EXPECT_THROW(run(bridge.awg(bad, VAMU_AWG_EXE, 1, "s")), FormatError);
        EXPECT_FALSE(bridge.process) << "a bad key is refused before anything starts";
    }
    {
        RealityBridge bridge;
        std::string noAddress = kAwg;
        // Takes out the whole line with its line break. The text must match the line in kAwg
        // exactly, as its length decides how much is erased.
        noAddress.erase(noAddress.find("Address"), std::string("Address = 10.8.0.2/32\n").size());
        EXPECT_THROW(run(bridge.awg(noAddress, VAMU_AWG_EXE, 1, "s")), FormatError);
        EXPECT_TRUE(bridge.process) << "the helper was started and stays for the stop to close";
        bridge.close();
    }
    {
        RealityBridge bridge;
        std::string local = kAwg;
        // The 12 characters are the old address; the port after it stays. An endpoint on the
        // loopback address is refused as a FormatError.
        local.replace(local.find("198.51.100.7"), 12, "127.0.0.1");
        EXPECT_THROW(run(bridge.awg(local, VAMU_AWG_EXE, 1, "s")), FormatError);
    }
}

}  // namespace
}  // namespace vamu::tunnel
