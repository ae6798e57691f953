/*
 * Supplies time from the Qt event loop or from a counter that moves only in advance(). Callers get
 * the current source from clock(), start timers on it and stop them by id. Both sources drop a
 * timer's entry before calling it back, so stopping an id that has fired does nothing.
 */
#include "app/core/async/clock.h"

#include <QElapsedTimer>
#include <QTimer>
#include <cmath>
#include <unordered_map>

#include "app/core/async/loop.h"

namespace vamu::async {

namespace {
Clock* overrideClock = nullptr;
}

Clock& clock() {
    if (overrideClock) {
        return *overrideClock;
    }
    static RealClock real;
    return real;
}

void setClock(Clock* c) { overrideClock = c; }

struct RealClock::Impl {
    double scale;
    QElapsedTimer elapsed;
    TimerId next = 1;
    std::unordered_map<TimerId, QTimer*> timers;
};

RealClock::RealClock(double scale) : impl_(std::make_unique<Impl>()) {
    impl_->scale = scale;
    impl_->elapsed.start();
}

RealClock::~RealClock() {
    // Pending timers hold callbacks that capture this, so they are deleted before impl_ goes.
    for (auto& [id, timer] : impl_->timers) {
        delete timer;
    }
}

Millis RealClock::now() const {
    // Dividing undoes the scaling: at scale 0.01, 20 ms of real time reads as 2000 ms.
    return Millis(static_cast<std::int64_t>(
        std::llround(static_cast<double>(impl_->elapsed.elapsed()) / impl_->scale)));
}

TimerId RealClock::startTimer(Millis delay, std::function<void()> fire) {
    const TimerId id = impl_->next++;
    auto* timer = new QTimer;
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, [this, id, fire = std::move(fire)] {
        auto it = impl_->timers.find(id);
        if (it == impl_->timers.end()) {
            return;
        }
        // The timer object must not be deleted inside its own signal.
        it->second->deleteLater();
        impl_->timers.erase(it);
        fire();
    });
    // Rounding up keeps short waits from collapsing to zero: 50 ms at scale 0.01 is 0.5, so 1 ms.
    // Negative delays become 0.
    const auto scaled = static_cast<int>(
        std::max<double>(0.0, std::ceil(static_cast<double>(delay.count()) * impl_->scale)));
    timer->start(scaled);
    impl_->timers.emplace(id, timer);
    return id;
}

void RealClock::stopTimer(TimerId id) {
    auto it = impl_->timers.find(id);
    if (it == impl_->timers.end()) {
        return;
    }
    it->second->stop();
    it->second->deleteLater();
    impl_->timers.erase(it);
}

TimerId ManualClock::startTimer(Millis delay, std::function<void()> fire) {
    const TimerId id = next_++;
    timers_.emplace(std::make_pair(now_ + std::max(delay, Millis(0)), id), std::move(fire));
    return id;
}

void ManualClock::stopTimer(TimerId id) {
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (it->first.second == id) {
            timers_.erase(it);
            return;
        }
    }
}

void ManualClock::advance(Millis by) {
    const Millis target = now_ + by;
    // Work already posted may start timers that fall due within this step, so it runs first.
    drainPosted();
    while (!timers_.empty() && timers_.begin()->first.first <= target) {
        // Extracting keeps the callback alive but off the map, so it may start or stop timers, and
        // now_ reads its own due time while it runs.
        auto node = timers_.extract(timers_.begin());
        now_ = node.key().first;
        node.mapped()();
        drainPosted();
    }
    now_ = target;
}

void Stopwatch::start() {
    if (!running_) {
        running_ = true;
        startedAt_ = clock_->now();
    }
}

void Stopwatch::stop() {
    if (running_) {
        accumulated_ += clock_->now() - startedAt_;
        running_ = false;
    }
}

// A running stopwatch keeps running and counts again from zero.
void Stopwatch::reset() {
    accumulated_ = Millis(0);
    startedAt_ = clock_->now();
}

Millis Stopwatch::elapsed() const {
    return running_ ? accumulated_ + (clock_->now() - startedAt_) : accumulated_;
}

}  // namespace vamu::async
