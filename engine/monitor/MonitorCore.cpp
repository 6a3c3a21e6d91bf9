/*
 * Samples the machine periodically and turns the raw probes into smoothed, ordered figures for
 * listeners. A timer tick probes on the executor, and the completion hands the result to apply,
 * which replaces the state, announces the changes and lets closeMinute extend the per-minute
 * history. sampleForTools takes the same path synchronously, with two probes. No lock guards the
 * members, so calls and completions must not overlap.
 */
#include "engine/monitor/MonitorCore.h"

#include "engine/monitor/UseOrder.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <utility>

namespace kestrova {

// `self_` is the sole strong owner of the pointer to this object. Callbacks hold weak copies, so
// one that fires after destruction fails to lock and does nothing.
MonitorCore::MonitorCore(const Clock& clock, Scheduler* scheduler, Executor* executor, ProbeSource& probes)
    : clock_(clock),
      scheduler_(scheduler),
      executor_(executor),
      probes_(probes),
      vitals_(clock.now()),
      self_(std::make_shared<MonitorCore*>(this)) {}

MonitorCore::~MonitorCore() {
    // Delayed samples and running tasks are not cancelled; their weak pointers cover them.
    if (scheduler_) scheduler_->cancel(timer_);
}

void MonitorCore::announce(MonitorField field) const {
    if (onChange) onChange(field);
}

void MonitorCore::start() {
    reschedule();
    sample(0);
}

void MonitorCore::setLive(const std::string& view, bool on) {
    const bool wasLive = !liveViews_.empty();
    if (on)
        liveViews_.insert(view);
    else
        liveViews_.erase(view);
    // Only the first view to go live or the last to leave changes the interval. A second view
    // leaves the timer alone.
    if (wasLive != !liveViews_.empty()) reschedule();
    if (on) sample(0);
}

void MonitorCore::reschedule() {
    if (!scheduler_) return;
    // Without this the old timer would go on ticking beside the new one.
    scheduler_->cancel(timer_);
    interval_ = liveViews_.empty() ? idleInterval : liveInterval;
    std::weak_ptr<MonitorCore*> self = self_;
    timer_ = scheduler_->every(interval_, [self] {
        if (const auto me = self.lock()) (*me)->sample(0);
    });
}

void MonitorCore::sample(double soon) {
    if (!scheduler_ || !executor_) return;
    std::weak_ptr<MonitorCore*> self = self_;
    if (soon > 0) {
        // The delayed call comes back with 0, so the test for a running probe is made when it
        // fires, not now.
        scheduler_->after(soon, [self] {
            if (const auto me = self.lock()) (*me)->sample(0);
        });
        return;
    }
    if (sampling_) return;  // the probe under way will publish
    sampling_ = true;

    // The time of the last search is set in apply, so a failed probe leaves the search due.
    const bool searchDue = !lastLeftoverScan_ || *lastLeftoverScan_ < clock_.now() - leftoverSearchGap;
    // The task gets the probe source alone, since this object may be gone while it runs. The
    // source has to outlive the task.
    ProbeSource* probes = &probes_;
    executor_->submit<Probed>(
        TaskPriority::utility,
        [probes, searchDue] {
            // The running applications come from the same pass over the
            // process table as the probe: reading it twice doubled the cost.
            Probed probed;
            auto reading = probes->read();
            probed.apps = std::move(reading.apps);
            probed.snapshot = std::move(reading.snapshot);
            if (searchDue) probed.leftovers = probes->leftovers(probed.snapshot, probed.apps);
            probed.keys = Grouping::keys(probed.snapshot, probed.apps);
            return probed;
        },
        [self](std::optional<Probed> probed) {
            const auto me = self.lock();
            if (!me) return;
            // A probe that failed still ends the sample, so the next one runs.
            (*me)->sampling_ = false;
            if (probed)
                (*me)->apply(std::move(probed->snapshot), probed->apps, probed->keys,
                             std::move(probed->leftovers));
        });
}

// Processor use is a difference between two readings, so the first probe only sets the baseline
// and the second gives the figures. Needs neither scheduler nor executor.
void MonitorCore::sampleForTools(double gap, const std::function<void(double)>& sleep) {
    auto reading = probes_.read();
    const auto apps = std::move(reading.apps);
    Snapshot first = std::move(reading.snapshot);
    auto found = probes_.leftovers(first, apps);
    const auto firstKeys = Grouping::keys(first, apps);
    apply(std::move(first), apps, firstKeys, std::move(found));

    if (sleep)
        sleep(gap);
    else if (gap > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(gap));

    // The second probe keeps the first one's applications.
    Snapshot second = probes_.read().snapshot;
    const auto secondKeys = Grouping::keys(second, apps);
    // Passing no search result keeps the leftovers found by the first probe.
    apply(std::move(second), apps, secondKeys, std::nullopt);
}

void MonitorCore::apply(Snapshot probe, const std::map<std::int32_t, RunningApp>& apps,
                        const std::map<std::int32_t, std::string>& keys,
                        std::optional<std::vector<Leftover>> found) {
    sampling_ = false;
    std::optional<Snapshot> previous = std::move(snapshot_);
    snapshot_ = std::move(probe);
    const Snapshot& current = *snapshot_;

    runningApps_ = apps;
    const bool newLeftovers = found.has_value();
    if (found) {
        leftovers_ = std::move(*found);
        lastLeftoverScan_ = current.date;
    }

    // Trees from the last search stay out of the application groups until a new search replaces
    // them.
    std::set<std::int32_t> skip;
    for (const auto& tree : leftovers_) skip.insert(tree.pids.begin(), tree.pids.end());

    const Snapshot* before = previous ? &*previous : nullptr;
    auto usage = Grouping::usage(current, before, apps, keys, skip);
    const double elapsed = before ? current.date - before->date : 0;
    // The weight follows the elapsed time, so uneven intervals smooth alike. When `elapsed` equals
    // `smoothing`, alpha is about 0.63, and a group going from 1.0 to 2.0 cores shows 1.63.
    const double alpha = 1 - std::exp(-elapsed / smoothing);

    if (before) {
        std::map<std::string, double> next;
        for (auto& group : usage) {
            const auto old = smooth_.find(group.id);
            if (old != smooth_.end()) group.cores = (1 - alpha) * old->second + alpha * group.cores;
            next[group.id] = group.cores;
        }
        // Replacing the map forgets groups that are gone; one that returns starts from its raw
        // figure.
        smooth_ = std::move(next);
    }
    // Only a measured order is kept: a first probe has no use to order by.
    UseOrder::keepingEquals(usage, orderMeasured_ ? apps_ : std::vector<AppUsage>{});
    apps_ = std::move(usage);
    orderMeasured_ = before != nullptr;

    // Starts from the last figure, which stays when the totals did not move.
    std::optional<double> cpu = vitals_.cpu;
    if (const auto busy = Grouping::machineBusy(current, before)) {
        if (!vitals_.cpu || !before)
            cpu = *busy;
        else
            cpu = alpha * *busy + (1 - alpha) * *vitals_.cpu;
    }
    Vitals next = Vitals::of(cpu, current.system);
    const bool newVitals = !(next == vitals_);
    vitals_ = next;
    const bool newDate = measuredAt_ != current.date;
    measuredAt_ = current.date;

    // Told only once the whole sample is in place, so a listener to one
    // field never pairs it with the previous sample's others.
    announce(MonitorField::runningApps);
    if (newLeftovers) announce(MonitorField::leftovers);
    announce(MonitorField::apps);
    if (newVitals) announce(MonitorField::vitals);
    if (newDate) announce(MonitorField::measuredAt);

    // Comes last, so an onMinute listener sees the finished sample.
    closeMinute(current, apps, keys, skip);
}

void MonitorCore::closeMinute(const Snapshot& probe, const std::map<std::int32_t, RunningApp>& apps,
                              const std::map<std::int32_t, std::string>& keys,
                              const std::set<std::int32_t>& skip) {
    if (!minuteBase_) {
        minuteBase_ = probe;
        return;
    }
    // A minute closes at the first probe past the span, so it can run longer than `minuteSpan`.
    if (probe.date - minuteBase_->date < minuteSpan) return;

    // Raw use over the whole minute, not the smoothed figure.
    const auto minute = Grouping::usage(probe, &*minuteBase_, apps, keys, skip);
    std::optional<std::string> front;
    for (const auto& [pid, app] : apps)
        if (app.isActive) {
            // A bundle group's id is its bundle path, which makes the comparison with group.id
            // below work. Without a path no group counts as front.
            if (!app.bundlePath.empty()) front = app.bundlePath;
            break;
        }

    std::set<std::string> seen;
    for (const auto& group : minute) {
        auto& list = minutes_[group.id];
        list.push_back(MinuteSample{group.cores, front && *front == group.id, probe.date});
        if (list.size() > minutesKept) list.erase(list.begin(), list.end() - minutesKept);
        seen.insert(group.id);
    }
    // A group absent from this minute loses its whole history, which also keeps the map from
    // growing without bound.
    std::erase_if(minutes_, [&](const auto& entry) { return !seen.count(entry.first); });

    pressureMinutes_.push_back(probe.system.pressureLevel);
    if (pressureMinutes_.size() > pressureKept)
        pressureMinutes_.erase(pressureMinutes_.begin(), pressureMinutes_.end() - pressureKept);

    minuteBase_ = probe;
    if (onMinute) onMinute(*this);
}

// Sets everything before announcing. The previous snapshot and the smoothed values are not part of
// the state and stay as they were.
void MonitorCore::restore(State state) {
    vitals_ = state.vitals;
    apps_ = std::move(state.apps);
    leftovers_ = std::move(state.leftovers);
    measuredAt_ = state.measuredAt;
    minutes_ = std::move(state.minutes);
    pressureMinutes_ = std::move(state.pressureMinutes);
    for (const auto field : {MonitorField::vitals, MonitorField::apps, MonitorField::leftovers,
                             MonitorField::measuredAt})
        announce(field);
}

// An unknown id gives a shared empty list. Otherwise the reference points into `minutes_`, and
// closeMinute may change or erase that list, so copy it to keep it.
const std::vector<MinuteSample>& MonitorCore::minutes(const std::string& id) const {
    static const std::vector<MinuteSample> none;
    const auto it = minutes_.find(id);
    return it == minutes_.end() ? none : it->second;
}

}  // namespace kestrova
