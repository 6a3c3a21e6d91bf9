/*
 * Keeps the design layer's clock, its frame signal and a list of delayed steps. With real time,
 * one repeating timer drives tick() while some object wants frames, and a single-shot timer is
 * armed for the earliest step. In manual mode both timers rest and advance() does their work.
 * Either way runDue() runs the steps, and changes to the list end in armTaskTimer().
 */
#include "ui/design/Timeline.h"

#include <algorithm>
#include <cmath>

namespace kestrova {

Timeline& Timeline::shared() {
    static Timeline* t = new Timeline;  // lives for the process, like the app
    return *t;
}

Timeline::Timeline() {
    clock_.start();
    frameTimer_.setInterval(16);
    frameTimer_.setTimerType(Qt::PreciseTimer);
    connect(&frameTimer_, &QTimer::timeout, this, &Timeline::tick);
    taskTimer_.setSingleShot(true);
    taskTimer_.setTimerType(Qt::PreciseTimer);
    connect(&taskTimer_, &QTimer::timeout, this, &Timeline::runDue);
}

double Timeline::now() const { return manual_ ? manualNow_ : clock_.nsecsElapsed() / 1e9; }

void Timeline::setManual(bool manual) {
    if (manual == manual_) return;
    // Read before the flag changes, because now() picks its source by that flag.
    double t = now();
    manual_ = manual;
    if (manual) {
        manualNow_ = t;
        frameTimer_.stop();
        taskTimer_.stop();
    } else {
        // Real time restarts from here; pending steps keep their distance.
        double shift = clock_.nsecsElapsed() / 1e9 - t;
        for (auto& task : tasks_) task.due += shift;
        if (!wanters_.isEmpty()) frameTimer_.start();
        armTaskTimer();
    }
}

void Timeline::advance(double seconds) {
    if (!manual_) return;
    const double step = 1.0 / 60;
    double end = manualNow_ + std::max(seconds, 0.0);
    // The body runs at least once, so advance(0) still runs due steps and emits one frame.
    // advance(0.04) stops at about 0.0167, 0.0333 and 0.04, the last step cut short to land on the
    // end.
    do {
        manualNow_ = std::min(end, manualNow_ + step);
        runDue();
        emit frame();
    } while (manualNow_ < end);
}

void Timeline::wantFrames(QObject* who, bool on) {
    if (on) {
        // Requests are not counted: asking twice keeps one entry and one hook, and a single call
        // with false withdraws it.
        if (!wanters_.contains(who))
            wanters_.insert(who, connect(who, &QObject::destroyed, this, [this, who] {
                                wanters_.remove(who);
                                if (wanters_.isEmpty()) frameTimer_.stop();
                            }));
        // In manual mode the request is just recorded; setManual(false) starts the timer for it.
        if (!manual_ && !frameTimer_.isActive()) frameTimer_.start();
    } else {
        if (auto it = wanters_.find(who); it != wanters_.end()) {
            disconnect(*it);
            wanters_.erase(it);
        }
        if (wanters_.isEmpty()) frameTimer_.stop();
    }
}

// A negative delay counts as zero, and fn is queued even then, not called from here. With a null
// ctx it is dropped when due. Tickets start at 1, which leaves 0 free to mean none.
quint64 Timeline::after(double delay, QObject* ctx, std::function<void()> fn) {
    quint64 ticket = nextTicket_++;
    tasks_.push_back({ticket, now() + std::max(delay, 0.0), ctx, std::move(fn)});
    armTaskTimer();
    return ticket;
}

void Timeline::cancel(quint64 ticket) {
    tasks_.erase(
        std::remove_if(tasks_.begin(), tasks_.end(), [ticket](const Task& t) { return t.ticket == ticket; }),
        tasks_.end());
    armTaskTimer();
}

void Timeline::tick() {
    // Due steps go first, so whoever listens to frame() sees what they changed.
    runDue();
    emit frame();
}

void Timeline::runDue() {
    // The earliest step is looked up afresh on each pass, since a step may add or cancel others.
    // Steps due at the same moment run in the order they were added.
    for (;;) {
        double t = now();
        auto it = std::min_element(tasks_.begin(), tasks_.end(),
                                   [](const Task& a, const Task& b) { return a.due < b.due; });
        if (it == tasks_.end() || it->due > t + 1e-9) break;
        // Taken off the list before it runs: fn may call after() or cancel(), which change the
        // vector and would invalidate the iterator.
        Task task = std::move(*it);
        tasks_.erase(it);
        if (task.ctx) task.fn();
    }
    armTaskTimer();
}

void Timeline::armTaskTimer() {
    if (manual_) return;
    if (tasks_.empty()) {
        taskTimer_.stop();
        return;
    }
    double due = std::min_element(tasks_.begin(), tasks_.end(), [](const Task& a, const Task& b) {
                     return a.due < b.due;
                 })->due;
    // Rounded up so that the timer does not fire ahead of the step: 12.3 ms becomes 13, where 12
    // would wake with nothing due.
    int ms = int(std::ceil(std::max(0.0, due - now()) * 1000));
    taskTimer_.start(ms);
}

}  // namespace kestrova
