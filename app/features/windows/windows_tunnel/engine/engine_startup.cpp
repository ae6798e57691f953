#include "app/features/windows/windows_tunnel/engine/engine_startup.h"

#include "app/core/async/combinators.h"
#include "app/core/async/timer.h"
#include "app/core/errors/failure.h"

namespace vamu::tunnel {
namespace {

constexpr async::Millis kPause{150};
constexpr async::Millis kWindow{6500};
constexpr const char* kExited = "Engine exited during startup";

// A read that fails or throws before it starts counts the same: not ready yet. The reader is
// held by value: a read that loses the race to an exit runs on after waitForEngine is gone.
async::Task<bool> readOnce(CounterReader read) {
    try {
        co_await read();
        co_return true;
    } catch (...) {
        co_return false;
    }
}

}  // namespace

async::Task<void> waitForEngine(ExitWatch exit, CounterReader read, async::Clock& clock) {
    async::Stopwatch stopwatch(clock);
    stopwatch.start();
    while (stopwatch.elapsed() < kWindow) {
        const auto paused =
            co_await async::firstOf(awaitExit(exit), async::sleepFor(kPause, clock));
        if (paused.index() == 0) {
            throw IoError(kExited);
        }
        const auto outcome = co_await async::firstOf(awaitExit(exit), readOnce(read));
        if (outcome.index() == 0) {
            throw IoError(kExited);
        }
        if (std::get<1>(outcome)) {
            co_return;
        }
    }
    // An exit that came with the last failed read still counts as the exit.
    if (exit.isCompleted()) {
        throw IoError(kExited);
    }
    throw TimeoutError("Engine startup timed out");
}

}  // namespace vamu::tunnel
