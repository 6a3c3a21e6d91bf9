/*
 * Runs callbacks once or repeatedly from Qt timers on an event loop. Both public starters go
 * through add, which files a timer in the table under a fresh handle; cancel takes it out again, a
 * one-shot takes itself out as it fires, and the destructor deletes whatever is left.
 */
#include "app/TimerScheduler.h"

#include <QTimer>

#include <algorithm>
#include <cmath>

namespace kestrova {

TimerScheduler::~TimerScheduler() {
    for (auto& [handle, timer] : timers_) delete timer;
}

Scheduler::Handle TimerScheduler::after(double seconds, std::function<void()> fn) {
    return add(seconds, false, std::move(fn));
}

Scheduler::Handle TimerScheduler::every(double seconds, std::function<void()> fn) {
    return add(seconds, true, std::move(fn));
}

Scheduler::Handle TimerScheduler::add(double seconds, bool repeat, std::function<void()> fn) {
    const Handle handle = next_++;
    auto* timer = new QTimer(&owner_);
    timer->setTimerType(Qt::CoarseTimer);
    timer->setSingleShot(!repeat);
    // Infinite or NaN seconds count as 0, and the cap of 2e9 ms still fits an int; 0.25 gives 250.
    const double ms = std::isfinite(seconds) ? std::clamp(seconds * 1000, 0.0, 2e9) : 0.0;
    timer->setInterval(static_cast<int>(std::lround(ms)));
    QObject::connect(timer, &QTimer::timeout, timer, [this, handle, repeat, fn = std::move(fn)] {
        if (!repeat) {
            // Gone from the table before it runs, so cancelling it from
            // inside is harmless.
            const auto it = timers_.find(handle);
            if (it != timers_.end()) {
                it->second->deleteLater();
                timers_.erase(it);
            }
        }
        fn();
    });
    timers_[handle] = timer;
    timer->start();
    return handle;
}

void TimerScheduler::cancel(Handle handle) {
    const auto it = timers_.find(handle);
    if (it == timers_.end()) return;
    it->second->stop();
    // A repeating callback may cancel its own timer, so the deletion waits until that callback has
    // returned.
    it->second->deleteLater();
    timers_.erase(it);
}

}  // namespace kestrova
