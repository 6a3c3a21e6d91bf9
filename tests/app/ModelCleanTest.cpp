#include "tests/app/ModelFixture.h"

#include "core/FS.h"
#include "core/Fmt.h"
#include "engine/cleanup/FileOps.h"
#include "engine/storage/Growth.h"
#include "engine/storage/StorageScan.h"
#include "platform/PathText.h"
#include "tests/app/RealRemoval.h"
#include "tests/support/DiskFreed.h"
#include "tests/support/DiskUsage.h"
#include "tests/support/OwnMounts.h"
#include "tests/support/ScopedEnv.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

namespace kestrova {
namespace {

using test::finding;
using test::freedBy;
using test::text;
using Field = AppModel::Field;

class ModelClean : public test::ModelTest {
protected:
    std::vector<CleanReport> told;
    int refusals = 0;
    AppModel::CleanFinished recorder() {
        return [this](const std::optional<CleanReport>& report) {
            if (report)
                told.push_back(*report);
            else
                ++refusals;
        };
    }
    // Runs the clean's job and its settling wait with free space `after`.
    void finishClean(std::int64_t after) {
        executor.finishAll();
        disk = test::diskWith(after);
        scheduler.advance(AppModel::cleanSettleSeconds);
    }
    std::vector<std::pair<std::int64_t, std::string>> records() {
        std::vector<std::pair<std::int64_t, std::string>> out;
        for (const auto& c : history->data().cleans) out.emplace_back(c.freed, c.label);
        return out;
    }
};

TEST_F(ModelClean, NothingUnlockedIsRefusedAndTheCallerTold) {
    auto& m = make();
    m.setConfirming(true);
    m.clean({finding("open", Tier::safe, 1, {}, true, "Open")}, "projects", std::nullopt, recorder());
    EXPECT_FALSE(m.confirming());
    ASSERT_TRUE(m.toast());
    EXPECT_EQ(m.toast()->text, "Nothing is ticked, so there is nothing to clear.");
    EXPECT_EQ(m.toast()->kind, Toast::Kind::info);
    EXPECT_EQ(refusals, 1);
    EXPECT_FALSE(m.isCleaning());
    EXPECT_EQ(executor.pending(), 0u);
}

TEST_F(ModelClean, ASecondCleanIsRefusedAndTheRunningOneLeftAlone) {
    auto& m = make();
    m.setItems({finding("npm", Tier::safe, 1), finding("yarn", Tier::safe, 1)});
    m.clean({m.items()[0]});
    const auto running = m.cleanProgress();
    m.clean({m.items()[1]}, "projects", std::nullopt, recorder());
    EXPECT_EQ(m.toast()->text, "Kestrova is still clearing the last batch. Try again when it finishes.");
    EXPECT_EQ(refusals, 1);
    EXPECT_EQ(m.cleanProgress(), running);
    EXPECT_EQ(executor.pending(), 1u);
}

TEST_F(ModelClean, ARunningScanIsStoppedFirstAndNeverArrives) {
    auto& m = make();
    m.setItems({finding("npm", Tier::safe, 1)});
    m.scan();            // job 0
    m.clean(m.items());  // job 1
    EXPECT_FALSE(m.isScanning());
    EXPECT_NE(log().find("scan stopped"), std::string::npos);
    scanner.scripts.push_back({{}, {finding("late", Tier::safe, 1)}, 3, false});
    executor.finish(0);
    EXPECT_EQ(m.items()[0].id, "npm");
    EXPECT_TRUE(m.isCleaning());
}

TEST_F(ModelClean, ProgressFollowsTheRemoverInRemovalOrder) {
    auto& m = make();
    auto trash = finding("trash-me", Tier::yourCall, 1);
    trash.removal = Removal::trash();
    auto del = finding("delete-me", Tier::safe, 1);
    m.clean({trash, del});
    ASSERT_TRUE(m.cleanProgress());
    EXPECT_EQ(m.cleanProgress()->label, "delete-me") << "deletions go first";
    EXPECT_EQ(m.cleanProgress()->total, 2);
    EXPECT_EQ(m.cleanProgress()->done, 0);
    EXPECT_EQ(executor.priorityOfNext(), TaskPriority::userInitiated);
    executor.finishAll();
    ASSERT_TRUE(m.cleanProgress()) << "still cleaning while free space settles";
    EXPECT_EQ(m.cleanProgress()->done, 2);
    EXPECT_EQ(m.cleanProgress()->label, "");
    scheduler.advance(AppModel::cleanSettleSeconds);
    EXPECT_FALSE(m.isCleaning());
}

TEST_F(ModelClean, FreedComesFromFreeSpaceAndIsNeverNegative) {
    disk = test::diskWith(20 * GB);
    auto& m = make();
    m.setItems({finding("a", Tier::safe, 1), finding("b", Tier::safe, 1), finding("c", Tier::safe, 1)});
    m.clean(m.items(), "window", std::nullopt, recorder());
    finishClean(19'500'000'000);
    ASSERT_TRUE(m.report());
    EXPECT_EQ(m.report()->freed, 0);
    EXPECT_EQ(m.report()->availableAfter, 19'500'000'000);
    EXPECT_TRUE(records().empty()) << "0 bytes leave no record";
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], *m.report());

    disk = test::diskWith(20 * GB);
    m.setItems({finding("a", Tier::safe, 1), finding("b", Tier::safe, 1), finding("c", Tier::safe, 1)});
    m.clean(m.items());
    finishClean(21 * GB);
    EXPECT_EQ(m.report()->freed, 1 * GB);
    EXPECT_EQ(records(), (std::vector<std::pair<std::int64_t, std::string>>{{1 * GB, "3 items"}}));
}

TEST_F(ModelClean, DryRunTakesThePretendedTotal) {
    dryRun = true;
    remover.pretendFreed = 700 * MB;
    auto& m = make();
    m.setItems({finding("a", Tier::safe, 1)});
    m.clean(m.items(), "window", "Caches");
    finishClean(disk.available);
    EXPECT_EQ(m.report()->freed, 700 * MB);
    EXPECT_EQ(records(), (std::vector<std::pair<std::int64_t, std::string>>{{700 * MB, "Caches"}}));
}

// The application hands the model the process's environment, as the remover
// reads it: under KESTROVA_DRYRUN both pretend, and the report, the history
// and the toast take the pretended total, not the unchanged disk.
TEST_F(ModelClean, TheProcessDryRunSwitchReachesTheModel) {
    for (const std::string value : {"1", ""}) {
        SCOPED_TRACE(value.empty() ? "empty" : value);
        test::ScopedEnv vars{{"KESTROVA_DRYRUN", value},
                             {"HOME", tree.folder("home")},
                             {"BRUSHWHEEL_LOG", logPath()},
                             {"KESTROVA_SUPPORT", supportDir()}};
        moreServices = [](ModelServices& s) { s.env = Environment::read(); };
        remover.pretendFreed = 700 * MB;
        auto& m = make();
        ASSERT_TRUE(DryRunSetting::live(Environment::read()).on) << "the remover pretends";
        m.setItems({finding("a", Tier::safe, 1)});
        m.clean(m.items(), "projects", "Caches");
        finishClean(disk.available);
        ASSERT_TRUE(m.report());
        EXPECT_EQ(m.report()->freed, 700 * MB);
        ASSERT_TRUE(m.toast());
        EXPECT_EQ(m.toast()->text, "Freed 700 MB. The next install brings the packages back.");
    }
}

// A cleared cache whose files lie compressed came to more than the disk
// gives back: where the disk gave back a tenth less or more, the toast says
// both, the files' size and what the disk gave back, and why; otherwise, and
// for files that do not lie compressed, it says what the disk gave back.
TEST_F(ModelClean, ACompressedCacheSaysWhatTheDiskGaveBack) {
    const struct {
        const char* what;
        bool compressed;
        std::int64_t gave;
        const char* toast;
    } cases[] = {
        {"compressed, far less back", true, 300 * MB,
         "Freed 1.0 GB of files; the disk gave back 300 MB (it compresses files). Apps refill their caches "
         "as you "
         "use them."},
        {"compressed, nearly all back", true, 950 * MB,
         "Freed 950 MB. Apps refill their caches as you use them."},
        {"compressed, more back", true, 1'020 * MB,
         "Freed 1.0 GB. Apps refill their caches as you use them."},
        {"not compressed", false, 300 * MB, "Freed 300 MB. Apps refill their caches as you use them."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        disk = test::diskWith(20 * GB);
        auto& m = make();
        CleanItem cache = finding("pip", Tier::safe, GB);
        if (c.compressed) cache.compressed = GB;
        m.setItems({cache});
        m.clean(m.items(), "home", "Caches");
        finishClean(20 * GB + c.gave);
        ASSERT_TRUE(m.report());
        EXPECT_EQ(m.report()->freed, c.gave);
        ASSERT_TRUE(m.toast());
        EXPECT_EQ(m.toast()->text, c.toast);
        model.reset();
    }
}

TEST_F(ModelClean, ToastBySource) {
    struct Case {
        std::string source;
        std::size_t failures;
        std::optional<std::string> toast;
        Toast::Kind kind;
        bool summary;
        std::vector<std::string> doneToday;
        int notRemoved = 0;  // of the failures, those of which nothing went
    };
    const std::vector<Case> cases{
        {"home",
         0,
         "Freed 1.5 GB. Apps refill their caches as you use them.",
         Toast::Kind::ok,
         false,
         {"Caches cleared"}},
        {"projects",
         0,
         "Freed 1.5 GB. The next install brings the packages back.",
         Toast::Kind::ok,
         false,
         {}},
        {"menu", 1, "1 of 4 could not be fully cleared.", Toast::Kind::problem, false, {}},
        {"menu", 1, "1 of 4 could not be cleared.", Toast::Kind::problem, false, {}, 1},
        {"menu", 2, "1 of 4 could not be cleared and 1 only in part.", Toast::Kind::problem, false, {}, 1},
        {"menu", 0, std::nullopt, Toast::Kind::ok, false, {}},
        {"window", 1, std::nullopt, Toast::Kind::ok, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source + " with " + std::to_string(c.failures) + " failures");
        disk = test::diskWith(20 * GB);
        make();
        model->setItems({finding("a", Tier::safe, 1), finding("b", Tier::safe, 1),
                         finding("c", Tier::safe, 1), finding("d", Tier::safe, 1)});
        remover.failing = c.failures == 2   ? std::set<std::string>{"b", "c"}
                          : c.failures == 1 ? std::set<std::string>{"b"}
                                            : std::set<std::string>{};
        remover.notRemoved = c.notRemoved;
        model->clean(model->items(), c.source);
        finishClean(21'500'000'000);
        EXPECT_EQ(model->toast() ? std::optional(model->toast()->text) : std::nullopt, c.toast);
        if (c.toast) {
            EXPECT_EQ(model->toast()->kind, c.kind);
            EXPECT_DOUBLE_EQ(model->toast()->seconds, 3.8);
        }
        EXPECT_EQ(model->cleanSummary().has_value(), c.summary);
        if (c.summary) {
            EXPECT_EQ(model->cleanSummary()->before, 20 * GB);
            EXPECT_EQ(model->cleanSummary()->report, *model->report());
            EXPECT_EQ(model->cleanSummary()->items.size(), 4u);
        }
        EXPECT_EQ(model->doneToday(), c.doneToday);
        EXPECT_EQ(model->report()->source, c.source);
        executor.finishAll();
        EXPECT_EQ(work.builds.size(), 1u) << "the project cards are rebuilt";
        work.builds.clear();
        model.reset();
    }
}

TEST_F(ModelClean, FailedFindingsStayAndEveryChoiceIsForgotten) {
    auto& m = make();
    const auto a = finding("a", Tier::safe, 1), b = finding("b", Tier::safe, 1),
               c = finding("c", Tier::safe, 1);
    m.setItems({a, b, c});
    m.setAll(Tier::safe, true);
    remover.failing = {"b"};
    remover.notMoved = 1;
    m.clean({a, b});
    finishClean(disk.available);
    std::vector<std::string> left;
    for (const auto& i : m.items()) left.push_back(i.id);
    EXPECT_EQ(left, (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(m.selected(), (std::set<std::string>{"b", "c"})) << "a failed finding keeps its tick";
    EXPECT_EQ(m.overrides(), (std::map<std::string, bool>{{"c", true}}));
    EXPECT_EQ(m.report()->failures, std::vector<std::string>{"b: it would not go"});
    EXPECT_EQ(m.report()->notMoved, 1) << "what the remover knows of what went is carried";
    EXPECT_EQ(m.report()->removedCount, 1);
    EXPECT_EQ(m.report()->removedIDs, std::set<std::string>{"a"});
}

// A clean takes only part of an old cache and of a project's packages: the
// Clean list, Home's card, the tray's caches and the project cards show
// what is left of each, measured again, not what the scan found.
TEST_F(ModelClean, AFindingThatWentInPartShowsWhatIsLeft) {
    const std::string cacheDir = tree.folder("home/.cache/oldtool-a");
    const std::string packages = tree.folder("home/code/shop/node_modules");
    tree.file("home/.cache/oldtool-a/gone.bin", 2 * MB, "x");
    tree.file("home/.cache/oldtool-a/kept.bin", 1 * MB, "x");
    tree.file("home/code/shop/node_modules/gone/index.js", 1 * MB, "x");
    tree.file("home/code/shop/node_modules/kept/index.js", 512 * 1024, "x");
    auto cache = finding("oldtool-a", Tier::safe, 336 * MB, CacheKind::idle);
    cache.paths = {cacheDir};
    const auto other = finding("oldtool-b", Tier::safe, 400 * MB, CacheKind::idle);
    auto project = finding("project:shop", Tier::rebuildable, 124 * MB);
    project.paths = {packages};
    auto& m = make();
    const auto homeCard = [&m]() -> std::string {
        const std::vector<Rec> recs = m.recs();
        const auto it = std::find_if(recs.begin(), recs.end(), [](const Rec& r) { return r.id == "caches"; });
        return it == recs.end() ? "" : it->title;
    };
    scanFinding({cache, other, project});
    ASSERT_EQ(homeCard(), "Clear 736 MB of old caches");
    remover.failing = remover.partly = {cache.id, project.id};
    remover.removing = [](const CleanItem& item) {
        for (const auto& p : item.paths)
            for (const auto& entry : std::filesystem::directory_iterator(p))
                if (entry.path().filename() == "gone.bin" || entry.path().filename() == "gone")
                    std::filesystem::remove_all(entry.path());
    };
    m.clean({cache, project});
    finishClean(disk.available + 3 * MB);

    const std::int64_t cacheLeft = FS::measure({cacheDir}).exclusive, packagesLeft = FS::measure({packages}).exclusive;
    ASSERT_LT(cacheLeft, 2 * MB);
    std::map<std::string, std::int64_t> shown;
    for (const auto& item : m.items()) shown[item.id] = item.size;
    EXPECT_EQ(shown, (std::map<std::string, std::int64_t>{
                         {cache.id, cacheLeft}, {other.id, 400 * MB}, {project.id, packagesLeft}}));
    std::int64_t tray = 0;
    for (const auto& item : m.cachesToClear()) tray += item.size;
    EXPECT_EQ(tray, 400 * MB + cacheLeft);
    EXPECT_EQ(homeCard(), "Clear " + Fmt::bytes(400 * MB + cacheLeft) + " of old caches");
    executor.finishAll();
    ASSERT_FALSE(work.builds.empty()) << "the project cards are built again";
    const auto& built = work.builds.back();
    const auto shop = std::find_if(built.begin(), built.end(), [&](const CleanItem& i) { return i.id == project.id; });
    ASSERT_NE(shop, built.end());
    EXPECT_EQ(shop->size, packagesLeft);
}

TEST_F(ModelClean, CachesToClearDependsOnSpace) {
    auto& m = make();
    m.setItems({finding("idle", Tier::safe, 1, CacheKind::idle),
                finding("active", Tier::safe, 1, CacheKind::active), finding("plain", Tier::safe, 1),
                finding("locked", Tier::safe, 1, CacheKind::idle, true, "Open"),
                finding("build", Tier::rebuildable, 1, CacheKind::idle)});
    auto ids = [&] {
        std::vector<std::string> out;
        for (const auto& i : m.cachesToClear()) out.push_back(i.id);
        return out;
    };
    EXPECT_EQ(ids(), std::vector<std::string>{"idle"});
    disk = test::diskWith(9 * GB);
    m.refreshDisk();
    EXPECT_EQ(ids(), (std::vector<std::string>{"idle", "active", "plain"}));

    m.cleanSafeNow();
    ASSERT_TRUE(m.cleanProgress());
    EXPECT_EQ(m.cleanProgress()->source, "menu");
    finishClean(10 * GB);
    EXPECT_EQ(records(), (std::vector<std::pair<std::int64_t, std::string>>{{1 * GB, "Caches"}}));
}

TEST_F(ModelClean, ARemoverThatThrowsStillEndsTheClean) {
    auto& m = make();
    m.setItems({finding("a", Tier::safe, 1)});
    remover.throws = true;
    m.clean(m.items(), "menu", std::nullopt, recorder());
    finishClean(disk.available);
    EXPECT_FALSE(m.isCleaning());
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].removedCount, 0);
    EXPECT_EQ(told[0].failures, std::vector<std::string>{"The clean stopped before it finished."});
    EXPECT_EQ(m.items().size(), 1u);
}

// --- Emptying the Trash.

class ModelTrash : public ModelClean {
protected:
    AppModel& afterAClean(std::int64_t trashed) {
        disk = test::diskWith(20 * GB);
        auto& m = make();
        m.setItems({finding("a", Tier::yourCall, 1)});
        remover.trashedBytes = trashed;
        m.clean(m.items());
        finishClean(20 * GB);
        executor.finishAll();  // the project cards the clean rebuilds
        return m;
    }
    void finishTrash(std::int64_t after) {
        executor.finishAll();
        disk = test::diskWith(after);
        scheduler.advance(AppModel::trashSettleSeconds);
    }
};

// The freed figure is what the emptying removed; free space, which other
// programs move too, is only read for what is free now.
TEST_F(ModelTrash, SuccessFoldsWhatWentIntoTheReport) {
    auto& m = afterAClean(2 * GB);
    m.emptyTrash();
    m.emptyTrash();
    EXPECT_TRUE(m.emptyingTrash());
    EXPECT_EQ(executor.pending(), 1u) << "one emptying at a time";
    remover.trashDone = Expunged{2, 1'900'000'000, 0, 0};
    finishTrash(21'868'000'000);
    EXPECT_EQ(remover.trashRuns, 1);
    EXPECT_FALSE(m.emptyingTrash());
    EXPECT_EQ(m.report()->freed, 1'900'000'000);
    EXPECT_EQ(m.report()->trashed, 0);
    EXPECT_EQ(m.report()->emptied, remover.trashDone);
    EXPECT_EQ(m.report()->availableAfter, 21'868'000'000);
    EXPECT_EQ(records(), (std::vector<std::pair<std::int64_t, std::string>>{{1'900'000'000, "Trash"}}));
    EXPECT_EQ(m.disk().available, 21'868'000'000) << "the disk is read again";
}

TEST_F(ModelTrash, AProblemBecomesAFailureLine) {
    auto& m = afterAClean(2 * GB);
    remover.trashProblem = "it would not empty";
    m.emptyTrash();
    finishTrash(25 * GB);
    EXPECT_EQ(m.report()->failures, std::vector<std::string>{"Empty Trash: it would not empty"});
    EXPECT_EQ(m.report()->notRemoved, 1) << "nothing of it went";
    EXPECT_EQ(m.report()->trashed, 2 * GB);
    EXPECT_EQ(m.report()->freed, 0);
    EXPECT_TRUE(records().empty());
    EXPECT_FALSE(m.emptyingTrash());
}

TEST_F(ModelTrash, AProblemAfterPartWentIsNotFullyRemoved) {
    auto& m = afterAClean(2 * GB);
    remover.trashProblem = "it would not empty";
    remover.trashDone = Expunged{1, 500'000'000, 0, 0};
    m.emptyTrash();
    finishTrash(25 * GB);
    EXPECT_EQ(m.report()->failures, std::vector<std::string>{"Empty Trash: it would not empty"});
    EXPECT_EQ(m.report()->notRemoved, 0);
    EXPECT_EQ(m.report()->trashed, 1'500'000'000);
    EXPECT_EQ(m.report()->freed, 500'000'000);
}

// Of files that lie compressed the disk gives back less than the files came
// to, and less than the most the remover counts they take: emptying them
// from the Trash counts what the disk gave back, read from its free space
// before and after, and the words say both; a Trash of files that do not lie
// compressed counts what the emptying removed, as before.
TEST_F(ModelTrash, EmptyingCompressedFilesCountsWhatTheDiskGaveBack) {
    const struct {
        const char* what;
        bool compressed;
        std::int64_t freed;
        const char* words;
    } cases[] = {
        {"compressed", true, 6 * MB, "Freed 30 MB of files; the disk gave back 6 MB (it compresses files)"},
        {"not compressed", false, 30 * MB, "Freed 30 MB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        disk = test::diskWith(20 * GB);
        auto& m = make();
        CleanItem log = finding("server.log", Tier::yourCall, 30 * MB);
        log.removal = Removal::trash();
        if (c.compressed) log.compressed = 30 * MB;
        m.setItems({log});
        remover.trashedBytes = 30 * MB;
        remover.trashedTo = {{"/home/me/server.log", TrashedEntry{"/trash/files/server.log", 1, 2}}};
        m.clean(m.items());
        finishClean(20 * GB);
        executor.finishAll();
        remover.trashDone = Expunged{1, 30 * MB, 0, 0};
        m.emptyTrash();
        finishTrash(20 * GB + 6 * MB);
        ASSERT_TRUE(m.report());
        EXPECT_EQ(m.report()->freed, c.freed);
        EXPECT_EQ(ModelRules::freedWords(*m.report()), c.words);
        ASSERT_FALSE(records().empty());
        EXPECT_EQ(records().back(), std::make_pair(c.freed, std::string("Trash")))
            << "the Home chip counts what the disk gave back";
        model.reset();
    }
}

// What an emptying left of the clean's entries in the Trash stayed: the
// clean did not end with everything gone, and where it took none of them
// and nothing else was freed, nothing went.
TEST_F(ModelTrash, EntriesItKeptStayed) {
    const struct {
        const char* what;
        Expunged done;
        ModelRules::CleanEnd end;
        const char* title;
    } cases[] = {
        {"all went", Expunged{2, 2 * GB, 0, 0}, ModelRules::CleanEnd::allWent, "Freed 2.0 GB"},
        {"every entry had changed", Expunged{0, 0, 2, 0}, ModelRules::CleanEnd::nothingWent, "Nothing was emptied"},
        {"one could not be told apart", Expunged{1, 1 * GB, 0, 0, 1}, ModelRules::CleanEnd::partWent,
         "Freed 1.0 GB"},
        {"none could be told apart", Expunged{0, 0, 0, 0, 2}, ModelRules::CleanEnd::nothingWent,
         "Nothing was emptied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto& m = afterAClean(2 * GB);
        remover.trashDone = c.done;
        m.emptyTrash();
        finishTrash(25 * GB);
        ASSERT_TRUE(m.report());
        EXPECT_TRUE(m.report()->failures.empty());
        EXPECT_EQ(ModelRules::cleanEnd(*m.report()), c.end);
        EXPECT_EQ(ModelRules::cleanTitle(*m.report()), c.title);
        model.reset();
    }
}

// A clean refused whole (its findings under a mount, a home away) moves
// nothing to the Trash: the banner it brings still offers to empty what the
// last clean left there, and Empty Trash takes those entries. A clean of
// which something went, or one after the Trash was emptied, offers nothing
// of the last one.
TEST_F(ModelTrash, ARefusedCleanKeepsTheLastCleansEmptyTrash) {
    const std::map<std::string, TrashedEntry> moved{{"/h/Downloads/a.iso", TrashedEntry{"/h/.Trash/files/a.iso"}}};
    const struct {
        const char* what;
        bool somethingWent;
        bool emptiedFirst;
        std::int64_t offered;
    } cases[] = {
        {"nothing went", false, false, 2 * GB},
        {"something went", true, false, 0},
        {"the Trash was emptied before", false, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        remover = test::ScriptedRemover{};
        remover.trashedTo = moved;
        auto& m = afterAClean(2 * GB);
        if (c.emptiedFirst) {
            remover.trashDone = Expunged{1, 2 * GB, 0, 0};
            m.emptyTrash();
            finishTrash(22 * GB);
        }
        remover.trashedTo.clear();
        remover.trashedBytes = 0;
        remover.failing = {"b"};
        remover.notRemoved = 1;
        std::vector<CleanItem> chosen{finding("b", Tier::yourCall, 1)};
        if (c.somethingWent) chosen.push_back(finding("c", Tier::yourCall, 1));
        m.setItems(chosen);
        m.clean(m.items());
        finishClean(22 * GB);
        executor.finishAll();
        ASSERT_TRUE(m.report());
        EXPECT_EQ(m.report()->failures, std::vector<std::string>{"b: it would not go"}) << "the refusal is told";
        EXPECT_EQ(m.report()->trashed, c.offered);
        m.emptyTrash();
        finishTrash(24 * GB);
        ASSERT_FALSE(remover.emptied.empty());
        const std::map<std::string, TrashedEntry> none;
        EXPECT_EQ(remover.emptied.back(), c.offered ? moved : none);
        model.reset();
    }
}

TEST_F(ModelTrash, AnEmptyingThatThrowsStillEnds) {
    auto& m = afterAClean(2 * GB);
    remover.trashThrows = true;
    m.emptyTrash();
    finishTrash(25 * GB);
    EXPECT_FALSE(m.emptyingTrash());
    EXPECT_EQ(m.report()->failures, std::vector<std::string>{"Empty Trash: The Trash could not be emptied."});
    EXPECT_TRUE(records().empty());
    m.emptyTrash();
    EXPECT_TRUE(m.emptyingTrash()) << "a new emptying can start";
}

TEST_F(ModelTrash, WithoutAReportNothingIsRecorded) {
    auto& m = make();
    m.emptyTrash();
    finishTrash(25 * GB);
    EXPECT_FALSE(m.report());
    EXPECT_TRUE(records().empty());
    EXPECT_FALSE(m.emptyingTrash());
    EXPECT_EQ(m.disk().available, 25 * GB);
}

// Storage's stored measurement follows what a clean and Empty Trash did,
// so Storage and the tray panel agree with the disk without a new measurement.
class ModelStorageAfter : public ModelTrash {
protected:
    std::string home() { return tree.folder("home"); }
    std::string trashFolder() { return tree.folder("home/.local/share/Trash"); }
    std::string iso() { return home() + "/Downloads/debian.iso"; }
    std::string thumbnails() { return home() + "/.cache/thumbnails"; }
    std::string trashedIso() { return trashFolder() + "/files/ubuntu.iso"; }

    static StorageItem row(const std::string& name, const std::string& path, std::int64_t bytes) {
        return {name, path, bytes, false, {}, {}};
    }
    static BigFile big(const std::string& path, std::int64_t bytes, StorageKind category) {
        BigFile f;
        f.name = path.substr(path.rfind('/') + 1);
        f.path = path;
        f.bytes = bytes;
        f.category = category;
        return f;
    }
    // Downloads 2 GB (the ISO among its rows), the caches' 500 MB under
    // Developer tools and 691 MB in the Trash, the largest category.
    StorageReport stored() {
        StorageReport r;
        r.made = t0 - 60;
        r.complete = true;
        r.categories = {
            {StorageKind::downloads, 2'000 * MB, {row("debian.iso", iso(), 650 * MB), row("notes", home() + "/Downloads/notes", 1 * MB)}, 0},
            {StorageKind::trash, 691 * MB, {row("Trash", trashFolder(), 691 * MB)}, 0},
            {StorageKind::developer, 500 * MB, {row("Thumbnails", thumbnails(), 300 * MB)}, 0}};
        r.biggest = {big(trashedIso(), 691 * MB, StorageKind::trash), big(iso(), 650 * MB, StorageKind::downloads)};
        return r;
    }
    AppModel& withStored() {
        StorageStore(supportDir()).save(stored());
        return make();
    }
    static std::map<StorageKind, std::int64_t> sizes(const StorageReport& r) {
        std::map<StorageKind, std::int64_t> out;
        for (const auto& c : r.categories) out[c.kind] = c.bytes;
        return out;
    }
    static std::vector<std::string> rows(const StorageReport& r, StorageKind kind) {
        std::vector<std::string> out;
        for (const auto& c : r.categories)
            if (c.kind == kind)
                for (const auto& i : c.items) out.push_back(i.name);
        return out;
    }
    static std::vector<std::string> bigFiles(const StorageReport& r) {
        std::vector<std::string> out;
        for (const auto& f : r.biggest) out.push_back(f.name);
        return out;
    }
    // The shown and the stored measurement agree.
    StorageReport shown() {
        EXPECT_EQ(StorageStore(supportDir()).load()->toJson(), model->storage()->toJson());
        return *model->storage();
    }
};

TEST_F(ModelStorageAfter, EmptyTrashLeavesNoTrashCategoryNorItsBigFiles) {
    auto& m = withStored();
    m.emptyTrash();
    finishTrash(21 * GB);
    const auto r = shown();
    EXPECT_EQ(sizes(r), (std::map<StorageKind, std::int64_t>{{StorageKind::downloads, 2'000 * MB},
                                                             {StorageKind::developer, 500 * MB}}));
    EXPECT_EQ(bigFiles(r), std::vector<std::string>{"debian.iso"});
    EXPECT_EQ(r.categories.front().kind, StorageKind::downloads) << "sorted again";
}

TEST_F(ModelStorageAfter, EmptyTrashThatLeavesSomethingShowsWhatIsLeft) {
    tree.file("home/.local/share/Trash/files/stuck.bin", 64 * 1024, "x");
    auto& m = withStored();
    remover.trashProblem = "stuck.bin could not be removed";
    m.emptyTrash();
    finishTrash(21 * GB);
    const auto r = shown();
    const std::int64_t left = sizes(r)[StorageKind::trash];
    EXPECT_GE(left, 64 * 1024);
    EXPECT_LT(left, 1 * MB);
    EXPECT_EQ(bigFiles(r), std::vector<std::string>{"debian.iso"}) << "the trashed ISO is not on disk";
}

TEST_F(ModelStorageAfter, AThrowingOrPretendedEmptyingLeavesTheMeasurement) {
    for (const bool throws : {true, false}) {
        SCOPED_TRACE(throws ? "throws" : "dry run");
        remover.trashThrows = throws;
        dryRun = !throws;
        auto& m = withStored();
        m.emptyTrash();
        finishTrash(21 * GB);
        EXPECT_EQ(shown().toJson(), stored().toJson());
        model.reset();
    }
}

// An emptying that never reached the Trash (its disk gone, another tree at
// its path) leaves Storage's Trash as it was: what its path shows now is
// not the Trash, and the clean's share of it is still in it.
TEST_F(ModelStorageAfter, AnEmptyingThatDidNotReachTheTrashLeavesTheMeasurement) {
    auto& m = withStored();
    remover.trashProblem = "The Trash is out of reach: its disk or its connection is gone.";
    remover.trashDone.notReached = 1;
    m.emptyTrash();
    finishTrash(21 * GB);
    EXPECT_EQ(shown().toJson(), stored().toJson());
}

// The ISO the Clean tab trashed leaves Downloads for the Trash; the cache
// it deleted leaves its category and goes nowhere.
TEST_F(ModelStorageAfter, ACleanMovesWhatItTrashedAndDropsWhatItDeleted) {
    for (const bool dry : {false, true}) {
        SCOPED_TRACE(dry ? "dry run" : "real");
        dryRun = dry;
        auto& m = withStored();
        auto isoFinding = finding("iso", Tier::yourCall, 650 * MB);
        isoFinding.paths = {iso()};
        isoFinding.removal = Removal::trash();
        auto cache = finding("thumbs", Tier::safe, 300 * MB);
        cache.paths = {thumbnails()};
        auto command = finding("brew", Tier::safe, 100 * MB);
        command.paths = {home() + "/Downloads/notes"};
        command.removal = Removal::command({"/usr/bin/true"});
        m.setItems({isoFinding, cache, command});
        m.clean(m.items());
        finishClean(21 * GB);
        const auto r = shown();
        if (dry) {
            EXPECT_EQ(r.toJson(), stored().toJson());
        } else {
            EXPECT_EQ(sizes(r), (std::map<StorageKind, std::int64_t>{{StorageKind::downloads, 1'350 * MB},
                                                                     {StorageKind::trash, 1'341 * MB},
                                                                     {StorageKind::developer, 200 * MB}}));
            EXPECT_EQ(rows(r, StorageKind::downloads), std::vector<std::string>{"notes"})
                << "what a command clears is left to the next measurement";
            EXPECT_TRUE(rows(r, StorageKind::developer).empty());
            EXPECT_EQ(bigFiles(r), std::vector<std::string>{"ubuntu.iso"});
        }
        model.reset();
        executor.finishAll();
    }
}

// A measurement of a home as the app makes one, with no partial reports.
struct SilentTimer final : PartialTimer {
    void start(double, double, std::function<void()>) override {}
    void stop() override {}
};

StorageReport measureHome(test::FakeTree& tree, const std::string& home,
                          std::int64_t bigFloor = StorageScan::bigFileFloor) {
    StorageScan::Options o;
    o.floor = bigFloor;
    o.plan.home = home;
    o.plan.trashFolder = home + "/.local/share/Trash";
    const std::string none = tree.path("none");
    o.plan.paths.applicationFolders = {none};
    o.plan.paths.applications = o.plan.paths.homebrewPrefix = o.plan.paths.homebrewRepository = none;
    o.plan.paths.localCellar = o.plan.paths.commandLineTools = none;
    o.plan.paths.assetFolders = {};
    o.timer = std::make_unique<SilentTimer>();
    o.volumes = [] { return std::optional<SystemVolumes>(); };
    o.disk = [](const std::string&) { return DiskInfo{"Home", 500 * GB, 100 * GB}; };
    o.threads = 2;
    ScanToken token;
    return StorageScan(token, std::move(o)).run({});
}

// Twenty projects in ~/code, 31 entries in Documents (one holding a
// project), a download and the only App data: most of it beyond the rows
// a category lists.
void layOutHome(test::FakeTree& tree, const std::string& rel) {
    tree.file(rel + "/code/notes.txt", 8 * 1024, "notes");
    for (int i = 1; i <= 20; ++i) {
        const std::string p = rel + "/code/p" + (i < 10 ? "0" : "") + std::to_string(i);
        tree.file(p + "/package.json", 0, "{}");
        tree.file(p + "/src/main.js", 16 * 1024, "x");
        tree.file(p + "/node_modules/pkg/index.js", i * 64 * 1024, "x");
    }
    for (int i = 1; i <= 31; ++i)
        tree.file(rel + "/Documents/d" + (i < 10 ? "0" : "") + std::to_string(i) + "/file.bin", i * 32 * 1024, "x");
    tree.file(rel + "/Documents/work/readme.txt", 8 * 1024, "x");
    tree.file(rel + "/Documents/work/app/.git/HEAD", 0, "ref: refs/heads/main\n");
    tree.file(rel + "/Documents/work/app/build/out.o", 200 * 1024, "x");
    tree.file(rel + "/Downloads/big.iso", 3 * MB, "x");
    tree.file(rel + "/.cache/thumbnails/large/a.png", 96 * 1024, "x");
}

// A clean (or a move from Storage) leaves the figures a new measurement
// of the disk gives, whichever category counted what went.
TEST_F(ModelStorageAfter, FiguresAfterACleanAreThoseOfANewMeasurement) {
    struct Case {
        const char* name;
        std::string path;
        bool toTrash;
        bool fromStorage = false;
        std::optional<StorageKind> gone = {};
    } cases[] = {
        {"an unlisted project's packages, deleted", "code/p01/node_modules", false},
        {"an unlisted Documents entry, trashed", "Documents/d01", true},
        {"the largest Documents entry, trashed from Storage", "Documents/d31", true, true},
        {"a project's build in a Documents entry, deleted", "Documents/work/app/build", false},
        {"a project's build in a Documents entry, trashed", "Documents/work/app/build", true},
        {"a listed download, trashed", "Downloads/big.iso", true},
        {"the only App data, deleted", ".cache/thumbnails", false, false, StorageKind::appData},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string rel = "case" + std::to_string(++n) + "/home";
        tree.fakeHome(rel);
        layOutHome(tree, rel);
        const std::string home = tree.path(rel), path = home + "/" + c.path;
        const StorageReport before = measureHome(tree, home);
        if (c.gone) {
            ASSERT_TRUE(before.category(*c.gone));
        }
        StorageStore(supportDir()).save(before);
        test::RealRemoval removal(home);
        useRemover = &removal.live;
        auto& m = make();
        const std::string info = home + "/.local/share/Trash/info";
        const std::int64_t notesBefore = test::du(info);

        if (c.fromStorage) {
            const StorageItem* row = nullptr;
            for (const auto& cat : before.categories)
                for (const auto& i : cat.items)
                    if (i.path == path) row = &i;
            ASSERT_TRUE(row) << "a row Storage shows";
            m.moveToTrash(path, row->name, row->bytes);
            executor.finishAll();
        } else {
            auto item = finding("it", Tier::yourCall, FS::measure({path}).exclusive);
            item.paths = {path};
            item.removal = c.toTrash ? Removal::trash() : Removal::del();
            m.setItems({item});
            m.clean(m.items());
            finishClean(21 * GB);
        }
        ASSERT_FALSE(FS::exists(path)) << "it went";

        const StorageReport fresh = measureHome(tree, home);
        auto adjusted = sizes(shown());
        // The Trash also keeps a note of where each item came from.
        if (c.toTrash) adjusted[StorageKind::trash] += test::du(info) - notesBefore;
        EXPECT_EQ(adjusted, sizes(fresh));
        EXPECT_NE(sizes(before), sizes(fresh));
        if (c.gone) {
            EXPECT_FALSE(fresh.category(*c.gone));
        }
        model.reset();
        executor.finishAll();
        useRemover = nullptr;
    }
}

// A file moved to the Trash stays among the biggest files, at its place in
// the Trash and as the Trash's, as a new measurement lists it: whether
// Storage or a clean moved it, at the name the Trash gave it in files/ when
// one of its own was already there, named as the Trash shows it.
TEST_F(ModelStorageAfter, BiggestFilesAfterAMoveToTheTrashAreThoseOfANewMeasurement) {
    for (const bool fromStorage : {true, false}) {
        SCOPED_TRACE(fromStorage ? "from Storage" : "by a clean");
        const std::string rel = std::string(fromStorage ? "storage" : "clean") + "/home";
        tree.fakeHome(rel);
        layOutHome(tree, rel);
        tree.file(rel + "/Downloads/debian.iso", 120 * MB, "x");
        tree.file(rel + "/.local/share/Trash/files/debian.iso", 4096, "an older one");
        const std::string home = tree.path(rel), path = home + "/Downloads/debian.iso";
        const StorageReport before = measureHome(tree, home);
        ASSERT_EQ(bigFiles(before), std::vector<std::string>{"debian.iso"});
        StorageStore(supportDir()).save(before);
        test::RealRemoval removal(home);
        useRemover = &removal.live;
        auto& m = make();
        if (fromStorage) {
            m.moveToTrash(path, "debian.iso", before.biggest.front().bytes);
            executor.finishAll();
        } else {
            auto item = finding("iso", Tier::yourCall, before.biggest.front().bytes);
            item.paths = {path};
            item.removal = Removal::trash();
            m.setItems({item});
            m.clean(m.items());
            finishClean(21 * GB);
        }
        ASSERT_FALSE(FS::exists(path)) << "it went";

        const StorageReport fresh = measureHome(tree, home);
        ASSERT_EQ(fresh.biggest.size(), 1u);
        EXPECT_TRUE(PathText::isInside(fresh.biggest.front().path, home + "/.local/share/Trash/files"));
        EXPECT_NE(PathText::lastComponent(fresh.biggest.front().path), "debian.iso") << "that name was taken there";
        EXPECT_EQ(fresh.biggest.front().name, "debian.iso") << "named as the Trash shows it";
        EXPECT_EQ(fresh.biggest.front().inTrash, "debian.iso");
        EXPECT_EQ(shown().biggest, fresh.biggest);
        model.reset();
        executor.finishAll();
        useRemover = nullptr;
    }
}

// Storage moves one name of a file with two to the Trash: where the other
// name stays outside the Trash, emptying gives none of it back, so the toast
// promises nothing and Storage's figures keep its bytes; a name already in
// the Trash goes with it, so there the bytes move and are promised. A folder
// promises only its own files. The second names come after the measurement,
// so it counted each file where the moved name was.
TEST_F(ModelStorageAfter, AMoveToTheTrashOfOneOfTwoNamesPromisesWhatEmptyingGivesBack) {
    struct Case {
        const char* name;
        std::string moved;                                     // below the home
        std::vector<std::pair<std::string, std::string>> links;  // (existing, new) below the home, made after
        std::vector<std::string> own;                          // what emptying gives back
        bool promises;
    } cases[] = {
        {"the other name stays in Videos", "Downloads/v4-copy.mp4", {{"Downloads/v4-copy.mp4", "Videos/v4.mp4"}},
         {}, false},
        {"the other name is in the Trash already", "Downloads/v4-copy.mp4",
         {{"Downloads/v4-copy.mp4", ".local/share/Trash/files/v4.mp4"}}, {"Downloads/v4-copy.mp4"}, true},
        {"a folder whose one file has its other name in Videos", "Downloads/old",
         {{"Downloads/old/b.bin", "Videos/b.bin"}}, {"Downloads/old", "Downloads/old/a.bin"}, true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string rel = "two" + std::to_string(++n) + "/home";
        tree.fakeHome(rel);
        tree.file(rel + "/Downloads/v4-copy.mp4", 2 * MB, "x");
        tree.file(rel + "/Downloads/old/a.bin", 1 * MB, "x");
        tree.file(rel + "/Downloads/old/b.bin", 3 * MB, "x");
        tree.file(rel + "/Videos/clip.mkv", 64 * 1024, "x");
        tree.folder(rel + "/.local/share/Trash/files");
        const std::string home = tree.path(rel), path = home + "/" + c.moved;
        const StorageReport before = measureHome(tree, home);
        StorageStore(supportDir()).save(before);
        for (const auto& [existing, name] : c.links) tree.hardLink(rel + "/" + existing, rel + "/" + name);
        // What Storage shows of it, before the Trash holds it.
        const std::int64_t bytes = FS::measure({path}).exclusive + FS::measure({path}).shared;
        std::int64_t own = 0;
        for (const auto& p : c.own) own += test::own(home + "/" + p);
        test::RealRemoval removal(home);
        useRemover = &removal.live;
        auto& m = make();
        m.moveToTrash(path, PathText::lastComponent(path), bytes);
        executor.finishAll();
        ASSERT_FALSE(FS::exists(path)) << "it went";

        const std::string name = PathText::lastComponent(path);
        ASSERT_TRUE(m.toast());
        EXPECT_EQ(m.toast()->text, c.promises ? name + " is in the Trash. Empty it to get " + Fmt::bytes(own) + " back."
                                              : name + " is in the Trash. The file has another name outside the "
                                                       "Trash, so emptying the Trash gives no space back while that "
                                                       "name stays.");
        auto expected = sizes(before);
        expected[StorageKind::downloads] -= own;
        if (own > 0) expected[StorageKind::trash] += own;
        EXPECT_EQ(sizes(shown()), expected);
        const auto left = rows(shown(), StorageKind::downloads);
        EXPECT_EQ(std::find(left.begin(), left.end(), name), left.end()) << "its row went";
        model.reset();
        executor.finishAll();
        useRemover = nullptr;
    }
}

// Bytes that do not compress, so a file takes on the disk what it holds.
std::string noise(std::int64_t bytes) {
    std::mt19937_64 random(11);
    std::string out(static_cast<std::size_t>(bytes), '\0');
    for (std::size_t i = 0; i + 8 <= out.size(); i += 8) {
        const std::uint64_t v = random();
        std::memcpy(out.data() + i, &v, 8);
    }
    return out;
}

// On a btrfs home, blocks another copy (a reflink, as coreutils' cp makes
// it) or a snapshot holds stay when the Trash is emptied: Storage's Move to
// Trash of a file a read-only snapshot of the home shares, or of one of two
// reflink copies, promises nothing, says what keeps its blocks, and
// emptying the Trash indeed frees nothing.
TEST_F(ModelStorageAfter, AMoveToTheTrashPromisesNoBlocksACopyOrASnapshotHolds) {
    struct Case {
        const char* name;
        bool snapshot;
        const char* why;
    } cases[] = {
        {"a snapshot of the home", true,
         "A copy or a snapshot still holds its blocks, so emptying the Trash gives no space back until it "
         "goes."},
        {"a reflink copy", false,
         "Another copy shares its blocks, so emptying the Trash gives no space back while that copy stays."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = test::inOwnMounts([&] {
            std::filesystem::remove(tree.path("home.img"));
            if (const auto why = test::mountImage(tree, "home", "/usr/sbin/mkfs.btrfs", {"-q", "-f"}, 200)) {
                std::printf("%s", why->c_str());
                return 77;
            }
            tree.fakeHome("home");
            tree.folder("home/.local/share/Trash/files");
            tree.file("home/Downloads/fedora.iso", 0, noise(24 * MB));
            tree.folder("home/Videos");
            const auto run = [](const std::string& command) { return std::system(command.c_str()) == 0; };
            if (!c.snapshot && !run("cp --reflink=always '" + home() + "/Downloads/fedora.iso' '" + home() +
                                    "/Videos/fedora-copy.iso'")) {
                std::printf("no reflink copy");
                return 77;
            }
            ::sync();
            const StorageReport before = measureHome(tree, home(), 10 * MB);
            test::ChildChecks check;
            check.expect(before.biggest.size() == 1,
                         "biggest files: " + std::to_string(before.biggest.size()) +
                             ", not the one file counted once");
            if (before.biggest.empty()) return check.status();
            StorageStore(supportDir()).save(before);
            if (c.snapshot &&
                !run("mkdir -p '" + home() + "/.snapshots' && btrfs -q subvolume snapshot -r '" + home() +
                     "' '" + home() + "/.snapshots/1' >/dev/null")) {
                std::printf("no snapshot");
                return 77;
            }
            ::sync();
            const BigFile big = before.biggest.front();
            test::RealRemoval removal(home());
            useRemover = &removal.live;
            auto& m = make();
            m.moveToTrash(big.path, big.name, big.bytes);
            executor.finishAll();
            check.expect(!FS::exists(big.path), "it went");
            const std::string words = m.toast() ? m.toast()->text : "no toast";
            std::printf("%s\n", words.c_str());
            check.expect(words == big.name + " is in the Trash. " + c.why, "the toast says: " + words);

            // Emptying the Trash frees what the toast promised: nothing.
            const std::int64_t freed =
                freedBy(home(), [&] { std::filesystem::remove_all(home() + "/.local/share/Trash/files"); });
            check.expect(freed < MB, "emptying the Trash freed " + std::to_string(freed));
            model.reset();
            executor.finishAll();
            useRemover = nullptr;
            return check.status();
        });
        if (r.status == 77) GTEST_SKIP() << r.output;
        EXPECT_EQ(r.status, 0) << r.output;
    }
}

// On a btrfs home that compresses (Fedora mounts its btrfs compress=zstd),
// a text log and a text cache take a fraction of what they read, and
// st_blocks counts what they read: Storage's home-disk figures fit the
// space used; Clean's size of the cache, the size a scan lists it at, is
// no more than deleting it frees; and Storage's Move to Trash of the log
// promises no more than emptying the Trash then frees.
TEST_F(ModelStorageAfter, OnACompressedHomeAPromiseIsNoMoreThanTheActFrees) {
    for (const char* option : {"compress=zstd", "compress-force=zstd"}) {
        SCOPED_TRACE(option);
        auto r = test::inOwnMounts([&] {
            std::filesystem::remove(tree.path("home.img"));
            if (const auto why = test::mountImage(tree, "home", "/usr/sbin/mkfs.btrfs", {"-q", "-f"}, 200)) {
                std::printf("%s", why->c_str());
                return 77;
            }
            if (std::system(("mount -o remount," + std::string(option) + " '" + home() + "'").c_str()) != 0) {
                std::printf("no btrfs remount with %s", option);
                return 77;
            }
            tree.fakeHome("home");
            tree.folder("home/.local/share/Trash/files");
            tree.file("home/Downloads/server.log", 0, text(40 * MB, 1));
            const std::string cache = home() + "/.cache/pip/http";
            for (int i = 0; i < 200; ++i)
                tree.file("home/.cache/pip/http/entry-" + std::to_string(i), 0, text(30'000, 100 + i));
            ::sync();
            test::ChildChecks check;

            const StorageReport before = measureHome(tree, home(), 1 * MB);
            const std::int64_t used = DiskInfo::of(home()).used();
            std::printf("%s: Storage measured %lld on the home disk, %lld used\n", option,
                        static_cast<long long>(before.measuredOnHomeDisk()), static_cast<long long>(used));
            check.expect(before.measuredOnHomeDisk() <= used,
                         "Storage measured " + std::to_string(before.measuredOnHomeDisk()) + " on " +
                             std::to_string(used) + " used");

            const std::int64_t listed = FS::measure({cache}).exclusive;
            const std::int64_t cleared = freedBy(home(), [&] { std::filesystem::remove_all(cache); });
            std::printf("the cache: listed at %lld, deleting it freed %lld\n", static_cast<long long>(listed),
                        static_cast<long long>(cleared));
            check.expect(listed <= cleared, "the cache is listed at " + std::to_string(listed) +
                                                ", deleting it freed " + std::to_string(cleared));

            check.expect(before.biggest.size() == 1,
                         "biggest files: " + std::to_string(before.biggest.size()));
            if (before.biggest.empty()) return check.status();
            StorageStore(supportDir()).save(before);
            const BigFile big = before.biggest.front();
            test::RealRemoval removal(home());
            useRemover = &removal.live;
            auto& m = make();
            const std::int64_t trashBefore = sizes(shown())[StorageKind::trash];
            m.moveToTrash(big.path, big.name, big.bytes);
            executor.finishAll();
            const std::int64_t promised = sizes(shown())[StorageKind::trash] - trashBefore;
            const std::string words = m.toast() ? m.toast()->text : "no toast";
            const std::int64_t emptied =
                freedBy(home(), [&] { std::filesystem::remove_all(home() + "/.local/share/Trash/files"); });
            std::printf("%s (Biggest files: %lld); emptying the Trash freed %lld\n", words.c_str(),
                        static_cast<long long>(big.bytes), static_cast<long long>(emptied));
            // What a user can learn of a compressed extent is the most it takes
            // (up to where the next extent starts), so the figure may pass what
            // emptying frees by the slack between extents, but only where the
            // words say "up to" and why; the uncompressed size passes it fourfold.
            const bool saysAtMost = words.find("up to") != std::string::npos &&
                                    words.find("the disk compresses files") != std::string::npos;
            const auto fits = [&](std::int64_t figure) {
                return figure <= emptied || (saysAtMost && figure <= emptied + emptied / 32);
            };
            check.expect(fits(big.bytes) && fits(promised),
                         "Biggest files says " + std::to_string(big.bytes) + ", the Trash got " +
                             std::to_string(promised) + ", emptying it freed " + std::to_string(emptied));
            check.expect(words.find(Fmt::bytes(promised)) != std::string::npos, "the toast says: " + words);
            model.reset();
            executor.finishAll();
            useRemover = nullptr;
            return check.status();
        });
        if (r.status == 77) GTEST_SKIP() << r.output;
        EXPECT_EQ(r.status, 0) << r.output;
        std::printf("%s", r.output.c_str());
    }
}


// Two reflink copies of a file (cp --reflink, as coreutils makes them) both
// moved to the Trash from Storage, one after the other: the first move
// promises nothing while the other copy stays; the second finds that copy
// in the Trash too, so it promises what emptying the Trash then frees, in
// full where no snapshot can hold the blocks (XFS), as "up to" where one
// may (btrfs, whose snapshots an ordinary user cannot list). Emptying frees
// it.
TEST_F(ModelStorageAfter, TheSecondOfTwoCopiesMovedToTheTrashPromisesWhatEmptyingFrees) {
    struct Case {
        const char* name;
        const char* mkfs;
        std::vector<std::string> options;
        int megabytes;
        bool upTo;
    } cases[] = {
        {"xfs", "/usr/sbin/mkfs.xfs", {"-q", "-f", "-m", "reflink=1"}, 320, false},
        {"btrfs", "/usr/sbin/mkfs.btrfs", {"-q", "-f"}, 200, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = test::inOwnMounts([&] {
            std::filesystem::remove(tree.path("home.img"));
            if (const auto why = test::mountImage(tree, "home", c.mkfs, c.options, c.megabytes)) {
                std::printf("%s", why->c_str());
                return 77;
            }
            tree.fakeHome("home");
            tree.folder("home/.local/share/Trash/files");
            tree.file("home/Downloads/fedora.iso", 0, noise(24 * MB));
            tree.folder("home/Videos");
            const std::string iso = home() + "/Downloads/fedora.iso",
                              copy = home() + "/Videos/fedora-copy.iso";
            if (std::system(("cp --reflink=always '" + iso + "' '" + copy + "'").c_str()) != 0) {
                std::printf("no reflink copy");
                return 77;
            }
            ::sync();
            const StorageReport before = measureHome(tree, home(), 10 * MB);
            test::ChildChecks check;
            check.expect(before.biggest.size() == 1,
                         "biggest files: " + std::to_string(before.biggest.size()));
            if (before.biggest.empty()) return check.status();
            StorageStore(supportDir()).save(before);
            // First the one Storage counted, then the other, as Storage
            // shows it once the first has gone: what it takes alone.
            const BigFile counted = before.biggest.front();
            const std::string other = counted.path == iso ? copy : iso;
            const std::string otherName = PathText::lastComponent(other);
            struct stat st {};
            ::stat(other.c_str(), &st);
            const std::int64_t bytes = static_cast<std::int64_t>(st.st_blocks) * 512;
            test::RealRemoval removal(home());
            useRemover = &removal.live;
            auto& m = make();
            m.moveToTrash(counted.path, counted.name, counted.bytes);
            executor.finishAll();
            const std::string firstWords = m.toast() ? m.toast()->text : "no toast";
            std::printf("first: %s\n", firstWords.c_str());
            check.expect(
                firstWords == counted.name +
                                  " is in the Trash. Another copy shares its blocks, so emptying the "
                                  "Trash gives no space back while that copy stays.",
                "the first move says: " + firstWords);
            m.moveToTrash(other, otherName, bytes);
            executor.finishAll();
            check.expect(!FS::exists(iso) && !FS::exists(copy), "both went");
            const std::string words = m.toast() ? m.toast()->text : "no toast";
            std::printf("second: %s\n", words.c_str());
            const std::string promised = Fmt::bytes(bytes);
            check.expect(
                words == otherName +
                             " is in the Trash. The copy that shares its blocks is in the Trash too: "
                             "empty it to get " +
                             std::string(c.upTo ? "up to " : "") + promised + " back" +
                             (c.upTo ? ", less what a snapshot of your home still holds." : "."),
                "the second move says: " + words);

            const std::int64_t freed =
                freedBy(home(), [&] { std::filesystem::remove_all(home() + "/.local/share/Trash/files"); });
            std::printf("emptying the Trash freed %lld of %lld promised\n", static_cast<long long>(freed),
                        static_cast<long long>(bytes));
            check.expect(freed >= bytes, "emptying the Trash freed " + std::to_string(freed) + " of " +
                                             std::to_string(bytes) + " promised");
            model.reset();
            executor.finishAll();
            useRemover = nullptr;
            return check.status();
        });
        if (r.status == 77) GTEST_SKIP() << r.output;
        EXPECT_EQ(r.status, 0) << r.output;
    }
}

// A clean and a move from Storage leave This week's report as a new growth
// scan finds it: the new ISO a clean trashed, the cache folder and a
// project's packages it deleted, the new video Storage moved, out of the
// days, their totals and the biggest additions, what stays in Downloads,
// Videos and the project kept.
TEST_F(ModelStorageAfter, GrowthAfterACleanAndAMoveToTheTrashIsThatOfANewScan) {
    tree.file("home/Downloads/debian.iso", 3 * MB, "x");
    tree.file("home/Downloads/notes.txt", 64 * 1024, "x");
    tree.file("home/Videos/clip.mkv", 2 * MB, "x");
    tree.file("home/Videos/short.mkv", 256 * 1024, "x");
    tree.file("home/.cache/thumbnails/large/a.png", 32 * 1024, "x");
    tree.file("home/.cache/fontconfig/cache-7", 96 * 1024, "x");
    // The project's own files outweigh its packages: its three places share
    // its folder, the project files listed first.
    tree.file("home/code/app/package.json", 0, "{}");
    tree.file("home/code/app/src/main.js", 1 * MB, "x");
    tree.file("home/code/app/node_modules/pkg/index.js", 512 * 1024, "x");
    tree.file("home/code/app/node_modules/pkg/lib/util.js", 128 * 1024, "x");
    const std::string h = home(), clip = h + "/Videos/clip.mkv", packages = h + "/code/app/node_modules";
    const Date now = SystemClock::shared().now();
    const GrowthReport before = Growth::scan(h, trashFolder(), now);
    HistoryData seeded;
    seeded.growth = before;
    seedHistory(seeded);
    test::RealRemoval removal(h);
    useRemover = &removal.live;
    auto& m = make();
    ASSERT_EQ(m.growth(), before);

    auto isoFinding = finding("iso", Tier::yourCall, FS::measure({iso()}).exclusive);
    isoFinding.paths = {iso()};
    isoFinding.removal = Removal::trash();
    auto cache = finding("thumbs", Tier::safe, FS::measure({thumbnails()}).exclusive);
    cache.paths = {thumbnails()};
    m.setItems({isoFinding, cache});
    m.clean(m.items());
    finishClean(21 * GB);
    auto nodeModules = finding("app", Tier::safe, FS::measure({packages}).exclusive);
    nodeModules.paths = {packages};
    m.setItems({nodeModules});
    m.clean(m.items(), std::string(CleanSource::projects));
    finishClean(21 * GB);
    m.moveToTrash(clip, "clip.mkv", FS::measure({clip}).exclusive);
    executor.finishAll();
    for (const auto& gone : {iso(), thumbnails(), packages, clip}) ASSERT_FALSE(FS::exists(gone)) << gone;

    const GrowthReport fresh = Growth::scan(h, trashFolder(), now);
    ASSERT_LT(fresh.total(), before.total());
    ASSERT_TRUE(m.growth());
    EXPECT_EQ(m.growth()->total(), fresh.total());
    EXPECT_EQ(m.growth()->biggest, fresh.biggest);
    EXPECT_EQ(m.growth()->days, fresh.days);
    EXPECT_EQ(History(supportDir(), clock).data().growth, m.growth()) << "kept in the saved history";
    useRemover = nullptr;
}

// A Projects clean of more packages than the report keeps places behind
// the shown ones: only a new scan can name what moves up, so one starts at
// once, and what it finds is shown and kept.
TEST_F(ModelStorageAfter, ACleanOfMorePlacesThanTheReportKeepsMeasuresAgain) {
    const int projects = static_cast<int>(kGrowthPlaces + kGrowthReserve) + 2;
    std::vector<std::string> packages;
    for (int i = 1; i <= projects; ++i) {
        const std::string p = "home/code/p" + std::to_string(i);
        tree.file(p + "/package.json");
        tree.file(p + "/node_modules/m/i.js", (projects + 1 - i) * 16 * 1024, "x");
        if (i <= projects - 5) packages.push_back(home() + "/code/p" + std::to_string(i) + "/node_modules");
    }
    const Date now = SystemClock::shared().now();
    const GrowthReport before = Growth::scan(home(), trashFolder(), now);
    ASSERT_FALSE(before.wantsMeasuring());
    HistoryData seeded;
    seeded.growth = before;
    seedHistory(seeded);
    test::RealRemoval removal(home());
    useRemover = &removal.live;
    work.report = GrowthReport{now + 1, before.days, {}};
    auto& m = make();
    auto item = finding("packages", Tier::safe, FS::measure(packages).exclusive);
    item.paths = packages;
    m.setItems({item});
    m.clean(m.items(), std::string(CleanSource::projects));
    finishClean(21 * GB);
    for (const auto& gone : packages) ASSERT_FALSE(FS::exists(gone)) << gone;
    executor.finishAll();

    EXPECT_EQ(work.growthAt.size(), 1u) << "one new scan";
    EXPECT_EQ(m.growth(), work.report);
    EXPECT_EQ(History(supportDir(), clock).data().growth, work.report) << "kept in the saved history";
    useRemover = nullptr;
}

// On a home that keeps no birth times, a file that came with an older date
// and was renamed since cannot be dated by a report stored before such
// files were kept: the clean has This week measured again at once.
TEST_F(ModelStorageAfter, ACleanItCannotDateMeasuresAgain) {
    auto r = test::inOwnMounts([&] {
        if (const auto why = test::mountImage(tree, "home", "/usr/sbin/mkfs.ext4", {"-q", "-F", "-I", "128"}, 32)) {
            std::printf("%s", why->c_str());
            return 77;
        }
        tree.file("home/Downloads/came.iso", 64 * 1024, "x");
        const std::time_t now = std::time(nullptr);
        std::ostringstream times;
        times << "sif /Downloads/came.iso ctime @" << now - 3'600 << "\nsif /Downloads/came.iso mtime @"
            << now - 4 * 86'400 << "\n";
        if (const auto why = test::editImage(tree, "home", times.str())) {
            std::printf("%s", why->c_str());
            return 77;
        }
        test::ChildChecks check;
        GrowthReport before = Growth::scan(home(), trashFolder(), static_cast<Date>(now - 60));
        check.expect(before.total() > 0 && before.kept.size() == 1, "the report keeps the file it came with");
        before.kept.clear();
        before.keptPlaces.clear();
        before.keptAll = false;
        HistoryData seeded;
        seeded.growth = before;
        seedHistory(seeded);
        const std::string renamed = home() + "/Downloads/renamed.iso";
        std::filesystem::rename(home() + "/Downloads/came.iso", renamed);
        test::RealRemoval removal(home());
        useRemover = &removal.live;
        work.report = GrowthReport{before.made + 1, before.days, {}};
        auto& m = make();
        auto item = finding("came", Tier::yourCall, 64 * 1024);
        item.paths = {renamed};
        m.setItems({item});
        m.clean(m.items());
        finishClean(21 * GB);
        executor.finishAll();
        check.expect(!FS::exists(renamed), "the file went");
        check.expect(work.growthAt.size() == 1,
                     "new scans after the clean: " + std::to_string(work.growthAt.size()));
        check.expect(m.growth() == work.report, "This week shows the new scan");
        useRemover = nullptr;
        return check.status();
    });
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

// A video counted in Videos, moved to Downloads after the report and
// cleaned there after a restart, comes off Videos: the stored report keeps
// where it counted the file, and This week is what a new scan finds, place
// by place, without measuring again.
TEST_F(ModelStorageAfter, ACleanOfAFileMovedSinceTakesItOffWhereTheStoredReportCountedIt) {
    auto r = test::inOwnMounts([&] {
        if (const auto why =
                test::mountImage(tree, "home", "/usr/sbin/mkfs.ext4", {"-q", "-F", "-I", "128"}, 32)) {
            std::printf("%s", why->c_str());
            return 77;
        }
        tree.file("home/Videos/clip.mkv", 64 * 1024, "x");
        tree.file("home/Downloads/keep.iso", 32 * 1024, "x");
        const std::time_t now = std::time(nullptr);
        std::ostringstream times;
        for (const char* f : {"/Videos/clip.mkv", "/Downloads/keep.iso"})
            times << "sif " << f << " ctime @" << now - 3'600 << "\nsif " << f << " mtime @" << now - 3'600
                  << "\n";
        if (const auto why = test::editImage(tree, "home", times.str())) {
            std::printf("%s", why->c_str());
            return 77;
        }
        test::ChildChecks check;
        const GrowthReport before = Growth::scan(home(), trashFolder(), static_cast<Date>(now - 60));
        HistoryData seeded;
        seeded.growth = before;
        seedHistory(seeded);
        const std::string moved = home() + "/Downloads/clip.mkv";
        std::filesystem::rename(home() + "/Videos/clip.mkv", moved);
        test::RealRemoval removal(home());
        useRemover = &removal.live;
        auto& m = make();
        check.expect(m.growth() == before, "This week is the stored report");
        auto item = finding("clip", Tier::yourCall, 64 * 1024);
        item.paths = {moved};
        m.setItems({item});
        m.clean(m.items());
        finishClean(21 * GB);
        executor.finishAll();
        check.expect(!FS::exists(moved), "the file went");
        check.expect(work.growthAt.empty(),
                     "new scans after the clean: " + std::to_string(work.growthAt.size()));
        const GrowthReport fresh = Growth::scan(home(), trashFolder(), before.made);
        const auto place = [](const GrowthReport& g, const std::string& name) {
            for (const auto& p : g.biggest)
                if (p.name == name) return p.bytes;
            return std::int64_t{0};
        };
        check.expect(m.growth() && *m.growth() == fresh,
                     "This week after the clean: Videos " +
                         std::to_string(m.growth() ? place(*m.growth(), "Videos") : -1) + ", Downloads " +
                         std::to_string(m.growth() ? place(*m.growth(), "Downloads") : -1) +
                         "; a new scan: Videos " + std::to_string(place(fresh, "Videos")) + ", Downloads " +
                         std::to_string(place(fresh, "Downloads")));
        useRemover = nullptr;
        return check.status();
    });
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

// Every row's bytes, by category and path.
std::map<std::string, std::int64_t> rowBytes(const StorageReport& r) {
    std::map<std::string, std::int64_t> out;
    for (const auto& c : r.categories)
        for (const auto& i : c.items) out[std::to_string(static_cast<int>(c.kind)) + " " + i.path] = i.bytes;
    return out;
}

// Makes the file at `path` immutable, or not; false where it cannot.
bool immutable(const std::string& path, bool on) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

std::string listed(const std::map<std::string, std::int64_t>& sizes) {
    std::string out;
    for (const auto& [name, bytes] : sizes) out += name + " " + std::to_string(bytes) + "; ";
    return out;
}

// A clean refused because a mount made since the scan stands on the way
// (another folder bound over ~/.cache, another tree over the home) touches
// nothing: the Clean list keeps the sizes the scan found, not those of what
// the mount shows, and Storage and This week stay as they were.
TEST_F(ModelStorageAfter, ACleanRefusedUnderAMountKeepsTheFindingsSizes) {
    struct Case {
        const char* name;
        std::string over;  // below the tree
        std::string other;
    } cases[] = {
        {"another folder bound over ~/.cache", "home/.cache", "other/cache"},
        {"another tree bound over the home", "home", "other/home"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tree.file("home/.cache/pip/wheel.bin", 1 * MB, "x");
        tree.file("home/.cache/yarn/v6/pkg.tgz", 512 * 1024, "x");
        tree.file("other/cache/pip/big.bin", 5 * MB, "x");
        tree.file("other/cache/yarn/v6/big.tgz", 3 * MB, "x");
        tree.file("other/home/.cache/pip/big.bin", 5 * MB, "x");
        tree.file("other/home/.cache/yarn/v6/big.tgz", 3 * MB, "x");
        auto r = test::inOwnMounts([&] {
            test::ChildChecks check;
            test::RealRemoval removal(home());
            useRemover = &removal.live;
            const StorageReport before = measureHome(tree, home());
            StorageStore(supportDir()).save(before);
            const Date now = SystemClock::shared().now();
            HistoryData seeded;
            seeded.growth = Growth::scan(home(), trashFolder(), now);
            seedHistory(seeded);
            std::vector<CleanItem> found;
            for (const char* name : {"pip", "yarn"}) {
                auto item = finding(name, Tier::safe, FS::measure({home() + "/.cache/" + name}).exclusive);
                item.paths = {home() + "/.cache/" + name};
                found.push_back(item);
            }
            auto& m = make();
            m.setItems(found);
            if (::mount(tree.path(c.other).c_str(), tree.path(c.over).c_str(), nullptr, MS_BIND, nullptr) != 0)
                return test::skipped("no bind mount here");
            m.clean(found);
            finishClean(disk.available);
            check.expect(m.report() && m.report()->failures.size() == 2 && m.report()->removedCount == 0,
                         "the clean was not refused");
            std::map<std::string, std::int64_t> shown, scanned;
            for (const auto& item : m.items()) shown[item.id] = item.size;
            for (const auto& item : found) scanned[item.id] = item.size;
            check.expect(shown == scanned, "Clean lists " + listed(shown) + "where the scan found " + listed(scanned));
            check.expect(m.storage() && m.storage()->toJson() == before.toJson(), "Storage changed");
            check.expect(m.growth() == seeded.growth, "This week changed");
            useRemover = nullptr;
            return check.status();
        });
        if (r.status == 77) GTEST_SKIP() << r.output;
        EXPECT_EQ(r.status, 0) << r.output;
        model.reset();
    }
}

// The list on screen is cleared through the mounts its own scan went
// through. A scan started since (the window and the tray start one on their
// own) takes the mounts there now; a clean of the list still shown meanwhile
// ("You can still clear what is ticked") is not judged by them: a tmpfs
// mounted over ~/.cache since the list's scan, with a pip cache no scan
// saw, loses nothing, and the clean says what it refused and why.
TEST_F(ModelStorageAfter, ACleanDuringANewerScanIsJudgedByTheMountsOfTheListsOwnScan) {
    tree.file("home/.cache/pip/wheel.bin", 1 * MB, "x");
    auto r = test::inOwnMounts([&] {
        test::ChildChecks check;
        test::RealRemoval removal(home());
        useRemover = &removal.live;
        auto& m = make();
        const std::string cache = home() + "/.cache";
        auto pip = finding("pip", Tier::safe, FS::measure({cache + "/pip"}).exclusive);
        pip.paths = {cache + "/pip"};
        scanFinding({pip});
        check.expect(m.items().size() == 1, "the scan did not list the pip cache");
        if (::mount("kestrova-cache", cache.c_str(), "tmpfs", 0, "size=4m") != 0)
            return test::skipped("no tmpfs here");
        tree.file("home/.cache/pip/theirs.bin", 1 * MB, "x");
        // "Scan again", then the clean of what is ticked while it runs.
        scanner.scripts.push_back({});
        scanner.scripts.back().meanwhile = [&] { m.clean(m.items(), std::string(CleanSource::window)); };
        m.scan();
        finishClean(disk.available);
        check.expect(FS::exists(cache + "/pip/theirs.bin"),
                     "the pip cache in the tmpfs, never scanned, went");
        const std::string words =
            "pip: " + FS::tilde(cache) +
            " is covered by a mount made since Kestrova scanned it, so Kestrova touches "
            "nothing in it. Once that mount is gone, try again; or scan again to see what it "
            "shows now.";
        check.expect(m.report() && m.report()->failures == std::vector<std::string>{words},
                     "said: " + (m.report() && !m.report()->failures.empty() ? m.report()->failures.front()
                                                                             : "nothing"));
        check.expect(m.report() && m.report()->removedCount == 0 &&
                         ModelRules::cleanEnd(*m.report()) == ModelRules::CleanEnd::nothingWent,
                     "the clean ended as if something went");
        check.expect(m.items().size() == 1 && m.items().front().id == "pip", "the list lost the pip cache");
        if (::umount(cache.c_str()) != 0) return test::skipped("cannot unmount here");
        check.expect(FS::exists(cache + "/pip/wheel.bin"), "the user's own pip cache went");
        useRemover = nullptr;
        return check.status();
    });
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

// A clean that takes part of a cache and of a project's packages (each
// keeps a file it may not remove, as an immutable one) takes what went off
// Storage and This week: both show what a new measurement and a new growth
// scan find, and the Clean list shows what is left of each.
TEST_F(ModelStorageAfter, AFindingThatWentInPartComesOffThisWeekAndStorageByWhatWent) {
    auto r = test::inOwnMounts([&] {
        if (const auto why = test::mountImage(tree, "home", "/usr/sbin/mkfs.ext4", {"-q", "-F"}, 64))
            return test::skipped(*why);
        test::ChildChecks check;
        tree.file("home/Downloads/keep.iso", 1 * MB, "x");
        trashFolder();
        tree.file("home/.cache/oldtool-a/old.bin", 2 * MB, "x");
        tree.file("home/.cache/oldtool-a/locked.bin", 3 * MB, "x");
        tree.file("home/code/shop/package.json", 0, "{}");
        tree.file("home/code/shop/node_modules/left-pad/index.js", 1 * MB, "x");
        tree.file("home/code/shop/node_modules/native/binding.node", 2 * MB, "x");
        const std::string cache = home() + "/.cache/oldtool-a", packages = home() + "/code/shop/node_modules";
        const std::vector<std::string> locked{cache + "/locked.bin", packages + "/native/binding.node"};
        for (const auto& path : locked)
            if (!immutable(path, true)) return test::skipped("no immutable files here");
        const Date now = SystemClock::shared().now();
        // Each file a big file.
        const StorageReport before = measureHome(tree, home(), 1);
        const auto big = bigFiles(before);
        check.expect(std::count(big.begin(), big.end(), "old.bin") == 1, "the file to go is no big file");
        StorageStore(supportDir()).save(before);
        HistoryData seeded;
        seeded.growth = Growth::scan(home(), trashFolder(), now);
        seedHistory(seeded);
        test::RealRemoval removal(home());
        useRemover = &removal.live;
        auto& m = make();
        auto oldtool = finding("oldtool-a", Tier::safe, FS::measure({cache}).exclusive, CacheKind::idle);
        oldtool.paths = {cache};
        auto shop = finding("project:shop", Tier::rebuildable, FS::measure({packages}).exclusive);
        shop.paths = {packages};
        m.setItems({oldtool, shop});
        m.clean(m.items());
        finishClean(21 * GB);
        executor.finishAll();
        check.expect(!FS::exists(cache + "/old.bin") && FS::exists(cache + "/locked.bin") &&
                         !FS::exists(packages + "/left-pad") && FS::exists(packages + "/native/binding.node"),
                     "the clean did not go in part");

        std::map<std::string, std::int64_t> shown,
            left{{oldtool.id, FS::measure({cache}).exclusive}, {shop.id, FS::measure({packages}).exclusive}};
        for (const auto& item : m.items()) shown[item.id] = item.size;
        check.expect(shown == left, "Clean lists " + listed(shown) + "where is left " + listed(left));
        const StorageReport after = measureHome(tree, home(), 1);
        const auto sizesOf = [](const StorageReport& report) {
            std::map<std::string, std::int64_t> out;
            for (const auto& [kind, bytes] : sizes(report)) out[std::to_string(static_cast<int>(kind))] = bytes;
            return out;
        };
        check.expect(sizesOf(*m.storage()) == sizesOf(after),
                     "Storage shows " + listed(sizesOf(*m.storage())) + "where a new measurement finds " +
                         listed(sizesOf(after)));
        check.expect(rowBytes(*m.storage()) == rowBytes(after),
                     "Storage's rows " + listed(rowBytes(*m.storage())) + "where a new measurement has " +
                         listed(rowBytes(after)));
        check.expect(bigFiles(*m.storage()) == bigFiles(after), "Storage's big files are not those of a new one");
        check.expect(StorageStore(supportDir()).load()->toJson() == m.storage()->toJson(), "Storage is not kept");
        const GrowthReport fresh = Growth::scan(home(), trashFolder(), seeded.growth->made);
        const auto places = [](const std::optional<GrowthReport>& g) {
            std::map<std::string, std::int64_t> out;
            for (const auto& p : g ? g->biggest : std::vector<GrowthPlace>{}) out[p.name] = p.bytes;
            return out;
        };
        check.expect(m.growth() && m.growth()->days == fresh.days && m.growth()->biggest == fresh.biggest,
                     "This week shows " + listed(places(m.growth())) + "where a new scan finds " +
                         listed(places(fresh)));
        check.expect(History(supportDir(), clock).data().growth == m.growth(), "This week is not kept");
        for (const auto& path : locked) immutable(path, false);
        useRemover = nullptr;
        return check.status();
    });
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

// The real remover on the fixture's home Trash.
class ModelRealTrash : public test::ModelTest {
protected:
    std::unique_ptr<RealFileOps> ops;
    std::unique_ptr<LiveFindingsRemover> live;
    std::vector<double> pauses;

    AppModel& makeWith(bool dry) {
        ops = std::make_unique<RealFileOps>(Trash::home(env().xdgDataHome));
        Remover::Options options;
        options.ops = ops.get();
        options.dryRun = DryRunSetting{dry, false, [this](double s) { pauses.push_back(s); }};
        live = std::make_unique<LiveFindingsRemover>(options);
        useRemover = live.get();
        dryRun = dry;
        return make();
    }
    bool exists(const std::string& rel) {
        struct stat st {};
        return ::lstat(tree.path(rel).c_str(), &st) == 0;
    }
    void empty() {
        model->emptyTrash();
        executor.finishAll();
        scheduler.advance(AppModel::trashSettleSeconds);
    }
};

// Empty Trash after a clean removes what that clean moved there, each entry
// with its record and without following a link out of it, and nothing else:
// not what the user trashed before, not what another program left, not an
// entry that took the name of one of the clean's since.
TEST_F(ModelRealTrash, EmptyTrashRemovesOnlyWhatTheCleanPutThere) {
    const std::string home = tree.folder("home");
    test::AllowedRoot root(home);
    Trash trash = Trash::home(env().xdgDataHome);
    ASSERT_TRUE(trash.moveToTrash(tree.file("home/Videos/holiday.mp4", 64 * 1024, "v")));
    tree.file("home/.local/share/Trash/files/old.log", 4096, "x");
    tree.file("home/.local/share/Trash/info/old.log.trashinfo", 0, "[Trash Info]\nPath=/elsewhere/old.log\n");
    tree.file("outside/keep.txt", 0, "theirs");
    tree.symlink(tree.path("outside"), "home/Projects/old/outside-link");
    tree.file("home/Projects/old/build.o", 4096, "o");
    tree.file("home/Downloads/debian.iso", 64 * 1024, "iso");
    tree.file("home/Documents/report.txt", 0, "mine");
    std::vector<CleanItem> items;
    for (const char* rel : {"Downloads/debian.iso", "Projects/old", "Documents/report.txt"}) {
        auto item = finding(rel, Tier::yourCall, 64 * 1024);
        item.paths = {home + "/" + rel};
        item.removal = Removal::trash();
        items.push_back(item);
    }
    auto& m = makeWith(false);
    m.setItems(items);
    m.clean(m.items());
    executor.finishAll();
    scheduler.advance(AppModel::cleanSettleSeconds);
    executor.finishAll();
    ASSERT_EQ(m.report()->trashed, 3 * 64 * 1024);
    const std::string files = trash.filesFolder(), info = trash.infoFolder();
    ASSERT_EQ(FS::children(files).size(), 5u);
    // Emptied by another program, which trashed another report.txt since;
    // the clean's one keeps its inode elsewhere so the newcomer cannot get it.
    ASSERT_EQ(::rename((files + "/report.txt").c_str(), tree.path("emptied").c_str()), 0);
    ASSERT_EQ(::unlink((info + "/report.txt.trashinfo").c_str()), 0);
    ASSERT_TRUE(trash.moveToTrash(tree.file("home/Work/report.txt", 0, "theirs")));
    const std::int64_t held = tree.allocatedOf("home/.local/share/Trash/files/debian.iso") +
                              tree.allocatedOf("home/.local/share/Trash/files/old") +
                              tree.allocatedOf("home/.local/share/Trash/files/old/build.o") +
                              tree.allocatedOf("home/.local/share/Trash/files/old/outside-link");
    const std::int64_t freedByClean = m.report()->freed;

    // A browser writes 32 MB while the Trash empties: the figure is what went.
    m.emptyTrash();
    executor.finishAll();
    disk.available -= 32 * MB;
    scheduler.advance(AppModel::trashSettleSeconds);
    EXPECT_FALSE(m.emptyingTrash());
    EXPECT_TRUE(m.report()->failures.empty()) << m.report()->failures.front();
    EXPECT_EQ(m.report()->trashed, 0);
    EXPECT_EQ(m.report()->freed, freedByClean + held);
    EXPECT_EQ(m.report()->emptied, (Expunged{2, held, 1, 0}));
    // The one kept is said with what it holds, and the clean did not all go.
    EXPECT_EQ(m.report()->stillInTrash, tree.allocatedOf("home/.local/share/Trash/files/report.txt"));
    EXPECT_EQ(ModelRules::cleanEnd(*m.report()), ModelRules::CleanEnd::partWent);
    EXPECT_EQ(m.report()->availableAfter, disk.available);
    auto sorted = [](std::vector<std::string> names) {
        std::sort(names.begin(), names.end());
        return names;
    };
    EXPECT_EQ(sorted(FS::children(files)), (std::vector<std::string>{"holiday.mp4", "old.log", "report.txt"}));
    EXPECT_EQ(sorted(FS::children(info)), (std::vector<std::string>{"holiday.mp4.trashinfo", "old.log.trashinfo",
                                                                    "report.txt.trashinfo"}));
    EXPECT_EQ(test::slurp(files + "/report.txt"), "theirs");
    EXPECT_EQ(test::slurp(tree.path("outside/keep.txt")), "theirs");
}

TEST_F(ModelRealTrash, DryRunEmptiesNothing) {
    tree.file("home/.local/share/Trash/files/old.log", 4096, "x");
    auto& m = makeWith(true);
    m.setReport(CleanReport{});
    empty();
    EXPECT_TRUE(exists("home/.local/share/Trash/files/old.log"));
    EXPECT_EQ(pauses, std::vector<double>{1.2});
    EXPECT_TRUE(m.report()->failures.empty());
    EXPECT_FALSE(m.emptyingTrash());
}

}  // namespace
}  // namespace kestrova
