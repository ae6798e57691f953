#pragma once
// The event loop that every coroutine of the client resumes on.

#include <functional>

namespace vamu::async {

// Runs `fn` on the event loop after the events already queued, never from inside the caller.
// Resuming waiters this way keeps a completion from re-entering the code that caused it.
void post(std::function<void()> fn);

// Runs queued work until nothing is left that is due now (used by the manual clock).
void drainPosted();

}  // namespace vamu::async
