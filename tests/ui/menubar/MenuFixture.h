#pragma once

#include "app/AppModel.h"
#include "app/Monitor.h"
#include "core/Rendering.h"
#include "engine/monitor/ProbeSource.h"
#include "engine/storage/History.h"
#include "platform/DefaultsStore.h"
#include "tests/support/FakeTree.h"
#include "tests/support/VirtualTime.h"
#include "tests/ui/design/DesignTestApp.h"
#include "ui/design/Timeline.h"
#include "ui/menubar/Prefs.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace kestrova::test {

// Finds nothing; counts its runs.
struct EmptyScanner final : FindingsScanner {
    int runs = 0;
    std::vector<RunningApp> runningApps() override { return {}; }
    Result run(std::vector<RunningApp>, const ScanToken&, const std::function<void(const ScanProgress&)>&) override {
        ++runs;
        return {};
    }
};

struct NoRemover final : FindingsRemover {
    std::vector<CleanItem> order(std::vector<CleanItem> items) override { return items; }
    RemovalResult run(const std::vector<CleanItem>&, const Remover::Progress&) override { return {}; }
    TrashEmptied emptyTrash(const std::map<std::string, TrashedEntry>&) override { return {}; }
    TrashOutcome trash(const std::string&, std::uint64_t) override { return {}; }
    std::optional<std::string> putBack(const TrashedEntry&, const std::string&) override { return std::nullopt; }
};

inline DiskInfo diskWith(std::int64_t available, std::int64_t total = 500'000'000'000) {
    return {"Home", total, available};
}

// Sets the rendering flag for one test.
struct Rendering {
    Rendering() { Tools::rendering = true; }
    ~Rendering() { Tools::rendering = false; }
};

// The real model on virtual time, a manual executor, a scanner that finds
// nothing, a scripted disk, and its history and defaults in a temp folder.
class MenuModelTest : public ::testing::Test {
protected:
    static constexpr Date t0 = 1'700'000'000;

    FakeTree tree{"menu"};
    ManualClock clock{t0};
    VirtualScheduler scheduler{clock};
    ManualExecutor executor;
    EmptyScanner scanner;
    NoRemover remover;
    DiskInfo disk = diskWith(50'000'000'000);
    std::unique_ptr<History> history;
    std::unique_ptr<DefaultsStore> defaults;
    std::unique_ptr<AppModel> model;
    Monitor* monitor = nullptr;
    std::function<void(ModelServices&)> moreServices;

    Environment env() {
        Environment e;
        e.home = tree.folder("home");
        e.xdgDataHome = tree.folder("home/.local/share");
        e.xdgConfigHome = tree.folder("home/.config");
        e.xdgCacheHome = tree.folder("home/.cache");
        e.logPath = tree.path("log.txt");
        return e;
    }

    AppModel& make() {
        // A model made before lets go of the history it was given first.
        model.reset();
        history = std::make_unique<History>(tree.folder("support"), clock);
        defaults = std::make_unique<DefaultsStore>(tree.path("defaults.json"));
        ModelServices s;
        s.clock = &clock;
        s.scheduler = &scheduler;
        s.executor = &executor;
        s.scanner = &scanner;
        s.remover = &remover;
        s.history = history.get();
        s.defaults = defaults.get();
        s.monitor = monitor;
        s.readDisk = [this] { return disk; };
        s.env = env();
        if (moreServices) moreServices(s);
        model = std::make_unique<AppModel>(std::move(s));
        return *model;
    }
};

// A machine with no processes to report.
struct NoProbes final : ProbeSource {
    std::map<std::int32_t, RunningApp> runningApps() override { return {}; }
    Snapshot snapshot() override { return {}; }
    std::vector<Leftover> leftovers(const Snapshot&, const std::map<std::int32_t, RunningApp>&) override {
        return {};
    }
};

// The real model on virtual time and a monitor that never samples by
// itself, with the panel's shape kept in memory.
class MenuPanelTest : public MenuModelTest {
protected:
    NoProbes probes;
    Monitor mon{clock, nullptr, nullptr, probes};
    Prefs prefs{nullptr};
    int windowOpened = 0;

    void SetUp() override {
        designApp();
        monitor = &mon;
        make();
        model->menuBarReady([this] { ++windowOpened; });
    }
    void TearDown() override {
        Tools::rendering = false;
        flushDeletes();
    }
    static void advance(double s) { Timeline::shared().advance(s); }
};

}  // namespace kestrova::test
