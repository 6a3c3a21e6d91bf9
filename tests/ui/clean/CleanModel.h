#pragma once

#include "app/AppModel.h"
#include "core/Units.h"
#include "engine/storage/History.h"
#include "platform/DefaultsStore.h"
#include "tests/support/FakeTree.h"
#include "tests/support/VirtualTime.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace kestrova::test {

// The findings each scan gives, by script.
struct ScriptedFindings final : FindingsScanner {
    struct Script {
        std::vector<CleanItem> findings;
        int folders = 10;
    };
    std::deque<Script> scripts;
    std::vector<RunningApp> runningApps() override { return {}; }
    Result run(std::vector<RunningApp>, const ScanToken&, const std::function<void(const ScanProgress&)>&) override {
        Script s;
        if (!scripts.empty()) {
            s = scripts.front();
            scripts.pop_front();
        }
        return {s.findings, s.folders};
    }
};

// The Clean tab never cleans in these tests.
struct NoRemover final : FindingsRemover {
    std::vector<CleanItem> order(std::vector<CleanItem> items) override { return items; }
    RemovalResult run(const std::vector<CleanItem>&, const Remover::Progress&) override { return {}; }
    TrashEmptied emptied;  // what emptying the Trash reports
    TrashEmptied emptyTrash(const std::map<std::string, TrashedEntry>&) override { return emptied; }
    TrashOutcome trash(const std::string&, std::uint64_t) override { return {}; }
    std::optional<std::string> putBack(const TrashedEntry&, const std::string&) override { return std::nullopt; }
    std::function<std::optional<std::string>()> refusal;  // homeRefused(); none when empty
    std::optional<std::string> homeRefused() override { return refusal ? refusal() : std::nullopt; }
};

// A model on virtual time with a manual executor, scripted findings and a
// history and defaults in a temp folder.
class CleanModelTest : public ::testing::Test {
protected:
    static constexpr Date t0 = 1'700'000'000;

    FakeTree tree{"clean"};
    ManualClock clock{t0};
    VirtualScheduler scheduler{clock};
    ManualExecutor executor;
    ScriptedFindings scanner;
    NoRemover remover;
    std::unique_ptr<History> history;
    std::unique_ptr<DefaultsStore> defaults;
    std::unique_ptr<AppModel> model;
    DiskInfo disk{"Home", 500 * GB, 50 * GB};  // what every disk reading gives
    bool dryRun = false;
    FindingsRemover* cleaner = nullptr;  // the remover, NoRemover unless set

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
        s.remover = cleaner ? cleaner : &remover;
        s.dryRun = dryRun;
        s.history = history.get();
        s.defaults = defaults.get();
        s.readDisk = [this] { return disk; };
        s.env.home = tree.folder("home");
        s.env.xdgDataHome = tree.folder("home/.local/share");
        s.env.xdgConfigHome = tree.folder("home/.config");
        s.env.xdgCacheHome = tree.folder("home/.cache");
        s.env.logPath = tree.path("log.txt");
        model = std::make_unique<AppModel>(std::move(s));
        return *model;
    }

    // Starts a scan that will find `findings` and finishes it.
    void scanFinding(std::vector<CleanItem> findings) {
        scanner.scripts.push_back({std::move(findings), 10});
        model->scan();
        executor.finishAll();
    }
};

inline CleanItem finding(const std::string& id, Tier tier, std::int64_t size) {
    CleanItem i;
    i.id = id;
    i.name = id;
    i.tier = tier;
    i.size = size;
    return i;
}

}  // namespace kestrova::test
