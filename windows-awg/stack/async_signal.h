// Wake-ups between lwIP callbacks and the coroutines that wait on them. Everything runs on
// one thread, so a waiter checks its condition, then waits; a notify that came earlier has
// already made the condition true.
#pragma once

#include <asio/awaitable.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

namespace vamu::awg {

class Signal {
public:
    explicit Signal(const asio::any_io_executor& executor) : timer_(executor) {}

    // False when the deadline passed without a notify.
    asio::awaitable<bool> waitUntil(asio::steady_timer::time_point deadline) {
        timer_.expires_at(deadline);
        asio::error_code ec;
        co_await timer_.async_wait(asio::redirect_error(asio::use_awaitable, ec));
        co_return ec == asio::error::operation_aborted;
    }
    asio::awaitable<void> wait() { co_await waitUntil(asio::steady_timer::time_point::max()); }
    void notify() { timer_.cancel(); }

private:
    asio::steady_timer timer_;
};

// Serialises writers on one stream, so that framed packets never interleave.
class AsyncMutex {
public:
    explicit AsyncMutex(const asio::any_io_executor& executor) : released_(executor) {}
    asio::awaitable<void> lock() {
        while (locked_) {
            co_await released_.wait();
        }
        locked_ = true;
    }
    void unlock() {
        locked_ = false;
        released_.notify();
    }

private:
    bool locked_ = false;
    Signal released_;
};

}  // namespace vamu::awg
