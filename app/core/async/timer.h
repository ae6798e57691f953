#pragma once
// Timers that can be cancelled, and sleepFor. Callbacks run on the event loop; a timer that is
// cancelled or destroyed never calls back afterwards.

#include <functional>

#include "app/core/async/clock.h"
#include "app/core/async/completer.h"
#include "app/core/async/task.h"

namespace vamu::async {

// Resumes after `delay` on the process clock (or `c`).
Task<void> sleepFor(Millis delay, Clock& c = clock());

// Fires once after a delay. Awaiting `fired()` gives true when it fired and false when it was
// cancelled (or destroyed) first.
class OneShotTimer {
public:
    OneShotTimer(Millis delay, std::function<void()> onFire = {}, Clock& c = clock());
    ~OneShotTimer();
    OneShotTimer(const OneShotTimer&) = delete;
    OneShotTimer& operator=(const OneShotTimer&) = delete;

    void cancel();
    bool isActive() const { return active_; }
    auto fired() const { return outcome_.wait(); }

private:
    Clock& clock_;
    TimerId id_ = 0;
    bool active_ = true;
    std::function<void()> onFire_;
    Completer<bool> outcome_;
};

// Calls back every period; ticks are numbered from 1.
class PeriodicTimer {
public:
    PeriodicTimer(Millis period, std::function<void(int tick)> onTick, Clock& c = clock());
    ~PeriodicTimer();
    PeriodicTimer(const PeriodicTimer&) = delete;
    PeriodicTimer& operator=(const PeriodicTimer&) = delete;

    void cancel();
    bool isActive() const { return active_; }
    int ticks() const { return ticks_; }

private:
    void arm();

    Clock& clock_;
    Millis period_;
    std::function<void(int)> onTick_;
    TimerId id_ = 0;
    bool active_ = true;
    int ticks_ = 0;
    Millis nextDue_;
};

}  // namespace vamu::async
