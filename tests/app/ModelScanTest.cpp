/*
 * Runs an app model through scans whose results, timing and thread hand-over are under the test's
 * control. scan() only queues a job. The test then queues a script of progress, findings, folder
 * count and failure flags, moves the clock or the disk, and lets the executor run the job, which
 * takes the next script and hands its result to the model. Scripts go to jobs in the order the
 * jobs run, not the order the scans were started, and the overlapping-scan tests depend on that.
 * The last tests check which findings start ticked, first as a pure rule and then through the
 * model.
 */
#include "tests/app/ModelFixture.h"

namespace kestrova {
namespace {

using test::finding;
using Field = AppModel::Field;

ScanProgress measuring(int done, int total) {
    ScanProgress p;
    p.stage = ScanProgress::Stage::measuring;
    p.done = done;
    p.total = total;
    return p;
}

class ModelScan : public test::ModelTest {};

// Follows one scan from start to accepted result. The disk and the clock change while the job is
// still queued, so the later checks can pass only if the model reads both again on completion: the
// clock moves 3 seconds, giving a last scan of t0 + 3 and a duration of 3.
TEST_F(ModelScan, AcceptedScanSetsFindingsTicksTimesAndFollowUps) {
    auto& m = make();
    std::vector<std::string> order;
    QObject::connect(&m, &AppModel::diskChanged, [&] { order.push_back("disk"); });
    // Seeded so that the empty set checked at the end shows that an accepted scan clears it.
    m.setFreedProjects({"p"});
    m.scan([&] { order.push_back("then"); });
    ASSERT_TRUE(m.isScanning());
    EXPECT_EQ(m.scanProgress()->label, "Looking for caches and build folders");
    EXPECT_EQ(executor.priorityOfNext(), TaskPriority::utility);

    // The two findings separate the tick rules: npm is safe and idle, so it starts ticked, while
    // big has no cache kind and a default of off, so it stays unticked.
    const std::vector<CleanItem> found{finding("npm", Tier::safe, 2 * GB, CacheKind::idle),
                                       finding("big", Tier::yourCall, 3 * GB, std::nullopt, false)};
    scanner.scripts.push_back({{measuring(1, 2)}, found, 25, false});
    disk = test::diskWith(40 * GB);
    clock.advance(3);
    executor.finishAll();

    EXPECT_FALSE(m.isScanning());
    EXPECT_FALSE(m.hasScanToken());
    EXPECT_EQ(m.items(), found);
    EXPECT_EQ(m.selected(), std::set<std::string>{"npm"});
    EXPECT_EQ(m.lastScan(), t0 + 3);
    EXPECT_EQ(m.lastScanSeconds(), 3);
    EXPECT_TRUE(m.freedProjects().empty());
    EXPECT_EQ(defaults->integer("scanFolders"), 25);
    EXPECT_EQ(m.disk(), disk) << "the disk is read again";
    EXPECT_EQ(work.builds, std::vector<std::vector<CleanItem>>{found}) << "the project cards are rebuilt";
    EXPECT_EQ(order, (std::vector<std::string>{"disk", "then"})) << "completions run after the re-read";
    EXPECT_EQ(m.queuedAfterScan(), 0u);
}

// A scan that could not list the home folder says so until a scan that could.
TEST_F(ModelScan, AnUnreadableHomeIsKeptUntilTheNextScan) {
    auto& m = make();
    // The order matters: the failing scan comes first, so the second pass shows that a good scan
    // clears the flag on the same model.
    for (const bool unreadable : {true, false}) {
        SCOPED_TRACE(unreadable);
        m.scan();
        scanner.scripts.push_back({{}, {}, 0, false, unreadable});
        executor.finishAll();
        EXPECT_FALSE(m.isScanning());
        EXPECT_EQ(m.homeUnreadable(), unreadable);
    }
}

// The folders inside the home a scan could not list are the model's until
// the next scan says which it could not.
TEST_F(ModelScan, UnreadableFoldersAreThoseOfTheLastScan) {
    auto& m = make();
    // The count of 5 is larger than the two paths listed, so the count has to be carried on its
    // own and not derived from the list.
    const UnreadableFolders some{{"/home/u/.cache/pip", "/home/u/Downloads"}, 5};
    // The empty value comes second to show that a later scan replaces the earlier folders instead
    // of adding to them.
    for (const UnreadableFolders& folders : {some, UnreadableFolders{}}) {
        SCOPED_TRACE(folders.count);
        m.scan();
        scanner.scripts.push_back({{}, {}, 0, false, false, folders});
        executor.finishAll();
        EXPECT_EQ(m.unreadableFolders(), folders);
    }
}

TEST_F(ModelScan, RunningApplicationsAreFoundInTheScanJobNotOnTheMainThread) {
    // Finding them reads the desktop catalogue, which a hostile applications
    // folder can make slow: the window must not wait for it.
    auto& m = make();
    m.scan();
    EXPECT_EQ(scanner.runningAsked, 0);
    executor.finishAll();
    EXPECT_EQ(scanner.runningAsked, 1);
    EXPECT_EQ(scanner.runs, 1);
}

TEST_F(ModelScan, ProgressOfTheRunningScanIsShown) {
    auto& m = make();
    std::vector<ScanProgress> seen;
    QObject::connect(&m, &AppModel::scanProgressChanged, [&] {
        // The progress is optional, so a change to no value must be skipped before it is
        // dereferenced.
        if (m.scanProgress()) seen.push_back(*m.scanProgress());
    });
    m.scan();
    // Starting a scan already sets a progress value, so whatever was recorded up to here is
    // dropped and the comparison covers the scripted steps alone.
    seen.clear();
    scanner.scripts.push_back({{measuring(1, 4), measuring(1, 4), measuring(2, 4)}, {}, 5, false});
    executor.finishAll();
    EXPECT_EQ(seen, (std::vector<ScanProgress>{measuring(1, 4), measuring(2, 4)}))
        << "a repeated value is silent";
}

// Each scan's result must be matched to the scan that is current. Here the stopped job finishes
// last, and without that match its stale finding and folder count of 99 would overwrite the newer
// result.
TEST_F(ModelScan, AStoppedScanIsDroppedWhenItFinishesAfterTheNextOne) {
    auto& m = make();
    m.setItems({finding("old", Tier::safe, 1)});
    m.setSelected({"old"});
    int thenRuns = 0;
    m.scan([&] { ++thenRuns; });  // job 0
    m.cancelScan();
    EXPECT_FALSE(m.isScanning()) << "gone from the screen at once";
    EXPECT_NE(test::slurp(logPath()).find("scan stopped"), std::string::npos);
    EXPECT_EQ(thenRuns, 0);
    EXPECT_EQ(m.queuedAfterScan(), 1u) << "stays queued for the next accepted scan";

    m.scan();  // job 1
    // The first script goes to job 1 because that job is finished first; the stale one is left for
    // job 0.
    scanner.scripts.push_back(
        {{measuring(3, 3)}, {finding("new", Tier::safe, 2, CacheKind::idle)}, 9, false});
    scanner.scripts.push_back(
        {{measuring(7, 9)}, {finding("stale", Tier::safe, 5, CacheKind::idle)}, 99, false});
    ASSERT_TRUE(executor.finish(1));  // the new scan first
    // The completion was passed to the stopped scan, yet it runs when the next scan is accepted,
    // and it must not run again when job 0 finishes.
    EXPECT_EQ(thenRuns, 1);
    EXPECT_EQ(m.items()[0].id, "new");
    const auto lastScan = m.lastScan();
    announced.clear();

    ASSERT_TRUE(executor.finish(0));  // the stopped one last
    EXPECT_EQ(m.items()[0].id, "new");
    EXPECT_EQ(m.selected(), std::set<std::string>{"new"});
    EXPECT_EQ(m.lastScan(), lastScan);
    EXPECT_EQ(defaults->integer("scanFolders"), 9);
    EXPECT_TRUE(announced.empty()) << "neither its progress nor its result shows";
    EXPECT_EQ(thenRuns, 1);
}

// The opposite timing: the stopped job finishes while its successor is still queued. It must leave
// the successor's progress and token alone, and the successor's own result must still be accepted
// afterwards.
TEST_F(ModelScan, AStoppedScanFinishingDuringTheNextOneChangesNothing) {
    auto& m = make();
    m.scan();  // job 0
    m.cancelScan();
    m.scan();  // job 1
    const ScanProgress fresh = *m.scanProgress();
    scanner.scripts.push_back({{measuring(7, 9)}, {finding("stale", Tier::safe, 5)}, 99, false});
    announced.clear();
    ASSERT_TRUE(executor.finish(0));
    EXPECT_EQ(m.scanProgress(), fresh);
    EXPECT_TRUE(m.items().empty());
    EXPECT_TRUE(m.hasScanToken());
    EXPECT_TRUE(announced.empty());

    scanner.scripts.push_back({{}, {finding("new", Tier::safe, 2)}, 0, false});
    executor.finishAll();
    EXPECT_EQ(m.items()[0].id, "new");
    // The value is still absent, which also shows that the stopped scan's 99 was never stored.
    EXPECT_FALSE(defaults->integer("scanFolders")) << "a count of 0 is not stored";
}

// A completion passed while the model is busy is kept, not lost. During a scan it runs when that
// scan is accepted; during a clean no scan starts, and the end of the clean does not run it
// either, so it waits for the next scan.
TEST_F(ModelScan, ScanDuringAScanOrACleanQueuesItsCompletion) {
    auto& m = make();
    int runs = 0;
    m.scan();
    m.scan([&] { ++runs; });
    EXPECT_EQ(executor.pending(), 1u) << "no second scan";
    executor.finishAll();
    EXPECT_EQ(runs, 1);

    m.setItems({finding("npm", Tier::safe, 1)});
    m.clean(m.items());
    m.scan([&] { ++runs; });
    EXPECT_FALSE(m.isScanning()) << "no scan while a clean runs";
    executor.finishAll();
    scheduler.advance(AppModel::cleanSettleSeconds);
    EXPECT_EQ(runs, 1) << "waits for a later scan";
    m.scan();
    executor.finishAll();
    EXPECT_EQ(runs, 2);
}

TEST_F(ModelScan, StoppingWithoutAScanDoesNothing) {
    auto& m = make();
    m.cancelScan();
    EXPECT_TRUE(announced.empty());
    EXPECT_EQ(log(), "");
}

TEST_F(ModelScan, ScanTimeIsWholeSecondsAndAtLeastOne) {
    auto& m = make();
    // Fractions are cut, not rounded, and the result is then raised to at least 1: 12.9 gives 12,
    // while 0.4 and 0 both give 1.
    for (auto [seconds, shown] : std::vector<std::pair<double, int>>{{0.4, 1}, {12.9, 12}, {0, 1}}) {
        m.scan();
        clock.advance(seconds);
        executor.finishAll();
        EXPECT_EQ(m.lastScanSeconds(), shown) << seconds;
    }
}

TEST_F(ModelScan, LogLineCountsLockedFindingsButNotTheirBytes) {
    auto& m = make();
    // The locked 9 GB finding is one of the 2 items but adds no bytes, so the sum stays at
    // 1,500,000,000 bytes, written as 1.5 GB in decimal units.
    scanFinding(
        {finding("npm", Tier::safe, 1'500'000'000), finding("open", Tier::safe, 9 * GB, {}, true, "Open")});
    EXPECT_NE(log().find("scan done: 2 items, 1.5 GB cleanable\n"), std::string::npos) << log();
    (void)m;
}

// A failed scan ends without being accepted: the old findings stay and the queued completion does
// not run. It remains queued, so the next successful scan brings the count to 1.
TEST_F(ModelScan, AScannerThatThrowsClearsTheScan) {
    auto& m = make();
    m.setItems({finding("old", Tier::safe, 1)});
    int runs = 0;
    scanner.scripts.push_back({{}, {}, 0, true});
    m.scan([&] { ++runs; });
    executor.finishAll();
    EXPECT_FALSE(m.isScanning());
    EXPECT_FALSE(m.hasScanToken());
    EXPECT_EQ(m.items()[0].id, "old");
    EXPECT_EQ(runs, 0);
    m.scan();  // a new scan can start
    executor.finishAll();
    EXPECT_EQ(runs, 1);
}

TEST(ModelRulesTicks, FirstMatchingTestDecides) {
    struct Case {
        const char* what;
        CleanItem item;
        // Empty means that no choice is remembered, which differs from a remembered false.
        std::optional<bool> remembered;
        bool refills;
        bool low;
        bool ticked;
    };
    const auto idle = finding("c", Tier::safe, 1, CacheKind::idle);
    const auto active = finding("c", Tier::safe, 1, CacheKind::active);
    const auto plainOn = finding("c", Tier::safe, 1, std::nullopt, true);
    const auto plainOff = finding("c", Tier::safe, 1, std::nullopt, false);
    const auto rebuildOff = finding("c", Tier::rebuildable, 1, CacheKind::idle, false);
    const auto yoursOn = finding("c", Tier::yourCall, 1, std::nullopt, true);
    const auto locked = finding("c", Tier::safe, 1, CacheKind::idle, true, "Open");
    // The rows fix the precedence. A lock wins over everything, then a remembered choice. Findings
    // with no kind, or in the rebuildable tier, follow their own default, even when space is low.
    // For the remaining safe caches, an active or refilling one is ticked only when space is low,
    // and a stale one that does not refill is ticked either way.
    const std::vector<Case> cases{
        {"locked, remembered ticked", locked, true, false, true, false},
        {"remembered unticked beats stale", idle, false, false, true, false},
        {"remembered ticked beats refill", active, true, true, false, true},
        {"stale", idle, {}, false, false, true},
        {"stale refilling, space fine", idle, {}, true, false, false},
        {"stale refilling, space low", idle, {}, true, true, true},
        {"active refilling, space fine", active, {}, true, false, false},
        {"active refilling, space low", active, {}, true, true, true},
        {"active, space fine", active, {}, false, false, false},
        {"active, space low", active, {}, false, true, true},
        {"no kind, default on", plainOn, {}, false, false, true},
        {"no kind, default off, space low", plainOff, {}, false, true, false},
        {"rebuildable stale, default off", rebuildOff, {}, false, true, false},
        {"your call, default on", yoursOn, {}, false, false, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ModelRules::startsTicked(c.item, c.remembered, c.refills, c.low), c.ticked) << c.what;
}

// With exactly 10 GB free, npm and yarn stay unticked because they are active and space is not
// low. One byte less makes space low and ticks both, while pip stays unticked because of the
// remembered choice, although it is idle.
TEST_F(ModelScan, TickRuleUsesOverridesRefillsAndTheDiskHeld) {
    HistoryData seeded;
    seeded.fastRefill = std::map<std::string, Date>{{"npm", t0 - 100}};
    seedHistory(seeded);
    disk = test::diskWith(10 * GB);  // exactly the threshold: not low
    auto& m = make();
    const std::vector<CleanItem> found{finding("npm", Tier::safe, 1, CacheKind::active),
                                       finding("yarn", Tier::safe, 1, CacheKind::active),
                                       finding("pip", Tier::safe, 1, CacheKind::idle)};
    m.setItems(found);
    m.toggle(found[2]);  // the user ticks pip...
    // The second toggle leaves a remembered false, not an empty memory; without it the idle pip
    // would start ticked.
    m.toggle(found[2]);  // ...and unticks it again
    scanFinding(found);
    EXPECT_TRUE(m.selected().empty());

    disk = test::diskWith(10 * GB - 1);
    // Makes the model hold the lower figure before the next scan decides its ticks.
    m.refreshDisk();
    scanFinding(found);
    EXPECT_EQ(m.selected(), (std::set<std::string>{"npm", "yarn"}));
}

}  // namespace
}  // namespace kestrova
