#include "app/features/windows/windows_tunnel/engine/engine_startup.h"

#include <memory>

#include "app/core/async/timer.h"
#include "app/core/errors/failure.h"

namespace vamu::tunnel {
namespace {

constexpr async::Millis kPause{150};
constexpr async::Millis kWindow{6500};
constexpr const char* kExited = "Engine exited during startup";

// What ends one step of a pass. Each step waits on a completer of its own; the exit reaches
// whichever step is current through one watcher for the whole wait, so no pass leaves a waiter
// behind on the exit.
enum class Event { Exited, Paused, Ready, NotReady };
using Step = async::Completer<Event>;

async::Task<void> relayExit(ExitWatch exit, std::shared_ptr<Step> current) {
    co_await exit.wait();
    current->complete(Event::Exited);
}

// A read that fails or throws before it starts counts the same: not ready yet. The reader is
// held by value: a read that loses to an exit runs on after waitForEngine is gone.
async::Task<void> readInto(CounterReader read, Step step) {
    bool ready = true;
    try {
        co_await read();
    } catch (...) {
        ready = false;
    }
    step.complete(ready ? Event::Ready : Event::NotReady);
}

}  // namespace

async::Task<void> waitForEngine(ExitWatch exit, CounterReader read, async::Clock& clock) {
    auto current = std::make_shared<Step>();
    async::spawn(relayExit(exit, current));
    async::Stopwatch stopwatch(clock);
    stopwatch.start();
    while (stopwatch.elapsed() < kWindow) {
        if (exit.isCompleted()) {
            throw IoError(kExited);
        }
        *current = Step();
        {
            const async::OneShotTimer pause(
                kPause, [step = *current]() mutable { step.complete(Event::Paused); }, clock);
            const Event paused = co_await current->wait();
            if (paused == Event::Exited) {
                throw IoError(kExited);
            }
        }
        *current = Step();
        async::spawn(readInto(read, *current));
        const Event outcome = co_await current->wait();
        if (outcome == Event::Exited) {
            throw IoError(kExited);
        }
        if (outcome == Event::Ready) {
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
