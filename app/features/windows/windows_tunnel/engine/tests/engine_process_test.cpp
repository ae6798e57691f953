// The engine process for real: the stand-in engine and small shell scripts as children, the
// control API over loopback through the service client's request.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>

#include "app/core/async/combinators.h"
#include "app/core/async/loop.h"
#include "app/core/errors/failure.h"
#include "app/features/windows/windows_tunnel/engine/bridge_outbounds.h"
#include "app/features/windows/windows_tunnel/engine/engine_counters.h"
#include "app/features/windows/windows_tunnel/engine/engine_paths.h"
#include "app/features/windows/windows_tunnel/engine/engine_startup.h"
#include "app/features/windows/windows_tunnel/engine/loopback_port.h"
#include "app/features/windows/windows_tunnel/engine/tunnel_config.h"
#include "app/features/windows/windows_tunnel/service/identity.h"
#include "app/features/windows/windows_tunnel/service/request.h"
#include "testing/run.h"

namespace vamu::tunnel {
namespace {

using async::Task;

const ServiceEndpoint& endpoint() {
    static const ServiceEndpoint endpoint;
    return endpoint;
}

ControlRequest controlApi() {
    return [](std::string path, int port, std::string secret) {
        RequestOptions options;
        options.port = port;
        options.secret = std::move(secret);
        return request(endpoint(), std::move(path), std::move(options));
    };
}

// Sets an environment variable for the children of one test.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value) : name_(name) { qputenv(name, value); }
    ~ScopedEnv() { qunsetenv(name_); }

private:
    const char* name_;
};

// For the tests that sit out the whole startup window: every wait runs twenty times faster
// than it says. The clock outlives every test, since a wait that lost a race may still be
// pending on it when its test ends. The other tests keep real time, so a slow machine that
// takes long to start the engine cannot turn their outcome into a time-out.
async::Clock& fastClock() {
    static auto* clock = new async::RealClock(0.05);
    return *clock;
}

// Engine fields and a document for one attempt, as the connect sequence prepares them.
class EngineProcess : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        fields_.controlPort = reserveLoopbackPort();
        fields_.controlSecret = token();
        document_ = tunnelConfig("", fields_.controlPort, fields_.controlSecret,
                                 realityBridgeOutbound(50001, "bridge-pw"));
    }
    void TearDown() override {
        // A read that lost to an exit still runs on; the fields must outlive it.
        EXPECT_TRUE(testing::spinUntil([this] { return pendingReads_ == 0; }));
        // Killing the engine completes its exit watches; their waiters end on the loop.
        fields_.engine.reset();
        async::drainPosted();
        async::setClock(nullptr);
    }

    static Task<void> trackedRead(EngineProcess* self, ControlRequest request) {
        ++self->pendingReads_;
        try {
            co_await counters(self->fields_, std::move(request));
        } catch (...) {
            --self->pendingReads_;
            throw;
        }
        --self->pendingReads_;
    }
    CounterReader reader() {
        return [this] { return trackedRead(this, controlApi()); };
    }

    void startStandIn() {
        fields_.engine.reset(testing::run(startEngine(VAMU_STAND_IN_ENGINE, document_)));
    }

    // A startup that timed out on the fast clock may have ended before a loaded machine let the
    // stand-in listen; a read that must reach the engine waits until it does.
    bool standInListens() {
        return testing::spinUntil([this] {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(fields_.controlPort));
            return probe.waitForConnected(200);
        });
    }

    // An executable script standing in for the engine.
    QString script(const QByteArray& body) {
        const QString path = dir_.filePath("engine.sh");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + body);
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    Task<void> waitForStandIn() {
        return waitForEngine(firstExit(*fields_.engine.get()), reader());
    }

    std::string failureOf(Task<void> task) {
        try {
            testing::run(std::move(task));
            return "none";
        } catch (const Failure& e) {
            return std::string(e.kind()) + ": " + e.what();
        }
    }

    int pendingReads_ = 0;
    QTemporaryDir dir_;
    EngineFields fields_;
    nlohmann::ordered_json document_;
};

TEST(EnginePaths, ThePlatformNamesBesideTheRunningExecutable) {
    const QString dir = QCoreApplication::applicationDirPath();
    EXPECT_EQ(enginePath(), dir + "/vamu-core");
    EXPECT_EQ(realityBridgePath(), dir + "/vamu-xray");
    EXPECT_EQ(awgBridgePath(), dir + "/vamu-awg");
}

TEST_F(EngineProcess, TheEngineGetsTheDocumentExactlyAndAnswersWithItsTotals) {
    const QString record = dir_.filePath("received.json");
    ScopedEnv env("VAMU_FAKE_CORE_RECORD", record.toUtf8());
    startStandIn();
    fields_.sessionClock.start();
    testing::run(waitForStandIn());
    EXPECT_GT(fields_.downloadTotal, 0);
    EXPECT_GT(fields_.uploadTotal, 0);

    QFile received(record);
    ASSERT_TRUE(received.open(QIODevice::ReadOnly));
    EXPECT_EQ(received.readAll().toStdString(), document_.dump());

    // Totals grow as the engine counts; the next read stores the new ones.
    const std::int64_t first = fields_.downloadTotal;
    testing::run(counters(fields_, controlApi()));
    EXPECT_GT(fields_.downloadTotal, first);
}

