#pragma once
// Waiting for a freshly started engine until its control API answers.

#include <functional>

#include "app/core/async/clock.h"
#include "app/core/async/task.h"
#include "app/features/windows/windows_tunnel/engine/engine_process.h"

namespace vamu::tunnel {

// One read of the engine's control API; it fails while the engine is not ready.
using CounterReader = std::function<async::Task<void>()>;

// Pauses 150 ms, then reads once, and again, for as long as 6500 ms have not passed; done at
// the first read that succeeds. Fails with IoError "Engine exited during startup" as soon as
// `exit` completes (never with a time-out once it has), else with TimeoutError "Engine startup
// timed out". The last pass may begin just before the limit and run on past it.
async::Task<void> waitForEngine(ExitWatch exit, CounterReader read,
                                async::Clock& clock = async::clock());

}  // namespace vamu::tunnel
