/*
 * Exercises tasks, completers, timers and races, mostly by spawning a coroutine and then moving a
 * manual clock by exact amounts. spawn() runs the coroutine up to its first real suspension;
 * advance() fires due timers and drains the resumptions they post, so results can be checked as
 * soon as it returns. Waits that end without the clock moving need drainPosted() instead. The last
 * test uses a scaled real clock and a running event loop.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "app/core/async/combinators.h"
#include "app/core/async/completer.h"
#include "app/core/async/task.h"
#include "app/core/async/timer.h"
#include "testing/run.h"

namespace vamu::async {
namespace {

using namespace std::chrono_literals;

// Every test runs on a manual clock unless it says otherwise.
class AsyncTest : public ::testing::Test {
protected:
    // Sleeps and timers take clock() as a default argument, evaluated at each call, so the manual
    // clock must be installed before a test body starts one.
    void SetUp() override { setClock(&clock_); }
    void TearDown() override {
        // The clock dies with the fixture and a handler may capture a test's locals, so neither
        // may stay installed after the test.
        setClock(nullptr);
        setUnhandledFailureHandler({});
    }
    ManualClock clock_;
};

Task<int> value(int v) { co_return v; }

Task<int> sum(std::vector<std::string>& trace) {
    trace.push_back("sum:start");
    const int a = co_await value(2);
    trace.push_back("sum:a");
    co_await sleepFor(10ms);
    trace.push_back("sum:slept");
    const int b = co_await value(3);
    co_return a + b;
}

TEST_F(AsyncTest, StepsRunInOrderAndTheTaskIsLazy) {
    std::vector<std::string> trace;
    int result = 0;
    // The lambda needs a name: its coroutine reads captures through the closure object, which must
    // outlive the suspended frame. The same holds for the other capturing lambdas below.
    auto outer = [&]() -> Task<void> {
        auto t = sum(trace);
        trace.push_back("created");
        result = co_await std::move(t);
        trace.push_back("done");
    };
    spawn(outer());
    // Calling sum() ran none of its body, so "created" comes first. value(2) ends without
    // suspending, so spawn() returns only once the 10 ms sleep is reached.
    EXPECT_EQ(trace, (std::vector<std::string>{"created", "sum:start", "sum:a"}));
    clock_.advance(9ms);
    EXPECT_EQ(trace.size(), 3u);
    clock_.advance(1ms);
    EXPECT_EQ(trace, (std::vector<std::string>{"created", "sum:start", "sum:a", "sum:slept",
                                                "done"}));
    EXPECT_EQ(result, 5);
}

struct Boom : std::runtime_error {
    Boom() : std::runtime_error("boom") {}
};

Task<int> failsAfterSleep() {
    co_await sleepFor(5ms);
    throw Boom();
}

// The exception leaves the co_await before the addition, is stored in this task's promise and is
// rethrown in its awaiter.
Task<int> passesThrough() { co_return co_await failsAfterSleep() + 1; }

TEST_F(AsyncTest, ExceptionsTravelThroughAwaits) {
    bool caught = false;
    auto outer = [&]() -> Task<void> {
        try {
            co_await passesThrough();
        } catch (const Boom&) {
            caught = true;
        }
    };
    spawn(outer());
    clock_.advance(5ms);
    EXPECT_TRUE(caught);
}

TEST_F(AsyncTest, AFailingDetachedTaskReachesTheHandler) {
    std::string seen;
    setUnhandledFailureHandler([&](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& ex) {
            seen = ex.what();
        }
    });
    spawn(failsAfterSleep());
    // The task is still asleep when spawn() returns; it throws at 5 ms, and its final suspend
    // passes the stored exception to the handler.
    EXPECT_EQ(seen, "");
    clock_.advance(5ms);
    EXPECT_EQ(seen, "boom");
}

TEST_F(AsyncTest, ATimerCancelledWhileAwaitedResumesItsWaiterWithFalse) {
    auto timer = std::make_unique<OneShotTimer>(100ms, [] { ADD_FAILURE() << "must not fire"; });
    std::optional<bool> fired;
    auto waiter = [&]() -> Task<void> { fired = co_await timer->fired(); };
    spawn(waiter());
    clock_.advance(50ms);
    EXPECT_FALSE(fired.has_value());
    timer->cancel();
    EXPECT_FALSE(fired.has_value()) << "waiters resume from the loop, not inside cancel()";
    drainPosted();
    EXPECT_EQ(fired, false);
    // This moves on to 150 ms, past the original due time, so a callback left on the clock would
    // record a failure.
    clock_.advance(100ms);
    EXPECT_EQ(clock_.pendingTimers(), 0u);
}

TEST_F(AsyncTest, ATimerDestroyedWhileAwaitedAlsoReleasesItsWaiter) {
    auto timer = std::make_unique<OneShotTimer>(100ms);
    std::optional<bool> fired;
    auto waiter = [&]() -> Task<void> { fired = co_await timer->fired(); };
    spawn(waiter());
    // The destructor cancels the timer. The suspended awaiter shares ownership of the outcome, so
    // it can still read false after the timer is gone.
    timer.reset();
    drainPosted();
    EXPECT_EQ(fired, false);
}

TEST_F(AsyncTest, OneShotTimerFiresOnceAndItsWaiterSeesTrue) {
    int calls = 0;
    OneShotTimer timer(20ms, [&] { ++calls; });
    std::optional<bool> fired;
    auto waiter = [&]() -> Task<void> { fired = co_await timer.fired(); };
    spawn(waiter());
    // Firing at 20 ms only posts the waiter's resumption; the drain inside advance() runs it
    // before the checks.
    clock_.advance(100ms);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(fired, true);
    EXPECT_FALSE(timer.isActive());
}

TEST_F(AsyncTest, PeriodicTimerNumbersTicksAndStopsWhenCancelledFromItsOwnTick) {
    std::vector<int> ticks;
    std::unique_ptr<PeriodicTimer> timer;
    timer = std::make_unique<PeriodicTimer>(6000ms, [&](int tick) {
        ticks.push_back(tick);
        if (tick == 3) {
            // The timer arms the next tick before calling back, so at 18000 ms the one for 24000
            // ms is already pending and cancel() has to remove it.
            timer->cancel();
        }
    });
    // Ten periods fit in this step, so without the cancel there would be ten ticks.
    clock_.advance(60000ms);
    EXPECT_EQ(ticks, (std::vector<int>{1, 2, 3}));
}

TEST_F(AsyncTest, WithTimeoutFailsWhenTheLimitPassesFirst) {
    Completer<int> never;
    auto slow = [&]() -> Task<int> { co_return co_await never.wait(); };
    std::string outcome;
    auto outer = [&]() -> Task<void> {
        try {
            co_await withTimeout(slow(), 4000ms);
            outcome = "value";
        } catch (const TimeoutError&) {
            outcome = "timeout";
        }
    };
    spawn(outer());
    // One millisecond short of the limit, to pin down the exact moment of the timeout.
    clock_.advance(3999ms);
    EXPECT_EQ(outcome, "");
    clock_.advance(1ms);
    EXPECT_EQ(outcome, "timeout");
    // The loser goes on and ends without anybody waiting; nothing breaks.
    never.complete(1);
    drainPosted();
}

TEST_F(AsyncTest, WithTimeoutPassesTheValueAndLeavesNoTimerBehind) {
    auto quick = []() -> Task<int> {
        co_await sleepFor(10ms);
        co_return 7;
    };
    std::optional<int> got;
    auto outer = [&]() -> Task<void> { got = co_await withTimeout(quick(), 4000ms); };
    spawn(outer());
    clock_.advance(10ms);
    EXPECT_EQ(got, 7);
    // The limit's timer is a local of withTimeout(), so its destructor stops it when the value is
    // returned, long before 4000 ms.
    EXPECT_EQ(clock_.pendingTimers(), 0u);
}

TEST_F(AsyncTest, FirstOfTellsWhichWaitEndedFirst) {
    auto after = [](Millis d, int v) -> Task<int> {
        co_await sleepFor(d);
        co_return v;
    };
    auto quiet = [](Millis d) -> Task<void> { co_await sleepFor(d); };
    std::optional<std::variant<int, std::monostate>> won;
    auto outer = [&]() -> Task<void> { won = co_await firstOf(after(30ms, 1), quiet(20ms)); };
    spawn(outer());
    // 25 ms lies between the two waits: the void one ended at 20 ms and the int one is due at 30
    // ms. A void wait shows up as std::monostate, so index 1 names the winner.
    clock_.advance(25ms);
    ASSERT_TRUE(won.has_value());
    EXPECT_EQ(won->index(), 1u);
    clock_.advance(10ms);  // the loser ends later without effect
}

TEST_F(AsyncTest, FirstOfFailsLikeTheFirstToEnd) {
    auto failing = []() -> Task<int> {
        co_await sleepFor(1ms);
        throw Boom();
    };
    auto slow = []() -> Task<int> {
        co_await sleepFor(50ms);
        co_return 2;
    };
    bool caught = false;
    auto outer = [&]() -> Task<void> {
        try {
            co_await firstOf(failing(), slow());
        } catch (const Boom&) {
            caught = true;
        }
    };
    spawn(outer());
    // Going past 50 ms also lets the slower task finish, and its value is dropped because the
    // failure at 1 ms already settled the race.
    clock_.advance(60ms);
    EXPECT_TRUE(caught);
}

TEST_F(AsyncTest, ADetachedTaskOutlivesTheScopeThatStartedIt) {
    auto shared = std::make_shared<int>(0);
    {
        // This lambda captures nothing and takes its pointer by value into the coroutine frame, so
        // the closure may die with the scope while the task sleeps.
        auto worker = [](std::shared_ptr<int> out) -> Task<void> {
            co_await sleepFor(100ms);
            *out = 42;
        };
        spawn(worker(shared));
    }
    EXPECT_EQ(*shared, 0);
    EXPECT_EQ(shared.use_count(), 2) << "the task's frame keeps its argument";
    clock_.advance(100ms);
    EXPECT_EQ(*shared, 42);
    EXPECT_EQ(shared.use_count(), 1) << "the frame was freed when the task ended";
}

TEST_F(AsyncTest, ACompleterCanBeAwaitedBeforeAndAfterItCompletes) {
    Completer<std::string> c;
    std::vector<std::string> seen;
    auto waiter = [&]() -> Task<void> { seen.push_back(co_await c.wait()); };
    spawn(waiter());
    c.complete("first");
    c.complete("ignored");
    drainPosted();
    // The completer is already done, so this waiter does not suspend and its entry is there
    // without another drain.
    spawn(waiter());
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "first"}));
}

// Waits never hold the loop: while a task sleeps on the real clock, other events keep flowing.
TEST(AsyncRealClock, ASleepingTaskDoesNotBlockTheLoop) {
    RealClock scaled(0.01);  // 2 s of apparent time in about 20 ms
    setClock(&scaled);
    // A zero timer is due before the wake-up however late the loop gets to run, so a loop that
    // turns while the task sleeps fires it at least once before the task ends.
    bool awake = false;
    int eventsWhileAsleep = 0;
    QTimer other;
    // Only timeouts before the task wakes are counted, as later ones would prove nothing about the
    // sleep.
    QObject::connect(&other, &QTimer::timeout, [&] { eventsWhileAsleep += awake ? 0 : 1; });
    other.start(0);
    QElapsedTimer wall;
    wall.start();
    auto task = [](bool& awake) -> Task<Millis> {
        const Millis before = clock().now();
        co_await sleepFor(2000ms);
        awake = true;
        co_return clock().now() - before;
    };
    const Millis apparent = testing::run(task(awake));
    // The scaled clock is a local, so the override is cleared before it goes out of scope.
    setClock(nullptr);
    EXPECT_GE(apparent.count(), 2000);
    // The bound leaves room for a slow machine yet stays below the 2000 ms an unscaled sleep would
    // take.
    EXPECT_LT(wall.elapsed(), 1500) << "the delay was scaled";
    EXPECT_GE(eventsWhileAsleep, 1) << "the loop kept running while the task waited";
}

}  // namespace
}  // namespace vamu::async
