// A deadline on a stream: when it passes, the stream is closed, which fails whatever read or
// write is pending on it. Re-arming moves the deadline; disarming clears it.
#pragma once

#include <asio/steady_timer.hpp>
#include <functional>
#include <memory>

namespace vamu::awg {

class Watchdog {
public:
    explicit Watchdog(const asio::any_io_executor& executor)
        : state_(std::make_shared<State>(executor)) {}
    ~Watchdog() { disarm(); }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    void arm(asio::steady_timer::duration after, std::function<void()> onExpiry) {
        const unsigned generation = ++state_->generation;
        state_->timer.expires_after(after);
        state_->timer.async_wait([state = state_, generation,
                                  onExpiry = std::move(onExpiry)](const asio::error_code& ec) {
            if (!ec && state->generation == generation) {
                onExpiry();
            }
        });
    }
    void disarm() {
        ++state_->generation;
        state_->timer.cancel();
    }

private:
    struct State {
        explicit State(const asio::any_io_executor& e) : timer(e) {}
        asio::steady_timer timer;
        unsigned generation = 0;
    };
    std::shared_ptr<State> state_;
};

}  // namespace vamu::awg
