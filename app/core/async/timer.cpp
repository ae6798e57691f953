#include "app/core/async/timer.h"

#include <memory>

namespace vamu::async {

Task<void> sleepFor(Millis delay, Clock& c) {
    Completer<void> done;
    c.startTimer(delay, [done]() mutable { done.complete(); });
    co_await done.wait();
}

OneShotTimer::OneShotTimer(Millis delay, std::function<void()> onFire, Clock& c)
    : clock_(c), onFire_(std::move(onFire)) {
    id_ = clock_.startTimer(delay, [this] {
        active_ = false;
        outcome_.complete(true);
        if (onFire_) {
            // The callback may destroy this timer, so nothing of it is used afterwards.
            auto callback = std::move(onFire_);
            callback();
        }
    });
}

OneShotTimer::~OneShotTimer() { cancel(); }

void OneShotTimer::cancel() {
    if (!active_) {
        return;
    }
    active_ = false;
    clock_.stopTimer(id_);
    outcome_.complete(false);
}

PeriodicTimer::PeriodicTimer(Millis period, std::function<void(int)> onTick, Clock& c)
    : clock_(c), period_(period), onTick_(std::move(onTick)), nextDue_(c.now() + period) {
    arm();
}

PeriodicTimer::~PeriodicTimer() { cancel(); }

void PeriodicTimer::arm() {
    // Due times advance by whole periods so a slow tick does not make the timer drift.
    const Millis delay = std::max(Millis(0), nextDue_ - clock_.now());
    id_ = clock_.startTimer(delay, [this] {
        nextDue_ += period_;
        // Ticks missed while the loop was held up are skipped, not queued.
        if (nextDue_ <= clock_.now()) {
            nextDue_ = clock_.now() + period_;
        }
        arm();
        const int tick = ++ticks_;
        // A copy, because the callback may cancel or destroy the timer.
        auto callback = onTick_;
        callback(tick);
    });
}

void PeriodicTimer::cancel() {
    if (!active_) {
        return;
    }
    active_ = false;
    clock_.stopTimer(id_);
}

}  // namespace vamu::async
