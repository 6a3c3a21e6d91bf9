#pragma once

#include "core/Clock.h"
#include "core/Executor.h"
#include "core/Scheduler.h"
#include "engine/monitor/Grouping.h"
#include "engine/monitor/Leftover.h"
#include "engine/monitor/ProbeSource.h"
#include "engine/monitor/RunningApp.h"
#include "engine/monitor/Snapshot.h"
#include "engine/monitor/Vitals.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kestrova {

// One closed minute of one application's processor use.
struct MinuteSample {
    double cores = 0;    // average over the minute
    bool front = false;  // it was the frontmost application at the minute tick
    Date date = 0;       // the probe that closed the minute

    bool operator==(const MinuteSample&) const = default;
};

// The published fields, for change announcements.
enum class MonitorField { vitals, apps, leftovers, measuredAt, runningApps };

// Watches the machine's speed: samples processes and counters off the main
// thread on a timer (every 3 s while a view wants it live, else 60 s),
// smooths processor use, keeps a per-minute history and answers the
// judgements the rest of the system asks. Main thread only, except
// `sampleForTools`, which the command-line tools call before any event loop.
class MonitorCore {
public:
    static constexpr double liveInterval = 3;
    static constexpr double idleInterval = 60;
    static constexpr double smoothing = 12;           // time constant, seconds
    static constexpr double minuteSpan = 55;          // a probe this long after the minute's start closes it
    static constexpr double leftoverSearchGap = 50;   // the search runs when the last is strictly older
    static constexpr std::size_t minutesKept = 180;   // per application
    static constexpr std::size_t pressureKept = 30;

    // `scheduler` and `executor` may be null for a monitor that only the
    // command-line tools drive (`sampleForTools`); it then never samples on
    // its own.
    MonitorCore(const Clock& clock, Scheduler* scheduler, Executor* executor, ProbeSource& probes);
    MonitorCore(const MonitorCore&) = delete;
    MonitorCore& operator=(const MonitorCore&) = delete;
    ~MonitorCore();

    // Told of each announced change of a published field.
    std::function<void(MonitorField)> onChange;
    // Called at each minute tick, after the minute's samples are stored.
    std::function<void(MonitorCore&)> onMinute;

    void start();
    // `view` ("window", "menu") wants fast sampling while `on`.
    void setLive(const std::string& view, bool on);
    // A sample now, or `soon` seconds from now; dropped while one runs.
    void sample(double soon = 0);
    // Two probes `gap` seconds apart on the calling thread; `sleep` waits
    // (the thread's sleep when left out).
    void sampleForTools(double gap = 3.0, const std::function<void(double)>& sleep = {});

    // What a monitor knows, for a rendered fixture or a test to set at once.
    struct State {
        Vitals vitals;
        std::vector<AppUsage> apps;
        std::vector<Leftover> leftovers;
        std::optional<Date> measuredAt;
        std::map<std::string, std::vector<MinuteSample>> minutes;
        std::vector<std::int64_t> pressureMinutes;
    };
    // Replaces those fields and announces each published one.
    void restore(State state);

    // Published.
    const Vitals& vitals() const { return vitals_; }
    const std::vector<AppUsage>& apps() const { return apps_; }
    const std::vector<Leftover>& leftovers() const { return leftovers_; }
    std::optional<Date> measuredAt() const { return measuredAt_; }
    const std::map<std::int32_t, RunningApp>& runningApps() const { return runningApps_; }
    // The latest applied probe.
    const std::optional<Snapshot>& snapshot() const { return snapshot_; }

    // Inner state, for the judgements' callers and tests.
    const std::vector<MinuteSample>& minutes(const std::string& id) const;
    const std::map<std::string, std::vector<MinuteSample>>& allMinutes() const { return minutes_; }
    const std::vector<std::int64_t>& pressureMinutes() const { return pressureMinutes_; }
    bool isSampling() const { return sampling_; }
    // The sampling timer's interval; 0 before `start`.
    double interval() const { return interval_; }
    const std::set<std::string>& liveViews() const { return liveViews_; }

    // Judgements (thresholds: 0.5 cores slow, 0.4 cores a busy minute,
    // pressure 2 a tight minute).
    static const std::set<std::string>& kept();
    static const std::set<std::string>& nothingToSaveIds();
    static bool isKept(const AppUsage& app);
    static bool canQuit(const AppUsage& app);
    static bool nothingToSave(const AppUsage& app);
    // The newest unbroken run of busy background minutes.
    int busyMinutes(const std::string& id) const;
    std::vector<AppUsage> slowApps() const;
    std::vector<AppUsage> sustainedSlow() const;
    bool memoryTightTenMinutes() const;
    std::optional<AppUsage> app(const std::string& id) const;
    std::int64_t memoryCounted() const;
    // Drops the trees rooted at `ids` (just stopped), in one change.
    void forgetLeftovers(const std::set<std::int32_t>& ids);

private:
    struct Probed {
        std::map<std::int32_t, RunningApp> apps;
        Snapshot snapshot;
        std::map<std::int32_t, std::string> keys;
        std::optional<std::vector<Leftover>> leftovers;
    };

    void reschedule();
    void apply(Snapshot probe, const std::map<std::int32_t, RunningApp>& apps,
               const std::map<std::int32_t, std::string>& keys, std::optional<std::vector<Leftover>> leftovers);
    void closeMinute(const Snapshot& probe, const std::map<std::int32_t, RunningApp>& apps,
                     const std::map<std::int32_t, std::string>& keys, const std::set<std::int32_t>& skip);
    void announce(MonitorField field) const;

    const Clock& clock_;
    Scheduler* scheduler_;
    Executor* executor_;
    ProbeSource& probes_;

    Vitals vitals_;
    std::vector<AppUsage> apps_;
    std::vector<Leftover> leftovers_;
    std::optional<Date> measuredAt_;
    std::map<std::int32_t, RunningApp> runningApps_;
    std::optional<Snapshot> snapshot_;
    std::optional<Snapshot> minuteBase_;
    std::map<std::string, std::vector<MinuteSample>> minutes_;
    std::vector<std::int64_t> pressureMinutes_;
    std::map<std::string, double> smooth_;
    bool orderMeasured_ = false;  // apps_ is ordered by measured use
    Scheduler::Handle timer_ = 0;
    double interval_ = 0;
    bool sampling_ = false;
    std::optional<Date> lastLeftoverScan_;
    std::set<std::string> liveViews_;
    // Timers and background jobs hold only a weak view of this, so one that
    // ends after the monitor does nothing.
    std::shared_ptr<MonitorCore*> self_;
};

}  // namespace kestrova
