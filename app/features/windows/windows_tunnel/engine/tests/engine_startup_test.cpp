/*
 * Checks when and how waitForEngine ends: ready after a read that succeeds, a time out, or the
 * engine's exit. The fixture spawns the wait on a manual clock, and a small coroutine turns its
 * ending into text and a time. A test calls start first, then moves the clock or completes the
 * exit, and drains posted work after an exit it completes by hand, before it looks at the result.
 */
#include "app/features/windows/windows_tunnel/engine/engine_startup.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/core/async/completer.h"
#include "app/core/async/loop.h"
#include "app/core/async/timer.h"
#include "app/core/errors/failure.h"

namespace vamu::tunnel {
namespace {

using async::Task;

// A waitForEngine driven by a manual clock; `result` says how it ended.
class WaitForEngine : public ::testing::Test {
protected:
    void SetUp() override { async::setClock(&clock_); }
    // The spawned coroutine writes into this fixture, so it has to finish before the members are
    // destroyed. Advancing 10000 ms outlasts the 6600 ms that the longest wait here takes. Some
    // tests have completed the exit by then, so a second completion must be harmless.
    void TearDown() override {
        // Anything still waiting on the exit is let go before the clock goes.
        exit_.complete(ProcessExit{0, false});
        clock_.advance(async::Millis(10000));
        async::setClock(nullptr);
    }

    void start(CounterReader read) {
        // The lambda captures nothing on purpose: parameters are kept in the coroutine frame,
        // while captures would die with the closure when start returns.
        auto body = [](WaitForEngine* self, Task<void> wait) -> Task<void> {
            try {
                co_await std::move(wait);
                self->result_ = "ready";
            } catch (const Failure& e) {
                self->result_ = std::string(e.kind()) + ": " + e.what();
            }
            // Stands after the try block so that a ready engine and a Failure both leave their
            // time.
            self->endedAt_ = self->clock_.now();
        };
        async::spawn(body(this, waitForEngine(exit_, std::move(read), clock_)));
        async::drainPosted();
    }

    CounterReader failingReader() {
        return [this]() -> Task<void> { return failingRead(&reads_); };
    }
    static Task<void> failingRead(int* reads) {
        ++*reads;
        throw AccessDenied();
        // Makes this function a coroutine, so the error comes out of the awaited task and not out
        // of the call itself.
        co_return;
    }
    static Task<void> succeedingRead(int* reads) {
        ++*reads;
        co_return;
    }
    static Task<void> readThatNeverEnds(int* reads, async::Completer<> never) {
        ++*reads;
        co_await never.wait();
    }

    static Task<void> readThatFailsWithTheExit(async::ManualClock* clock, ExitWatch exit) {
        if (clock->now() < async::Millis(6450)) {
            throw AccessDenied();
        }
        co_await async::sleepFor(async::Millis(100), *clock);
        exit.complete(ProcessExit{3, false});
        throw AccessDenied();
    }

    async::ManualClock clock_;
    ExitWatch exit_;
    int reads_ = 0;
    std::optional<std::string> result_;
    // No clock time is negative, so -1 cannot be mistaken for a recorded end.
    async::Millis endedAt_{-1};
};

TEST_F(WaitForEngine, AnEngineThatAnswersAtOnceIsReadyAfterTheFirstPause) {
    start([this]() -> Task<void> { return succeedingRead(&reads_); });
    clock_.advance(async::Millis(149));
    EXPECT_FALSE(result_);
    EXPECT_EQ(reads_, 0);
    clock_.advance(async::Millis(1));
    EXPECT_EQ(result_, "ready");
    EXPECT_EQ(reads_, 1);
    EXPECT_EQ(endedAt_, async::Millis(150));
}

TEST_F(WaitForEngine, ReadsOncePerPassUntilTheWindowCloses) {
    start(failingReader());
    clock_.advance(async::Millis(6499));
    EXPECT_FALSE(result_);
    clock_.advance(async::Millis(500));
    EXPECT_EQ(result_, "TimeoutError: Engine startup timed out");
    // Passes begin at 0, 150, ..., 6450 ms: the limit is tested before each one.
    EXPECT_EQ(reads_, 44);
    // The 44th read fails at 44 * 150 = 6600 ms. The clock goes on to 6999 ms, yet the end is
    // recorded at the moment its timer was due.
    EXPECT_EQ(endedAt_, async::Millis(6600));
}

TEST_F(WaitForEngine, AnExitDuringThePauseEndsTheWaitAtOnce) {
    start(failingReader());
    clock_.advance(async::Millis(400));
    exit_.complete(ProcessExit{0, false});
    async::drainPosted();
    EXPECT_EQ(result_, "IoError: Engine exited during startup");
    // Reads came at 150 and 300 ms and the next was due at 450 ms, so ending at 400 ms shows that
    // the pause was cut short.
    EXPECT_EQ(endedAt_, async::Millis(400));
}

TEST_F(WaitForEngine, AnExitDuringAReadThatHangsEndsTheWait) {
    async::Completer<> never;
    start([this, never]() -> Task<void> { return readThatNeverEnds(&reads_, never); });
    clock_.advance(async::Millis(3000));
    // The read begun at 150 ms is still pending, and no second read starts beside it.
    EXPECT_EQ(reads_, 1);
    EXPECT_FALSE(result_);
    exit_.complete(ProcessExit{137, true});
    async::drainPosted();
    EXPECT_EQ(result_, "IoError: Engine exited during startup");
    never.complete();
}

TEST_F(WaitForEngine, AnExitThatArrivesAsTheLastReadFailsIsNeverATimeOut) {
    // The last pass begins at 6450 ms; its read fails at 6550 ms at the very moment the engine
    // exits, so the read's failure reaches the wait before the exit does.
    start([this]() -> Task<void> { return readThatFailsWithTheExit(&clock_, exit_); });
    clock_.advance(async::Millis(7000));
    EXPECT_EQ(result_, "IoError: Engine exited during startup");
    EXPECT_EQ(endedAt_, async::Millis(6550));
}

}  // namespace
}  // namespace vamu::tunnel
