#pragma once
// Runs a task to its end on the event loop, for tests. The loop keeps turning while the task
// waits; a task that has not ended after `limit` of real time fails the test instead of hanging.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <chrono>
#include <optional>
#include <type_traits>

#include "app/core/async/combinators.h"
#include "app/core/async/loop.h"
#include "app/core/async/task.h"

namespace vamu::testing {

// Turns the loop until `done()` or the limit; true when done.
template <typename Pred>
bool spinUntil(Pred done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limit.count()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

// Runs the event loop until no posted work is left, so a test asserts that nothing happened
// once everything that could have happened has run, not after a guessed time.
inline void runUntilIdle() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    async::drainPosted();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

template <typename T>
T run(async::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    bool finished = false;
    std::exception_ptr error;
    std::optional<async::ResultOf<T>> value;
    auto body = [&]() -> async::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
            } else {
                value.emplace(co_await std::move(task));
            }
        } catch (...) {
            error = std::current_exception();
        }
        finished = true;
    };
    async::spawn(body());
    if (!spinUntil([&] { return finished; }, limit)) {
        ADD_FAILURE() << "task did not finish in time";
        throw std::runtime_error("task did not finish in time");
    }
    if (error) {
        std::rethrow_exception(error);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*value);
    }
}

}  // namespace vamu::testing
