// The host program run for real, as a user would start it.

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "testing/run.h"

namespace vamu::host {
namespace {

// Each test gets its own runtime folder and environment, so an instance claimed in one test is not
// seen by the next.
class HostProcess : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(runtime_.isValid());
        env_ = QProcessEnvironment::systemEnvironment();
        // A private runtime folder keeps these instances apart from any other host on the machine.
        env_.insert("XDG_RUNTIME_DIR", runtime_.path());
        env_.insert("QT_QPA_PLATFORM", "offscreen");
    }

    std::unique_ptr<QProcess> start(QStringList arguments) {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env_);
        // The host's error output goes straight to the test's own, where it helps to explain a
        // failure.
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(VAMU_HOST_EXE, arguments);
        // EXPECT is used because a fatal assertion needs a function that returns void.
        EXPECT_TRUE(p->waitForStarted());
        return p;
    }

    static int exitCodeOf(QProcess& p) {
        EXPECT_TRUE(p.waitForFinished(20000)) << "the host did not end";
        // The exit code means something only after a normal exit, so a crash is reported
        // separately.
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        return p.exitCode();
    }

    QTemporaryDir runtime_;
    QProcessEnvironment env_;
};

TEST_F(HostProcess, SmokeModeChecksTheHostAndExitsWithZero) {
    auto smoke = start({"--vamu-preview-smoke"});
    EXPECT_EQ(exitCodeOf(*smoke), 0);
}

TEST_F(HostProcess, ASecondStartHandsOverToTheFirstAndASmokeRunMayRunBeside) {
    auto first = start({});
    const QString socket = runtime_.filePath("vamunet-instance");
    // The socket file shows that the claim is made. Without this wait the second start could win
    // it and keep running.
    ASSERT_TRUE(vamu::testing::spinUntil([&] { return QFile::exists(socket); }))
        << "the first instance never claimed the session";

    auto second = start({"--startup"});
    EXPECT_EQ(exitCodeOf(*second), 0);
    // A smoke run makes no claim, so the running instance does not turn it away.
    auto smoke = start({"--vamu-preview-smoke"});
    EXPECT_EQ(exitCodeOf(*smoke), 0);

    EXPECT_EQ(first->state(), QProcess::Running) << "the first instance must keep running";
    // The first instance would stay in its loop. Waiting after the kill makes sure it is gone
    // before its runtime folder is deleted.
    first->kill();
    first->waitForFinished();
}

}  // namespace
}  // namespace vamu::host
