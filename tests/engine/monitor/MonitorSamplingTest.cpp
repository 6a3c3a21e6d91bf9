/*
 * Runs a monitor core on scripted probes, a clock set by hand and a scheduler in virtual time. A
 * request to sample puts a probe on the executor; the core compares the reading with the previous
 * one to get rates, smooths them, keeps a history by the minute and announces fields through
 * onChange. With the inline executor a sample is finished when sample() returns, while one test
 * uses a manual executor to hold a probe in flight. The clock has to be set before sampling,
 * because rates, minute ticks and leftover searches depend on the time between readings.
 */
#include "engine/monitor/MonitorCore.h"
#include "tests/support/VirtualTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace kestrova {
namespace {

using test::InlineExecutor;
using test::ManualExecutor;
using test::VirtualScheduler;

constexpr double nanos = 1e9;
const std::string slowApp = "/Applications/Slow.app";

// The machine as the test sets it; each probe reads it at the clock's time.
struct ScriptedProbes final : ProbeSource {
    explicit ScriptedProbes(const Clock& clock) : clock(clock) {}

    std::map<std::int32_t, RunningApp> runningApps() override { return running; }
    Snapshot snapshot() override {
        ++probes;
        if (failNext) {
            // Cleared before the throw, so one probe fails and the next one succeeds.
            failNext = false;
            throw std::runtime_error("unreadable");
        }
        Snapshot s;
        s.date = clock.now();
        s.procs = procs;
        s.system = system;
        return s;
    }
    std::vector<Leftover> leftovers(const Snapshot&, const std::map<std::int32_t, RunningApp>&) override {
        ++searches;
        return found;
    }

    // The seconds are the total since the process began, not a rate. Calling again for a pid
    // overwrites its record and sets start back to 100, so a test that needs another start must
    // set it afterwards.
    void process(std::int32_t pid, const std::string& name, double cpuSeconds, const std::string& exe = "") {
        ProcRecord& p = procs[pid];
        p.pid = pid;
        p.ppid = 1;
        p.name = name;
        p.exe = exe.empty() ? "/usr/bin/" + name : exe;
        p.start = 100;
        p.responsible = pid;
        p.cpuNanos = static_cast<std::uint64_t>(cpuSeconds * nanos);
        p.footprint = 1000;
    }

    const Clock& clock;
    std::map<std::int32_t, ProcRecord> procs;
    SystemReading system{0, 0, 1, 100, {}, 0, 0, 0, 50, 0};
    std::map<std::int32_t, RunningApp> running;
    std::vector<Leftover> found;
    bool failNext = false;
    int probes = 0;
    int searches = 0;
};

// Counts the repeating timers set, to tell a reschedule from none.
struct CountingScheduler final : Scheduler {
    explicit CountingScheduler(VirtualScheduler& inner) : inner(inner) {}
    Handle after(double s, std::function<void()> fn) override { return inner.after(s, std::move(fn)); }
    Handle every(double s, std::function<void()> fn) override {
        // Cancelling doesn't lower the count, so tests compare it before and after a step.
        ++repeating;
        return inner.every(s, std::move(fn));
    }
    void cancel(Handle h) override { inner.cancel(h); }
    VirtualScheduler& inner;
    int repeating = 0;
};

class MonitorSampling : public ::testing::Test {
protected:
    void SetUp() override {
        monitor.onChange = [this](MonitorField f) { ++announced[f]; };
    }
    // One sample with the clock at `at`.
    void sampleAt(Date at) {
        clock.set(at);
        monitor.sample();
    }
    // One sample of a machine with one worker process at `at`.
    void sampleWorker(Date at, double workerSeconds, std::uint64_t busy, std::uint64_t total) {
        probes.process(10, "worker", workerSeconds);
        probes.system.cpuBusy = busy;
        probes.system.cpuTotal = total;
        sampleAt(at);
    }
    double coresOf(const std::string& id) const {
        const auto app = monitor.app(id);
        // -1 tells a missing application from an idle one, whose use is 0.
        return app ? app->cores : -1;
    }

