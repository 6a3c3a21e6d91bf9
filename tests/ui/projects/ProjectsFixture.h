/*
 * Runs a real AppModel, Monitor and ProjectActions in tests with nothing scanned, deleted or
 * signalled. Small fakes answer for the scanner, the remover, the rebuilds, the process stops and
 * the probe, and a test steers some of them through their public fields. The clock, scheduler and
 * executors belong to the fixture, so time and queued work are in the test's hands. A test fills
 * `probes` and `cwds`, calls probe() to have the monitor sample, then acts through `actions` or
 * `model`.
 */
#pragma once

#include "app/AppModel.h"
#include "app/Monitor.h"
#include "app/ProcessFixes.h"
#include "engine/monitor/ProbeSource.h"
#include "engine/storage/History.h"
#include "platform/DefaultsStore.h"
#include "tests/support/FakeTree.h"
#include "tests/support/VirtualTime.h"
#include "tests/ui/design/DesignTestApp.h"
#include "ui/projects/ProjectActions.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace kestrova::test {

struct NoScanner final : FindingsScanner {
    std::vector<RunningApp> runningApps() override { return {}; }
    Result run(std::vector<RunningApp>, const ScanToken&, const std::function<void(const ScanProgress&)>&) override {
        return {};
    }
};

// Removes what it is given but the ids told to fail.
struct ListRemover final : FindingsRemover {
    std::set<std::string> failing;
    std::vector<CleanItem> order(std::vector<CleanItem> items) override { return Remover::order(std::move(items)); }
    RemovalResult run(const std::vector<CleanItem>& items, const Remover::Progress&) override {
        RemovalResult r;
        for (const auto& item : items) {
            // A failure does not stop the rest: items a, b and c with b failing give removed 2,
            // the ids a and c, and one failure line that starts with b's name.
            if (failing.count(item.id)) {
                r.failures.push_back(item.name + ": it would not go");
                continue;
            }
            ++r.removed;
            r.removedIDs.insert(item.id);
        }
        return r;
    }
    TrashEmptied emptyTrash(const std::map<std::string, TrashedEntry>&) override { return {}; }
    TrashOutcome trash(const std::string&, std::uint64_t) override { return {}; }
    std::optional<std::string> putBack(const TrashedEntry&, const std::string&) override { return std::nullopt; }
};

// Every rebuild finds no cards; the monitor has always sampled.
struct NoCards final : RefreshWork {
    std::optional<Processes> processes() override { return Processes{}; }
    std::vector<ProjectCard> projects(const std::vector<CleanItem>&, const Processes&) override { return {}; }
    std::optional<SharedPackages> sharedPackages(const ProjectCard&) override { return std::nullopt; }
    std::optional<GrowthReport> growth(Date) override { return GrowthReport{}; }
    StorageReport measureStorage(const ScanToken&, const std::function<void(const StorageReport&)>&) override {
        return {};
    }
};

// Stops that never signal anything: they answer `stopped` after `delay`.
struct ScriptedStops final : ProcessFixes {
    explicit ScriptedStops(Scheduler& scheduler) : scheduler(scheduler) {}
    // Quit, relaunch and restart succeed inside the call itself; only stop waits and leaves an
    // entry in `calls`.
    void quit(const AppUsage&, std::function<void(Actions::Outcome)> done) override { done(Actions::Outcome::done()); }
    void relaunch(const AppUsage&, std::function<void(Actions::Outcome)> done) override {
        done(Actions::Outcome::done());
    }
    void stop(const std::vector<Leftover>& leftovers, std::function<void(int)> done) override {
        std::string roots;
        for (const auto& tree : leftovers) roots += " " + std::to_string(tree.id);
        calls.push_back("stop" + roots);
        // Copies `stopped` now, so a later change to it affects the next stop and not the one
        // under way. The entry added above reads like "stop 1 5", with the root ids in the order
        // given.
        scheduler.after(delay, [done, n = stopped] { done(n); });
    }
    void restart(std::function<void(Actions::Outcome)> done) override { done(Actions::Outcome::done()); }

