#pragma once
// The client's source of time. Everything that waits or measures goes through a Clock so that
// tests can run minutes of timers in milliseconds: RealClock can scale every delay, and
// ManualClock only moves when a test advances it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace vamu::async {

using Millis = std::chrono::milliseconds;
using TimerId = std::uint64_t;

class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic time since an arbitrary start.
    virtual Millis now() const = 0;
    // Calls `fire` once, on the event loop, after `delay`. The id stays unique for the run.
    virtual TimerId startTimer(Millis delay, std::function<void()> fire) = 0;
    // Forgets a timer that has not fired; unknown ids are ignored.
    virtual void stopTimer(TimerId id) = 0;
};

// The clock every operation uses unless one is handed to it.
Clock& clock();
// Replaces the process clock (tests); nullptr restores the real one. The caller keeps ownership.
void setClock(Clock* clock);

// Event-loop timers. With a scale below 1 every delay shrinks by that factor while now()
// reports the unscaled, apparent time, so code under test sees the durations it asked for.
class RealClock final : public Clock {
public:
    explicit RealClock(double scale = 1.0);
    ~RealClock() override;
    Millis now() const override;
    TimerId startTimer(Millis delay, std::function<void()> fire) override;
    void stopTimer(TimerId id) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A clock that moves only in advance(). Timers fire in order of due time (and start order for
// equal times); after each one the work it posted runs before the next timer is considered.
class ManualClock final : public Clock {
public:
    Millis now() const override { return now_; }
    TimerId startTimer(Millis delay, std::function<void()> fire) override;
    void stopTimer(TimerId id) override;
    void advance(Millis by);
    std::size_t pendingTimers() const { return timers_.size(); }

private:
    Millis now_{0};
    TimerId next_ = 1;
    // Keyed by (due time, id) so iteration is firing order.
    std::map<std::pair<Millis, TimerId>, std::function<void()>> timers_;
};

// A stopwatch on a clock: start, stop, reset, elapsed.
class Stopwatch {
public:
    explicit Stopwatch(Clock& c = clock()) : clock_(&c) {}
    void start();
    void stop();
    void reset();
    bool isRunning() const { return running_; }
    Millis elapsed() const;

private:
    Clock* clock_;
    bool running_ = false;
    Millis startedAt_{0};
    Millis accumulated_{0};
};

}  // namespace vamu::async
