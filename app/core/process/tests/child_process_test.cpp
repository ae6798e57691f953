/*
 * Runs ChildProcess against real programs such as /bin/sh and checks input, output, failed starts,
 * kill and exit. Most tests put their steps in a coroutine, let testing::run drive it to its end
 * and compare what it returned or threw. The last test needs a parent that it can kill, so it
 * launches this same test program with a filter that selects the disabled test. That copy hands
 * back its child's pid through a file whose path travels in an environment variable.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

#include "app/core/async/combinators.h"
#include "app/core/process/child_process.h"
#include "testing/run.h"

namespace vamu {
namespace {

using async::Task;

// The script and input are taken by value, so the coroutine frame owns them across its
// suspensions; output is a bare pointer and must outlive the task.
Task<ProcessExit> runShell(QString script, QByteArray input, QByteArray* output) {
    ChildProcess::Options options;
    options.output = ChildProcess::Output::Capture;
    // GCC 12 cannot keep an initializer list alive across co_await: name the list first.
    const QStringList arguments{"-c", script};
    auto child = co_await ChildProcess::start("/bin/sh", arguments, options);
    child->write(input);
    // A script that reads to the end of its input, such as one with cat, would never exit without
    // this, and the wait below would not end.
    child->closeInput();
    const ProcessExit ended = co_await child->exited();
    *output = child->output();
    co_return ended;
}

// cat ends when its input closes, then the shell leaves with 3: a nonzero code that is still an
// ordinary exit, not a crash.
TEST(ChildProcess, WritesStandardInputAndReportsTheExitCode) {
    QByteArray out;
    const ProcessExit exit = testing::run(runShell(QString("cat; exit 3"), QByteArray("hello"), &out));
    EXPECT_EQ(exit.code, 3);
    EXPECT_FALSE(exit.crashed);
    EXPECT_EQ(out, "hello");
}

TEST(ChildProcess, AChattyChildNeverBlocksOnAFullPipe) {
    // Several megabytes on both streams; a child whose output is not drained would hang here.
    QByteArray out;
    auto task = []() -> Task<ProcessExit> {
        // A Linux pipe holds 64 KiB by default, so 8000000 bytes fill it more than a hundred times
        // over.
        const QStringList arguments{"-c",
                                    "head -c 8000000 /dev/zero; head -c 8000000 /dev/zero >&2"};
        auto child = co_await ChildProcess::start("/bin/sh", arguments);
        co_return co_await child->exited();
    };
    EXPECT_EQ(testing::run(task()).code, 0);
}

TEST(ChildProcess, AMissingProgramFailsToStartWithAnIoError) {
    auto task = []() -> Task<void> {
        const QStringList arguments{"run"};
        co_await ChildProcess::start("/nonexistent/vamu-core", arguments);
    };
    // start() throws inside the coroutine; the test relies on testing::run passing the exception
    // on to its caller.
    EXPECT_THROW(testing::run(task()), IoError);
}

TEST(ChildProcess, WritingAfterTheInputClosedIsAnIoError) {
    auto task = []() -> Task<std::string> {
        const QStringList arguments{"-c", "cat >/dev/null"};
        auto child = co_await ChildProcess::start("/bin/sh", arguments);
        child->closeInput();
        try {
            // It does not matter whether cat has already ended: write() throws the same error for
            // a closed input and for a finished child.
            child->write("late");
        } catch (const IoError& e) {
            co_return e.what();
        }
        co_return "no error";
    };
    EXPECT_EQ(testing::run(task()), "stdio is not connected");
}

TEST(ChildProcess, KillEndsTheChildAndTwoExitsCanBeRaced) {
    auto task = []() -> Task<std::size_t> {
        const QStringList arguments{"-c", "sleep 30"};
        auto tun = co_await ChildProcess::start("/bin/sh", arguments);
        auto bridge = co_await ChildProcess::start("/bin/sh", arguments);
        bridge->kill();
        // The references stay valid while the watchers wait, because both children live in the
        // frame of the outer coroutine.
        auto watch = [](ChildProcess& p) -> Task<ProcessExit> { co_return co_await p.exited(); };
        auto first = co_await async::firstOf(watch(*tun), watch(*bridge));
        tun->kill();
        // Awaits the exit that lost the race a second time, so a lost race must leave it usable.
        co_await tun->exited();
        co_return first.index();
    };
    // Index 1 is the second watcher, bridge, the only child killed before the race; tun would
    // sleep on for 30 seconds.
    EXPECT_EQ(testing::run(task()), 1u);
}

// Run only by the test below, in a separate copy of this test program: start a long-lived
// child, write its pid, then wait to be killed.
TEST(ChildProcessParent, DISABLED_StartsAChildAndWaits) {
    const QByteArray pidFile = qgetenv("VAMU_TEST_PARENT_PIDFILE");
    auto task = [&]() -> Task<void> {
        const QStringList arguments{"30"};
        // sleep is started directly, not through a shell, so the pid written below is that of the
        // long-lived process itself.
        auto child = co_await ChildProcess::start("/bin/sleep", arguments);
        QFile f(QString::fromLocal8Bit(pidFile));
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray::number(child->processId()));
        f.close();
        co_await child->exited();
    };
    testing::run(task(), std::chrono::seconds(30));
}

bool processGone(pid_t pid) {
    QFile stat(QString("/proc/%1/stat").arg(pid));
    // The entry under /proc disappears once the process has been reaped.
    if (!stat.open(QIODevice::ReadOnly)) {
        return true;
    }
    // A zombie has already died; only its parent has not reaped it yet.
    const QByteArray line = stat.readAll();
    // The program name stands in parentheses and may itself contain some, so the last one is
    // sought; the state letter follows two characters on. In "123 (sleep) Z" the parenthesis is at
    // 10 and the Z at 12.
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && line.size() > close + 2 && line[close + 2] == 'Z';
}

TEST(ChildProcess, ChildrenDieWithTheirParent) {
    QTemporaryDir dir;
    const QString pidFile = dir.filePath("pid");
    QProcess parent;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VAMU_TEST_PARENT_PIDFILE", pidFile);
    parent.setProcessEnvironment(env);
    parent.start(QCoreApplication::applicationFilePath(),
                 {"--gtest_also_run_disabled_tests",
                  "--gtest_filter=ChildProcessParent.DISABLED_StartsAChildAndWaits"});
    ASSERT_TRUE(parent.waitForStarted());
    // Waits for content and not for the file alone, which exists empty from open() until the pid
    // is written.
    ASSERT_TRUE(testing::spinUntil([&] { return QFile(pidFile).size() > 0; }));
    QFile f(pidFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const pid_t grandchild = f.readAll().toInt();
    ASSERT_GT(grandchild, 0);
    // Without this, a child that had died early would let the final check pass for the wrong
    // reason.
    ASSERT_FALSE(processGone(grandchild));

    ::kill(static_cast<pid_t>(parent.processId()), SIGKILL);
    parent.waitForFinished();
    // SIGKILL lets no destructor run in the parent, so the child has to end through its death
    // signal, well before its 30 seconds of sleep are over.
    EXPECT_TRUE(testing::spinUntil([&] { return processGone(grandchild); },
                                   std::chrono::seconds(5)))
        << "the child outlived its killed parent";
}

}  // namespace
}  // namespace vamu
