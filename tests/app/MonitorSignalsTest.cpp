/*
 * Runs a Monitor on virtual time over a probe whose readings differ only in their date, and counts
 * how often the change signals fire. Nothing is awaited between a call and its check, so the
 * counts hold only because start() and sample() finish their work before they return. The last
 * part drops one leftover and checks both the signal and the list that remains.
 */
#include "app/Monitor.h"
#include "tests/support/VirtualTime.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

struct OneProcess final : ProbeSource {
    explicit OneProcess(const Clock& clock) : clock(clock) {}
    std::map<std::int32_t, RunningApp> runningApps() override { return {}; }
    Snapshot snapshot() override {
        Snapshot s;
        // Only the date moves between readings, so measuredAt changes while the vitals compare
        // equal.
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
        // The ids are 200, 201 and 202, so that taking out the middle one shows both neighbours
        // kept in order.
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
    monitor.sample();
    // The same reading twice: vitals once; the lists every time; no search
    // within 50 s.
    EXPECT_EQ(count, (std::map<std::string, int>{
                         {"vitals", 1}, {"apps", 2}, {"leftovers", 1}, {"measuredAt", 2}, {"runningApps", 2}}));

    monitor.forgetLeftovers({201});
    EXPECT_EQ(count["leftovers"], 2);
    // A wrong size stops the test here, before the list is indexed below.
    ASSERT_EQ(monitor.leftovers().size(), 2u);
    EXPECT_EQ(monitor.leftovers()[0].id, 200);
    EXPECT_EQ(monitor.leftovers()[1].id, 202);
}

}  // namespace
}  // namespace kestrova
