/*
 * Lets a test decide when timers fire and jobs run. Timers wait in a map by handle until advance()
 * reaches their due time; jobs wait in a deque until finishNext() or finish() takes one out.
 */
#include "tests/support/VirtualTime.h"

#include <limits>

namespace kestrova::test {

Scheduler::Handle VirtualScheduler::add(double seconds, double interval, std::function<void()> fn) {
    const Handle handle = next_++;
    timers_[handle] = Timer{clock_.now() + (seconds > 0 ? seconds : 0), interval, std::move(fn)};
    return handle;
}

// A fresh 10-second repeat fires at 10 and 20 for advance(25), and the clock ends at 25.
void VirtualScheduler::advance(double seconds) {
    const Date target = clock_.now() + seconds;
    for (;;) {
        // The earliest due timer; among equals the one set first.
        Handle first = 0;
        Date due = std::numeric_limits<Date>::infinity();
        for (const auto& [handle, timer] : timers_)
            if (timer.due < due) {
                due = timer.due;
                first = handle;
            }
        if (first == 0 || due > target) break;
        // An overdue timer fires without turning the clock back.
        if (due > clock_.now()) clock_.set(due);
        // A copy, as fn may erase its own entry.
        auto timer = timers_[first];
        if (timer.interval > 0)
            timers_[first].due = due + timer.interval;
        else
            timers_.erase(first);
        timer.fn();  // may set or cancel timers, this one included
    }
    clock_.set(target);
}

double VirtualScheduler::interval(Handle handle) const {
    const auto it = timers_.find(handle);
    return it == timers_.end() ? 0 : it->second.interval;
}

bool ManualExecutor::finishNext() {
    if (jobs_.empty()) return false;
    // Out of the queue before it runs, so it may queue more.
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    job.second();
    return true;
}

bool ManualExecutor::finish(std::size_t index) {
    if (index >= jobs_.size()) return false;
    auto job = std::move(jobs_[index]);
    jobs_.erase(jobs_.begin() + static_cast<std::ptrdiff_t>(index));
    job.second();
    return true;
}

}  // namespace kestrova::test