    // The schedulers, the probes and the core hold references to members above them, so the order
    // of declaration matters.
    ManualClock clock{1000};
    VirtualScheduler virtualTime{clock};
    CountingScheduler scheduler{virtualTime};
    InlineExecutor executor;
    ScriptedProbes probes{clock};
    MonitorCore monitor{clock, &scheduler, &executor, probes};
    std::map<MonitorField, int> announced;
};

// A first reading already lists the applications, but processor use is a difference between two
// readings, so vitals().cpu stays empty until the second.
TEST_F(MonitorSampling, BeforeAndAfterTheFirstProbe) {
    EXPECT_TRUE(monitor.apps().empty());
    EXPECT_TRUE(monitor.leftovers().empty());
    EXPECT_FALSE(monitor.measuredAt());
    EXPECT_FALSE(monitor.vitals().cpu);
    EXPECT_FALSE(monitor.vitals().memoryTight());

    probes.process(10, "worker", 5);
    sampleAt(1000);
    ASSERT_EQ(monitor.apps().size(), 1u);
    EXPECT_EQ(monitor.apps()[0].id, "proc:worker");
    EXPECT_FALSE(monitor.vitals().cpu);
    EXPECT_EQ(monitor.measuredAt(), 1000);
    EXPECT_TRUE(monitor.allMinutes().empty());
    EXPECT_FALSE(monitor.isSampling());
    EXPECT_EQ(executor.last, TaskPriority::utility);
}

// The second reading has no smoothed figure to build on and is shown raw: 50 busy of 100 is 50 %.
// The third moves a share of 1 - e^(-3/12) = 0.2212 towards its raw figure: from 0 to 1 core gives
// 0.2212, and from 50 to a raw 100 % gives about 61.06.
TEST_F(MonitorSampling, SecondProbeRawThirdSmoothed) {
    sampleWorker(1000, 0, 0, 0);
    sampleWorker(1003, 0, 50, 100);
    EXPECT_DOUBLE_EQ(coresOf("proc:worker"), 0);
    ASSERT_TRUE(monitor.vitals().cpu);
    EXPECT_DOUBLE_EQ(*monitor.vitals().cpu, 50);

    // 0 to 1 core over 3 s.
    probes.process(10, "worker", 3);
    probes.system.cpuBusy = 150;
    probes.system.cpuTotal = 200;
    sampleAt(1006);
    EXPECT_NEAR(coresOf("proc:worker"), 0.2212, 1e-4);
    EXPECT_NEAR(*monitor.vitals().cpu, 50 + 0.2212 * 50, 1e-2);
}

// The expected figures are 1 - e^(-gap/12): a gap of 12 s gives 0.6321 and 60 s gives 0.9933. The
// longer the gap, the less the old figure counts.
TEST_F(MonitorSampling, SmoothingWeightFollowsTheGap) {
    struct Case {
        double gap;
        double expected;
    };
    for (const Case c : {Case{3, 0.2212}, Case{12, 0.6321}, Case{60, 0.9933}}) {
        // New probes and a new core for each case, since the clock goes back to 0 and readings
        // from an earlier case would lie in the future.
        ScriptedProbes script(clock);
        MonitorCore m(clock, &scheduler, &executor, script);
        clock.set(0);
        script.process(10, "worker", 0);
        m.sample();
        clock.set(c.gap);
        m.sample();  // raw 0, stored as the smoothing start
        clock.set(2 * c.gap);
        script.process(10, "worker", c.gap);  // one core over the gap
        m.sample();
        ASSERT_TRUE(m.app("proc:worker"));
        EXPECT_NEAR(m.app("proc:worker")->cores, c.expected, 1e-4) << c.gap;
    }
}

TEST_F(MonitorSampling, NewcomersTakeRawUseAndTheGoneLoseTheirHistory) {
    probes.process(10, "steady", 0);
    sampleAt(1000);
    sampleAt(1003);  // smoothing starts for "steady"
    probes.process(20, "newcomer", 3);
    // Set after process(), which puts start at 100. The gap is 3.5 s but the process has lived 3
    // s, and its use is taken over its life: 3 / 3 = 1.0, not 3 / 3.5.
    probes.procs[20].start = 1003.5;  // born after the previous probe
    sampleAt(1006.5);
    // Born 3 s ago, used 3 s of processor: a whole core, unsmoothed.
    EXPECT_NEAR(coresOf("proc:newcomer"), 1.0, 1e-9);

    // "steady" goes away for one probe and comes back busy: no old value.
    const auto steady = probes.procs[10];
    probes.procs.erase(10);
    sampleAt(1009.5);
    probes.procs[10] = steady;
    probes.procs[10].cpuNanos = 0;
    sampleAt(1012.5);
    probes.procs[10].cpuNanos = static_cast<std::uint64_t>(3 * nanos);
    sampleAt(1015.5);
    // Seen again at 1012.5 (raw 0 stored), one core since: smoothed once.
    EXPECT_NEAR(coresOf("proc:steady"), 0.2212, 1e-4);
}

// Two applications about as busy as each other keep their order from sample
// to sample: the first shown stays first until another is clearly ahead.
TEST_F(MonitorSampling, NearEqualsKeepTheirOrderUntilOneIsClearlyAhead) {
    std::map<std::string, double> used{{"alpha", 0}, {"beta", 0}};
    const auto order = [&] {
        std::vector<std::string> ids;
        for (const auto& app : monitor.apps()) ids.push_back(app.id);
        return ids;
    };
    Date at = 1000;
    // One sample 3 s on, each named process having used `rates` cores.
    const auto step = [&](const std::map<std::string, double>& rates) {
        at += 3;
        for (const auto& [name, rate] : rates) {
            used[name] += 3 * rate;
            const std::int32_t pid = name == "alpha" ? 10 : name == "beta" ? 20 : 30;
            // process() resets start to 100, so the known start is read first and put back after;
            // otherwise gamma would look older than it is from its second step on.
            const auto known = probes.procs.find(pid);
            const Date start = known != probes.procs.end() ? known->second.start : 100;
            probes.process(pid, name, used[name]);
            probes.procs[pid].start = start;
        }
        sampleAt(at);
    };
    probes.process(10, "alpha", 0);
    probes.process(20, "beta", 0);
    sampleAt(at);
    step({{"alpha", 1.0}, {"beta", 0.9}});
    EXPECT_EQ(order(), (std::vector<std::string>{"proc:alpha", "proc:beta"}));

    // Beta now a little busier, sample after sample: alpha stays first.
    for (int i = 0; i < 20; ++i) {
        // After twenty gaps of 3 s the weight of the first figures is e^-5, under 1 %, so by the
        // end beta is about 0.1 core ahead in smoothed use as well.
        step({{"alpha", 0.9}, {"beta", 1.0}});
        ASSERT_EQ(order(), (std::vector<std::string>{"proc:alpha", "proc:beta"})) << "sample " << i;
    }
    // Shows that the order isn't a plain sort by use: beta is ahead here and still listed second.
    ASSERT_GT(coresOf("proc:beta"), coresOf("proc:alpha"));

    // A newcomer clearly ahead of both goes first; the two keep their order.
    probes.process(30, "gamma", 0);
    probes.procs[30].start = at + 0.5;  // born after the last probe: its use counts at once
    step({{"alpha", 0.9}, {"beta", 1.0}, {"gamma", 2.0}});
    EXPECT_EQ(order(), (std::vector<std::string>{"proc:gamma", "proc:alpha", "proc:beta"}));

    // Beta clearly ahead of alpha passes it.
    for (int i = 0; i < 20; ++i) step({{"alpha", 0.9}, {"beta", 1.6}, {"gamma", 2.0}});
    // A lead near 0.1 core doesn't change places and one near 0.7 does; the test leaves the exact
    // margin open.
    EXPECT_EQ(order(), (std::vector<std::string>{"proc:gamma", "proc:beta", "proc:alpha"}));
}

// The minute is still open 54.9 s after the first reading and closed at 57.9, dated by the sample
// that closed it. Its use is 28.95 / 57.9 = 0.5 core, without smoothing.
TEST_F(MonitorSampling, MinuteTickAtFiftyFiveSeconds) {
    probes.process(10, "worker", 0);
    sampleAt(1000);
    probes.process(10, "worker", 27.45);
    sampleAt(1054.9);
    EXPECT_TRUE(monitor.allMinutes().empty());
    probes.process(10, "worker", 28.95);
    sampleAt(1057.9);
    ASSERT_EQ(monitor.minutes("proc:worker").size(), 1u);
    const MinuteSample m = monitor.minutes("proc:worker")[0];
    EXPECT_NEAR(m.cores, 0.5, 1e-9);  // raw over the whole minute
    EXPECT_FALSE(m.front);
    EXPECT_DOUBLE_EQ(m.date, 1057.9);
    EXPECT_EQ(monitor.pressureMinutes(), std::vector<std::int64_t>{1});
}

// A group keeps up to 180 minutes, and 30 pressure levels are kept. After 181 ticks the sample
// dated 60 has gone and the oldest is 120; the levels are numbered by tick, so the 30 left run
// from 152 to 181.
TEST_F(MonitorSampling, MinuteHistoryKeepsItsLimits) {
    int minutes = 0;
    monitor.onMinute = [&](MonitorCore&) { ++minutes; };
    probes.process(10, "worker", 0);
    sampleAt(0);
    for (int i = 1; i <= 181; ++i) {
        probes.system.pressureLevel = i;
        sampleAt(i * 60.0);
    }
    EXPECT_EQ(minutes, 181);
    const auto& list = monitor.minutes("proc:worker");
    ASSERT_EQ(list.size(), 180u);
    EXPECT_DOUBLE_EQ(list.front().date, 120);  // the first minute dropped
    ASSERT_EQ(monitor.pressureMinutes().size(), 30u);
    EXPECT_EQ(monitor.pressureMinutes().front(), 152);
    EXPECT_EQ(monitor.pressureMinutes().back(), 181);

    // A group that is gone loses its minutes at the next tick.
    probes.procs.erase(10);
    probes.process(11, "other", 0);
    sampleAt(182 * 60.0);
    EXPECT_TRUE(monitor.minutes("proc:worker").empty());
    EXPECT_EQ(monitor.minutes("proc:other").size(), 1u);
}

TEST_F(MonitorSampling, FrontFlagComesFromTheActiveApplication) {
    // The executable lies in the bundle and pid 10 is listed as running from it, so the group's id
    // is the bundle path; the tool is grouped by its name and isn't front.
    probes.process(10, "Slow", 0, slowApp + "/Contents/MacOS/Slow");
    probes.process(11, "tool", 0);
    RunningApp running;
    running.pid = 10;
    running.bundlePath = slowApp;
    running.name = "Slow";
    running.isActive = true;
    probes.running[10] = running;
    sampleAt(0);
    sampleAt(60);
    ASSERT_EQ(monitor.minutes(slowApp).size(), 1u);
    EXPECT_TRUE(monitor.minutes(slowApp)[0].front);
    EXPECT_FALSE(monitor.minutes("proc:tool")[0].front);
}

TEST_F(MonitorSampling, LiveViewsChooseTheInterval) {
    monitor.start();
    EXPECT_EQ(monitor.interval(), 60);
    EXPECT_EQ(probes.probes, 1);
    virtualTime.advance(60);
    EXPECT_EQ(probes.probes, 2);

    // The first live view shortens the interval to 3 s and samples at once, without waiting for
    // the next tick.
    monitor.setLive("menu", true);
    EXPECT_EQ(monitor.interval(), 3);
    EXPECT_EQ(probes.probes, 3);
    const int timers = scheduler.repeating;

    // A second live view only asks for a sample.
    monitor.setLive("window", true);
    EXPECT_EQ(scheduler.repeating, timers);
    EXPECT_EQ(probes.probes, 4);
    virtualTime.advance(3);
    EXPECT_EQ(probes.probes, 5);

    // One view is still live, so the 3 s timer stays. Withdrawing the last one sets a new 60 s
    // timer, which runs from that moment.
    monitor.setLive("menu", false);
    EXPECT_EQ(scheduler.repeating, timers);
    monitor.setLive("window", false);
    EXPECT_EQ(scheduler.repeating, timers + 1);
    EXPECT_EQ(monitor.interval(), 60);
    EXPECT_EQ(probes.probes, 5);  // withdrawing asks for nothing
    virtualTime.advance(59);
    EXPECT_EQ(probes.probes, 5);
    virtualTime.advance(1);
    EXPECT_EQ(probes.probes, 6);
}

TEST_F(MonitorSampling, LaterSampleWaitsOnTheScheduler) {
    monitor.sample(1.2);
    EXPECT_EQ(probes.probes, 0);
    virtualTime.advance(1.1);
    EXPECT_EQ(probes.probes, 0);
    virtualTime.advance(0.1);
    EXPECT_EQ(probes.probes, 1);
}

TEST(MonitorSingleFlight, RequestsDuringAProbeAreDropped) {
    ManualClock clock(1000);
    VirtualScheduler scheduler(clock);
    ManualExecutor executor;
    ScriptedProbes probes(clock);
    MonitorCore monitor(clock, &scheduler, &executor, probes);
    // start() queues the one probe; the live view, the timer tick and the direct call then ask
    // while it is pending. Their requests are dropped and not saved up, so finishing the executor
    // leaves one probe run.
    monitor.start();
    monitor.setLive("window", true);
    EXPECT_EQ(executor.pending(), 1u);
    EXPECT_EQ(executor.priorityOfNext(), TaskPriority::utility);
    EXPECT_TRUE(monitor.isSampling());
    scheduler.advance(3);  // a tick while the probe runs
    monitor.sample();
    EXPECT_EQ(executor.pending(), 1u);
    executor.finishAll();
    EXPECT_FALSE(monitor.isSampling());
    EXPECT_EQ(probes.probes, 1);
    EXPECT_TRUE(monitor.measuredAt());
}

// Were the sampling mark left set after a throw, later requests would be dropped as if a probe
// were still running. The failed sample publishes no date, and the next one goes through.
TEST_F(MonitorSampling, AProbeThatThrowsStillEndsTheSample) {
    probes.failNext = true;
    sampleAt(1000);
    EXPECT_FALSE(monitor.isSampling());
    EXPECT_FALSE(monitor.measuredAt());
    sampleAt(1003);
    EXPECT_EQ(monitor.measuredAt(), 1003);
}

TEST_F(MonitorSampling, LeftoversChangeOnlyWithASearch) {
    probes.process(10, "worker", 0);
    probes.process(300, "node", 0);
    probes.process(301, "node", 0);
    probes.procs[301].ppid = 300;
    Leftover tree;
    tree.id = 300;
    tree.pids = {300, 301};
    // Matches the two node processes of 1000 each. Counting those as an application too would give
    // 5000 with the worker, not 3000.
    tree.memory = 2000;
    probes.found = {tree};
    sampleAt(1000);
    EXPECT_EQ(probes.searches, 1);
    ASSERT_EQ(monitor.leftovers().size(), 1u);
    // The tree's processes belong to no application.
    EXPECT_FALSE(monitor.app("proc:node"));
    EXPECT_EQ(monitor.memoryCounted(), 1000 + 2000);

    // 50 s later is not strictly more than 50: no search; the tree stays
    // even though its processes ended.
    probes.procs.erase(300);
    probes.procs.erase(301);
    probes.found.clear();
    announced.clear();
    sampleAt(1050);
    EXPECT_EQ(probes.searches, 1);
    EXPECT_EQ(monitor.leftovers().size(), 1u);
    EXPECT_EQ(announced[MonitorField::leftovers], 0);

    // A search that finds nothing publishes the empty list.
    sampleAt(1050.5);
    EXPECT_EQ(probes.searches, 2);
    EXPECT_TRUE(monitor.leftovers().empty());
    EXPECT_EQ(announced[MonitorField::leftovers], 1);
}

// Half a core over a minute would earn a history entry, but the pid belongs to a leftover tree. At
// 60 more than 50 s have passed, so a new search runs and finds the tree again.
TEST_F(MonitorSampling, LeftoverProcessesStayOutOfMinuteHistory) {
    probes.process(300, "node", 0);
    Leftover tree;
    tree.id = 300;
    tree.pids = {300};
    probes.found = {tree};
    sampleAt(0);
    probes.process(300, "node", 30);
    sampleAt(60);
    EXPECT_TRUE(monitor.minutes("proc:node").empty());
}

// Vitals are announced when their value differs; measuredAt, apps and runningApps with each of
// these samples, even if nothing moved; leftovers after a search. The first search announces
// leftovers although it found none.
TEST_F(MonitorSampling, AnnouncesOnlyWhatChanged) {
    probes.process(10, "worker", 0);
    sampleAt(1000);
    EXPECT_EQ(announced[MonitorField::vitals], 1);
    EXPECT_EQ(announced[MonitorField::measuredAt], 1);
    EXPECT_EQ(announced[MonitorField::apps], 1);
    EXPECT_EQ(announced[MonitorField::runningApps], 1);
    EXPECT_EQ(announced[MonitorField::leftovers], 1);

    // Same counters, no processor time moved: an equal reading.
    sampleAt(1003);
    EXPECT_EQ(announced[MonitorField::vitals], 1);
    EXPECT_EQ(announced[MonitorField::measuredAt], 2);
    EXPECT_EQ(announced[MonitorField::apps], 2);
    EXPECT_EQ(announced[MonitorField::runningApps], 2);
    EXPECT_EQ(announced[MonitorField::leftovers], 1);  // no search within 50 s

    probes.system.swapUsed = 4096;
    sampleAt(1006);
    EXPECT_EQ(announced[MonitorField::vitals], 2);
    EXPECT_EQ(monitor.vitals().swapUsed, 4096);
}

// A screen that draws the applications against the processor's figure
// must never see this sample's applications with the last one's figure.
TEST_F(MonitorSampling, EveryAnnouncementSeesTheWholeSample) {
    sampleWorker(1000, 0, 0, 0);
    sampleWorker(1003, 0, 50, 100);

    std::vector<std::pair<MonitorField, std::optional<double>>> seen;
    // Replaces the fixture's counter and reads the processor figure from inside the announcement,
    // so a field announced before the rest is stored would show the old 50 % instead of about
    // 61.06.
    monitor.onChange = [&](MonitorField f) { seen.emplace_back(f, monitor.vitals().cpu); };
    sampleWorker(1006, 3, 150, 200);
    const std::optional<double> cpu = monitor.vitals().cpu;
    ASSERT_TRUE(cpu);
    ASSERT_FALSE(seen.empty());
    // The equality check alone would pass if these two fields were not announced, so their
    // presence is tracked too.
    bool apps = false, vitals = false;
    for (const auto& [field, shown] : seen) {
        EXPECT_EQ(shown, cpu) << "field " << int(field);
        apps = apps || field == MonitorField::apps;
        vitals = vitals || field == MonitorField::vitals;
    }
    EXPECT_TRUE(apps);
    EXPECT_TRUE(vitals);
    EXPECT_EQ(monitor.measuredAt(), 1006);
}

TEST_F(MonitorSampling, ForgettingLeftoversIsOneChange) {
    std::vector<Leftover> trees(3);
    for (int i = 0; i < 3; ++i) {
        trees[i].id = 100 + i;
        trees[i].pids = {100 + i};
    }
    probes.found = trees;
    sampleAt(1000);
    announced.clear();
    // The unknown id 555 is passed over, and the trees that stay keep their order.
    monitor.forgetLeftovers({101, 555});
    EXPECT_EQ(announced[MonitorField::leftovers], 1);
    ASSERT_EQ(monitor.leftovers().size(), 2u);
    EXPECT_EQ(monitor.leftovers()[0].id, 100);
    EXPECT_EQ(monitor.leftovers()[1].id, 102);
}

TEST_F(MonitorSampling, ToolsSampleTwiceWithoutTheTimer) {
    probes.process(10, "worker", 0);
    probes.system.cpuTotal = 100;
    Leftover tree;
    tree.id = 300;
    tree.pids = {300};
    probes.found = {tree};
    clock.set(1000);
    double slept = 0;
    // The callback takes the place of the wait between the two probes: it moves the clock and
    // changes the machine. Clearing the found list shows that the second probe doesn't search
    // again, as the first result is still there afterwards.
    monitor.sampleForTools(3.0, [&](double gap) {
        slept = gap;
        clock.advance(gap);
        probes.process(10, "worker", 1.5);
        probes.system.cpuBusy = 25;
        probes.system.cpuTotal = 200;
        probes.found.clear();
    });
    EXPECT_EQ(slept, 3.0);
    EXPECT_EQ(probes.probes, 2);
    EXPECT_EQ(probes.searches, 1);
    EXPECT_NEAR(coresOf("proc:worker"), 0.5, 1e-9);  // raw over the gap
    ASSERT_TRUE(monitor.vitals().cpu);
    EXPECT_DOUBLE_EQ(*monitor.vitals().cpu, 25);
    ASSERT_EQ(monitor.leftovers().size(), 1u);  // the first probe's search
    EXPECT_EQ(monitor.measuredAt(), 1003);
    EXPECT_EQ(virtualTime.pending(), 0u);
}

// Days are rounded down, 1.99 to 1. Negative and NaN uptimes give 0; NaN needs its own care, since
// converting it to an integer is undefined in C++.
TEST(Vitals, UptimeAndTightness) {
    Vitals v(0);
    EXPECT_EQ(v.uptimeDays(1.99 * 86400), 1);
    EXPECT_EQ(v.uptimeDays(-5), 0);
    EXPECT_EQ(v.uptimeDays(NAN), 0);
    EXPECT_FALSE(v.memoryTight());
    v.pressure = 2;
    EXPECT_TRUE(v.memoryTight());
}

}  // namespace
}  // namespace kestrova