TEST_F(EngineProcess, AWrongSecretIsRefusedAndTheStartupTimesOut) {
    async::setClock(&fastClock());
    startStandIn();
    fields_.controlSecret = token();
    EXPECT_EQ(failureOf(waitForStandIn()), "TimeoutError: Engine startup timed out");
    ASSERT_TRUE(standInListens());
    EXPECT_EQ(failureOf(counters(fields_, controlApi())), "AccessDenied: access denied");
    EXPECT_TRUE(fields_.engine.get()->isRunning());
}

TEST_F(EngineProcess, AnEngineThatListensLateIsWaitedFor) {
    ScopedEnv env("VAMU_FAKE_CORE_LISTEN_DELAY_MS", "200");
    startStandIn();
    testing::run(waitForStandIn());
    EXPECT_GT(fields_.downloadTotal, 0);
}

TEST_F(EngineProcess, AnExitWithAnyCodeDuringTheWaitIsNeverATimeOut) {
    for (const QByteArray code : {"0", "1", "42"}) {
        ScopedEnv listen("VAMU_FAKE_CORE_LISTEN_DELAY_MS", "60000");
        ScopedEnv after("VAMU_FAKE_CORE_EXIT_AFTER_MS", "50");
        ScopedEnv exitCode("VAMU_FAKE_CORE_EXIT_CODE", code);
        startStandIn();
        EXPECT_EQ(failureOf(waitForStandIn()), "IoError: Engine exited during startup")
            << code.toStdString();
        EXPECT_EQ(testing::run([](ChildProcess* p) -> Task<int> {
                      co_return (co_await p->exited()).code;
                  }(fields_.engine.get())),
                  code.toInt());
    }
}

TEST_F(EngineProcess, ARefusedDocumentEndsTheStartupAsAnExit) {
    document_["outbounds"] = nlohmann::ordered_json::array();
    startStandIn();
    EXPECT_EQ(failureOf(waitForStandIn()), "IoError: Engine exited during startup");
}

TEST_F(EngineProcess, ABridgeThatExitsEndsTheWaitToo) {
    startStandIn();
    const QStringList arguments{"-c", "sleep 0.05; exit 7"};
    auto bridge = testing::run(ChildProcess::start("/bin/sh", arguments));
    fields_.controlSecret = "not-the-secret";  // the engine never answers, the bridge decides
    const ExitWatch exit = firstExit(*fields_.engine.get(), bridge.get());
    EXPECT_EQ(failureOf(waitForEngine(exit, reader())), "IoError: Engine exited during startup");
    EXPECT_EQ(testing::run(awaitExit(exit)).code, 7);
    EXPECT_TRUE(fields_.engine.get()->isRunning());
}

TEST_F(EngineProcess, TotalsAsDecimalTextFailTheRead) {
    ScopedEnv env("VAMU_FAKE_CORE_TOTALS", "text");
    async::setClock(&fastClock());
    startStandIn();
    // Such an engine is never ready: every read of the startup fails the same way.
    EXPECT_EQ(failureOf(waitForStandIn()), "TimeoutError: Engine startup timed out");
    ASSERT_TRUE(standInListens());
    EXPECT_EQ(failureOf(counters(fields_, controlApi())), "FormatError: ");
    EXPECT_EQ(fields_.downloadTotal, 0);
}

TEST_F(EngineProcess, StopMakesOneLastReadThenKillsAndForgetsTheEngine) {
    startStandIn();
    testing::run(waitForStandIn());
    const std::int64_t before = fields_.downloadTotal;
    const ExitWatch exit = firstExit(*fields_.engine.get());
    testing::run(stopEngine(fields_, controlApi(), false));
    EXPECT_FALSE(fields_.engine);
    EXPECT_GT(fields_.downloadTotal, before);
    EXPECT_TRUE(exit.isCompleted());
    EXPECT_TRUE(testing::run(awaitExit(exit)).crashed);
}

TEST_F(EngineProcess, AChattyEngineNeverBlocksAndStillGetsItsWholeDocument) {
    const QString received = dir_.filePath("received.json");
    const QString program = script(
        "head -c 8000000 /dev/zero\nhead -c 8000000 /dev/zero >&2\n"
        "cat > '" +
        received.toUtf8() + "'\n");
    document_["padding"] = std::string(3000000, 'x');  // more than any pipe holds
    auto engine = testing::run(startEngine(program, document_));
    EXPECT_EQ(testing::run(awaitExit(firstExit(*engine))).code, 0);
    QFile file(received);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), document_.dump());
}

TEST_F(EngineProcess, AnEngineWithoutStandardInputCannotBeFed) {
    const QStringList arguments{"-c", "exit 0"};
    auto engine = testing::run(ChildProcess::start("/bin/sh", arguments));
    testing::run(awaitExit(firstExit(*engine)));
    try {
        feedDocument(*engine, document_);
        ADD_FAILURE() << "fed a process without standard input";
    } catch (const StateError& e) {
        EXPECT_STREQ(e.what(), "stdio is not connected");
    }
}

TEST_F(EngineProcess, EveryAttemptGetsANewPortAndSecret) {
    const int port = reserveLoopbackPort();
    const std::string secret = token();
    EXPECT_NE(port, fields_.controlPort);
    EXPECT_NE(secret, fields_.controlSecret);
    EXPECT_EQ(secret.size(), 32u);
    EXPECT_GT(port, 0);
}

}  // namespace
}  // namespace vamu::tunnel
