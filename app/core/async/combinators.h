#pragma once
// firstOf and withTimeout. A wait that loses a race is not stopped (a coroutine cannot be
// cut off in the middle); it runs to its end and its result or failure is dropped.

#include <exception>
#include <type_traits>
#include <utility>
#include <variant>

#include "app/core/async/completer.h"
#include "app/core/async/task.h"
#include "app/core/async/timer.h"
#include "app/core/errors/failure.h"

namespace vamu::async {

template <typename T>
using ResultOf = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

namespace detail {

template <std::size_t I, typename V, typename T>
Task<void> race(Task<T> task, Completer<V> winner) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            winner.complete(V(std::in_place_index<I>));
        } else {
            winner.complete(V(std::in_place_index<I>, co_await std::move(task)));
        }
    } catch (...) {
        winner.fail(std::current_exception());
    }
}

template <typename T>
Task<void> relay(Task<T> task, Completer<T> outcome) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            outcome.complete();
        } else {
            outcome.complete(co_await std::move(task));
        }
    } catch (...) {
        outcome.fail(std::current_exception());
    }
}

}  // namespace detail

// Runs all tasks at once and ends with the first to end: its index in the variant says which.
// When the first to end failed, firstOf fails the same way.
template <typename... Ts>
Task<std::variant<ResultOf<Ts>...>> firstOf(Task<Ts>... tasks) {
    using V = std::variant<ResultOf<Ts>...>;
    Completer<V> winner;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (spawn(detail::race<I, V>(std::move(tasks), winner)), ...);
    }(std::index_sequence_for<Ts...>{});
    co_return co_await winner.wait();
}

// Ends like `task`, or fails with TimeoutError when `limit` passes first.
template <typename T>
Task<T> withTimeout(Task<T> task, Millis limit, Clock& c = clock(),
                    const char* message = "timed out") {
    Completer<T> outcome;
    spawn(detail::relay(std::move(task), outcome));
    OneShotTimer timer(
        limit,
        [outcome, message]() mutable {
            outcome.fail(std::make_exception_ptr(TimeoutError(message)));
        },
        c);
    co_return co_await outcome.wait();
}

}  // namespace vamu::async
