#pragma once
// Completer<T>: a value that arrives once and that any number of coroutines can await, before
// or after it arrives. Waiters are resumed through the event loop, never from inside complete().

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/core/async/loop.h"

namespace vamu::async {

namespace detail {
template <typename T>
struct Outcome {
    std::optional<T> value;
    T get() const { return *value; }
    template <typename U>
    void set(U&& v) {
        value.emplace(std::forward<U>(v));
    }
};
template <>
struct Outcome<void> {
    void get() const {}
    void set() {}
};
}  // namespace detail

template <typename T = void>
class Completer {
    struct State {
        bool done = false;
        detail::Outcome<T> outcome;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;

        void finish() {
            done = true;
            for (auto h : std::exchange(waiters, {})) {
                post([h] { h.resume(); });
            }
        }
    };

public:
    Completer() : state_(std::make_shared<State>()) {}

    bool isCompleted() const noexcept { return state_->done; }

    // The first completion wins; later ones are ignored.
    template <typename... U>
    void complete(U&&... v) {
        if (state_->done) {
            return;
        }
        state_->outcome.set(std::forward<U>(v)...);
        state_->finish();
    }
    void fail(std::exception_ptr error) {
        if (state_->done) {
            return;
        }
        state_->error = error;
        state_->finish();
    }

    // An awaitable for the outcome. It keeps the shared state alive, so the completer itself
    // may go away while someone waits.
    auto wait() const {
        struct Awaiter {
            std::shared_ptr<State> state;
            bool await_ready() const noexcept { return state->done; }
            void await_suspend(std::coroutine_handle<> h) { state->waiters.push_back(h); }
            T await_resume() const {
                if (state->error) {
                    std::rethrow_exception(state->error);
                }
                return state->outcome.get();
            }
        };
        return Awaiter{state_};
    }

private:
    std::shared_ptr<State> state_;
};

}  // namespace vamu::async
