#pragma once

#include "core/Clock.h"
#include "core/Executor.h"
#include "core/Scheduler.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <utility>

namespace kestrova::test {

// Timers on a manual clock: advancing it fires every timer that falls due,
// in time order, with the clock set to each one's moment.
class VirtualScheduler final : public Scheduler {
public:
    explicit VirtualScheduler(ManualClock& clock) : clock_(clock) {}

    Handle after(double seconds, std::function<void()> fn) override { return add(seconds, 0, std::move(fn)); }
    Handle every(double seconds, std::function<void()> fn) override { return add(seconds, seconds, std::move(fn)); }
    void cancel(Handle handle) override { timers_.erase(handle); }

    // Moves the clock `seconds` forward, firing what falls due on the way.
    void advance(double seconds);
    // The interval of a repeating timer, 0 for a one-shot or an unknown one.
    double interval(Handle handle) const;
    std::size_t pending() const { return timers_.size(); }

private:
    struct Timer {
        Date due = 0;
        double interval = 0;  // 0: once
        std::function<void()> fn;
    };
    Handle add(double seconds, double interval, std::function<void()> fn);

    ManualClock& clock_;
    Handle next_ = 1;
    std::map<Handle, Timer> timers_;
};

// Runs each job and its way back to the main thread at once, in the caller.
class InlineExecutor final : public Executor {
public:
    void run(TaskPriority priority, std::function<void()> work) override {
        last = priority;
        work();
    }
    void toMain(std::function<void()> fn) override { fn(); }

    TaskPriority last = TaskPriority::userInitiated;
};

// Holds every job until the test finishes it; the way back to the main
// thread runs at once, as the test's thread is the main thread.
class ManualExecutor final : public Executor {
public:
    void run(TaskPriority priority, std::function<void()> work) override {
        jobs_.emplace_back(priority, std::move(work));
    }
    void toMain(std::function<void()> fn) override { fn(); }

    std::size_t pending() const { return jobs_.size(); }
    TaskPriority priorityOfNext() const { return jobs_.front().first; }
    // Runs the oldest job; false when none waits.
    bool finishNext();
    // Runs the job at `index` (0 the oldest) out of turn; false when none is there.
    bool finish(std::size_t index);
    void finishAll() {
        while (finishNext()) {
        }
    }

private:
    std::deque<std::pair<TaskPriority, std::function<void()>>> jobs_;
};

}  // namespace kestrova::test