    Scheduler& scheduler;
    double delay = 2.3;
    int stopped = 1;
    std::vector<std::string> calls;
};

// Processes and leftover trees by hand; a probe takes them as they are.
struct HandProbes final : ProbeSource {
    Snapshot snap;
    std::vector<Leftover> trees;
    std::map<std::int32_t, RunningApp> runningApps() override { return {}; }
    Snapshot snapshot() override { return snap; }
    std::vector<Leftover> leftovers(const Snapshot&, const std::map<std::int32_t, RunningApp>&) override {
        return trees;
    }
};

inline CleanItem buildFolder(const std::string& id, std::int64_t size) {
    CleanItem i;
    i.id = id;
    i.name = id;
    i.tier = Tier::rebuildable;
    i.size = size;
    return i;
}

// A model on virtual time with scripted stops, cleans and rebuilds, and a
// monitor whose probe the test writes; the working folders of processes
// come from `cwds`.
class ProjectsTest : public ::testing::Test {
protected:
    static constexpr Date t0 = 1'700'000'000;
    FakeTree tree{"projects"};
    // Members are built from top to bottom, and scheduler, live and fixes are each handed members
    // declared above them, so this order has to stay.
    ManualClock clock{t0};
    VirtualScheduler scheduler{clock};
    ManualExecutor executor;
    ManualExecutor probeJobs;
    NoScanner scanner;
    ListRemover remover;
    NoCards work;
    HandProbes probes;
    Monitor live{clock, &scheduler, &probeJobs, probes};
    ScriptedStops fixes{scheduler};
    std::unique_ptr<History> history;
    std::unique_ptr<DefaultsStore> defaults;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<ProjectActions> actions;
    std::map<std::int32_t, std::string> cwds;
    const std::string home = "/home/u";

    void SetUp() override {
        designApp();
        history = std::make_unique<History>(tree.folder("support"), clock, Saving::off);
        defaults = std::make_unique<DefaultsStore>(tree.path("defaults.json"));
        // Holds plain pointers: the fixture keeps ownership, so history and defaults are made
        // first and must outlive the model.
        ModelServices s;
        s.clock = &clock;
        s.scheduler = &scheduler;
        s.executor = &executor;
        s.scanner = &scanner;
        s.remover = &remover;
        s.history = history.get();
        s.defaults = defaults.get();
        s.monitor = &live;
        s.work = &work;
        s.fixes = &fixes;
        s.readDisk = [] { return DiskInfo{"Home", 500'000'000'000, 50'000'000'000}; };
        // A folder in the test's own tree, while facts() reports the fixed path in `home`; the two
        // are different paths.
        s.env.home = tree.folder("home");
        s.env.logPath = tree.path("log.txt");
        model = std::make_unique<AppModel>(std::move(s));
        actions = std::make_unique<ProjectActions>(*model, live);
        actions->setFacts([this] { return facts(); });
        probe();
    }
    void TearDown() override {
        // The actions were built on the model, so they go first, and the model goes before the
        // services it was given pointers to.
        actions.reset();
        model.reset();
        Tools::rendering = false;
        flushDeletes();
    }

    ProjectFacts facts() {
        ProjectFacts f;
        f.home = home;
        // Looks the pid up at call time, so entries added to `cwds` later count. An unknown pid
        // gives nullopt, not an empty path.
        f.cwd = [this](std::int32_t pid) -> std::optional<std::string> {
            const auto it = cwds.find(pid);
            return it == cwds.end() ? std::nullopt : std::optional<std::string>(it->second);
        };
        return f;
    }
    void probe() { live.core().sampleForTools(0, [](double) {}); }
    // Adds the process or replaces the one with the same pid. The monitor has to sample again,
    // through probe(), to pick it up, while its working folder can be looked up at once.
    void process(std::int32_t pid, const std::string& name, const std::string& cwd) {
        ProcRecord r;
        r.pid = pid;
        r.name = name;
        probes.snap.procs[pid] = r;
        cwds[pid] = cwd;
    }
};

}  // namespace kestrova::test
