/*
 * Drives a Monitor through fake probes on a virtual clock, with no real process or timer involved.
 * One test counts change signals over two equal readings and after a leftover is dropped. The
 * other lets the scheduler run the periodic sampling for 40 minutes and follows a busy application
 * from the probe through the monitor to the alert poster and the stored history.
 */
#include "app/Monitor.h"
#include "engine/storage/History.h"
#include "tests/support/FakeTree.h"
#include "tests/support/VirtualTime.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

struct OneProcess final : ProbeSource {
    explicit OneProcess(const Clock& clock) : clock(clock) {}
    std::map<std::int32_t, RunningApp> runningApps() override { return {}; }
    Snapshot snapshot() override {
        Snapshot s;
        s.date = clock.now();
        s.system.bootDate = 500;
        ProcRecord p;
        p.pid = 10;
        p.name = "worker";
        s.procs[10] = p;
        return s;
    }
    std::vector<Leftover> leftovers(const Snapshot&, const std::map<std::int32_t, RunningApp>&) override {
        std::vector<Leftover> trees(3);
        for (int i = 0; i < 3; ++i) trees[i].id = 200 + i;
        return trees;
    }
    const Clock& clock;
};

TEST(MonitorSignals, OneSignalPerChangedField) {
    ManualClock clock(1000);
    test::VirtualScheduler scheduler(clock);
    test::InlineExecutor executor;
    OneProcess probes(clock);
    Monitor monitor(clock, &scheduler, &executor, probes);
    std::map<std::string, int> count;
    QObject::connect(&monitor, &Monitor::vitalsChanged, [&] { ++count["vitals"]; });
    QObject::connect(&monitor, &Monitor::appsChanged, [&] { ++count["apps"]; });
    QObject::connect(&monitor, &Monitor::leftoversChanged, [&] { ++count["leftovers"]; });
    QObject::connect(&monitor, &Monitor::measuredAtChanged, [&] { ++count["measuredAt"]; });
    QObject::connect(&monitor, &Monitor::runningAppsChanged, [&] { ++count["runningApps"]; });

    monitor.start();
    clock.advance(3);
    // start() has already taken a reading at 1000, so this one at 1003 is the second and brings
    // measuredAt to 2.
    monitor.sample();
    // The same reading twice: vitals once; the lists every time; no search
    // within 50 s.
    EXPECT_EQ(count, (std::map<std::string, int>{
                         {"vitals", 1}, {"apps", 2}, {"leftovers", 1}, {"measuredAt", 2}, {"runningApps", 2}}));

    // Of 200, 201 and 202 the middle one goes, which must signal once more without a new search.
    monitor.forgetLeftovers({201});
    EXPECT_EQ(count["leftovers"], 2);
    ASSERT_EQ(monitor.leftovers().size(), 2u);
    EXPECT_EQ(monitor.leftovers()[0].id, 200);
    EXPECT_EQ(monitor.leftovers()[1].id, 202);
}

// One application working a whole core in the background, minute after minute.
struct BusyApp final : ProbeSource {
    // The probe keeps a reference to the clock, so the clock must outlive it and every snapshot
    // sees the current virtual time.
    explicit BusyApp(const Clock& clock) : clock(clock) {}
    std::map<std::int32_t, RunningApp> runningApps() override {
        RunningApp app;
        app.pid = 10;
        app.bundlePath = "/Applications/Busy.app";
        app.bundleIdentifier = "com.example.busy";
        app.name = "Busy";
        return {{10, app}};
    }
    Snapshot snapshot() override {
        Snapshot s;
        s.date = clock.now();
        ProcRecord p;
        p.pid = 10;
        p.name = "Busy";
        p.exe = "/Applications/Busy.app/Contents/MacOS/Busy";
        // Processor time grows by one second per second since the clock's start at 1000: nothing
        // at 1000, 60e9 ns at 1060. The difference between two readings over the time between them
        // is therefore exactly one core.
        p.cpuNanos = static_cast<std::uint64_t>((clock.now() - 1000) * 1e9);
        s.procs[10] = p;
        return s;
    }
    std::vector<Leftover> leftovers(const Snapshot&, const std::map<std::int32_t, RunningApp>&) override {
        return {};
    }
    const Clock& clock;
};

struct CountingPoster final : AlertPoster {
    // at(0) throws on an empty list, so an alert without an application would not pass unnoticed.
    void slow(const std::vector<AppUsage>& apps) override { slowNames.push_back(apps.at(0).name); }
    void memory(const std::optional<AppUsage>&, std::int64_t, const SwapPlaces&) override { ++memories; }
    std::vector<std::string> slowNames;
    int memories = 0;
};

TEST(MonitorAlerts, TenBusyMinutesRaiseOneAlertThroughTheHook) {
    test::FakeTree home("monitor-alerts");
    ManualClock clock(1000);
    test::VirtualScheduler scheduler(clock);
    test::InlineExecutor executor;
    BusyApp probes(clock);
    History history(home.path("support"), clock);
    CountingPoster poster;
    Monitor monitor(clock, &scheduler, &executor, probes);
    // The hook is set before start(), so the very first reading already counts towards the ten
    // minutes.
    monitor.alertThrough(history, poster);

    monitor.start();  // every 60 s from here
    // Nine minutes of load are not enough; the next 60 s complete the tenth and raise the alert.
    scheduler.advance(9 * 60);
    EXPECT_TRUE(poster.slowNames.empty());
    scheduler.advance(60);
    EXPECT_EQ(poster.slowNames, std::vector<std::string>{"Busy"});
    // The load goes on for another half hour, yet the count stays at one: a lasting condition does
    // not alert again within that time.
    scheduler.advance(30 * 60);
    EXPECT_EQ(poster.slowNames.size(), 1u);
    // The alert is remembered under its kind and the bundle path, not under the name shown to the
    // user.
    EXPECT_TRUE(history.alertedRecently("slow:/Applications/Busy.app", clock.now()));
}

}  // namespace
}  // namespace kestrova
