/*
 * Feeds made-up free-space figures to the app model and checks what it does with each: which
 * low-space warnings it posts, which history samples it keeps, and when it starts a scan or
 * measures growth again. A test usually builds the model, sets `disk`, calls refreshDisk and then
 * looks at the posts, flags and history. Time moves only when a test advances the clock or the
 * scheduler, and queued scans run only at executor.finishAll. Whatever the model reads while being
 * built, such as seeded history or a monitor, has to be in place before make().
 */
#include "tests/app/ModelFixture.h"

#include "app/Monitor.h"
#include "tests/support/HeldLock.h"

namespace kestrova {
namespace {

using test::finding;

class ModelDisk : public test::ModelTest {
protected:
    // A model that scanned just now, so warnings post at once.
    AppModel& scanned(std::vector<CleanItem> findings = {}) {
        auto& m = make();
        scanFinding(std::move(findings));
        return m;
    }
    // Reads each free-space figure (in GB) in turn; gives the posts made.
    std::size_t read(std::initializer_list<double> gigabytes) {
        for (double g : gigabytes) {
            disk = test::diskWith(static_cast<std::int64_t>(g * GB));
            model->refreshDisk();
        }
        // The count is a running total, not the posts of this call, so an expected value that
        // stays the same means that nothing new was posted.
        return posts().size();
    }
};

TEST_F(ModelDisk, TenGigabyteWarningReArmsOnlyAboveTwelve) {
    auto& m = scanned();
    EXPECT_EQ(read({11, 9.5}), 1u);
    EXPECT_EQ(posts()[0].title, "Only 9.5 GB free on Home");
    EXPECT_EQ(read({11, 9}), 1u) << "11 GB does not re-arm";
    EXPECT_EQ(read({12, 9}), 1u) << "exactly 12 GB does not re-arm";
    // 12.5 GB is above the re-arm line, so the fall to 9 GB warns a second time and the total
    // becomes 2.
    EXPECT_EQ(read({12.5, 9}), 2u);
    EXPECT_TRUE(m.warnings().warned);
    EXPECT_FALSE(m.warnings().critical);
}

TEST_F(ModelDisk, FallingPastBothThresholdsPostsOnce) {
    auto& m = scanned();
    // One reading drops from 20 GB past both limits. Both flags are set, but only one notification
    // goes out.
    EXPECT_EQ(read({20, 4}), 1u);
    EXPECT_TRUE(m.warnings().warned);
    EXPECT_TRUE(m.warnings().critical);
    EXPECT_EQ(read({5.5, 4.5}), 1u);
    EXPECT_EQ(read({6, 4.5}), 1u) << "exactly 6 GB does not re-arm";
    // 6.5 GB re-arms the critical warning alone. The 10 GB one stays spent because no reading has
    // gone above 12 GB, so the second post comes from the critical limit.
    EXPECT_EQ(read({6.5, 4.5}), 2u);
}

TEST_F(ModelDisk, BodyAndTabByWhatCanBeClearedSafely) {
    struct Case {
        std::int64_t safe, rebuildable;
        std::string body, tab;
    };
    // Safe and rebuildable sizes are added together: 800 MB is too little to mention and leads to
    // the storage tab, while 1,000 MB is named in the body and leads to the clean tab.
    const std::vector<Case> cases{
        {500 * MB, 300 * MB, "Click to see what is using the space.", "storage"},
        {600 * MB, 400 * MB, "Kestrova found 1.0 GB you can clear safely. Click to review.", "clean"},
    };
    for (const auto& c : cases) {
        backend.requests.clear();
        // The two 40 GB findings must stay out of the sum. If the your-call one or the one marked
        // "Open" counted, the first case would offer a clean as well.
        scanned({finding("npm", Tier::safe, c.safe), finding("build", Tier::rebuildable, c.rebuildable),
                 finding("mine", Tier::yourCall, 40 * GB),
                 finding("open", Tier::safe, 40 * GB, {}, true, "Open")});
        read({8});
        ASSERT_EQ(posts().size(), 1u);
        EXPECT_EQ(posts()[0], (test::Post{"Only 8.0 GB free on Home", c.body, c.tab}));
        // The warned flag lives in the model, so the next case needs a new one; otherwise its 8 GB
        // reading would find the warning already spent.
        model.reset();
    }
}

TEST_F(ModelDisk, AWarningLongAfterTheLastScanWaitsForAFreshOne) {
    auto& m = scanned({finding("npm", Tier::safe, 100 * MB)});
    clock.advance(599);
    EXPECT_EQ(read({9}), 1u) << "599 s after the scan: at once";
    // 13 GB re-arms the warning without posting, which leaves the next fall free to warn.
    EXPECT_EQ(read({13}), 1u);

    clock.advance(1);  // 600 s
    EXPECT_EQ(read({9}), 1u) << "waits for a scan";
    ASSERT_TRUE(m.isScanning());
    // The scan has started but its job is still queued, so a result scripted now is the one it
    // returns. The body then names 3.0 GB, not the 100 MB of the old scan.
    scanner.scripts.push_back({{}, {finding("npm", Tier::safe, 3 * GB)}, 4, false});
    executor.finishAll();
    ASSERT_EQ(posts().size(), 2u);
    EXPECT_EQ(posts()[1].body, "Kestrova found 3.0 GB you can clear safely. Click to review.");
}

TEST_F(ModelDisk, AnUnreadableVolumeIsNoReading) {
    auto& m = make();
    // A total of zero marks a volume that could not be read. The model still shows it through
    // disk(), but takes it neither as an empty disk to warn about nor as a sample.
    disk = DiskInfo{"Macintosh HD", 0, 0};
    m.refreshDisk();
    EXPECT_EQ(m.disk(), disk);
    EXPECT_TRUE(posts().empty());
    EXPECT_EQ(executor.pending(), 0u) << "no scan for a warning either";
    EXPECT_FALSE(m.warnings().warned);
    EXPECT_TRUE(history->data().samples.empty());

    disk = test::diskWith(30 * GB);
    m.refreshDisk();
    ASSERT_EQ(history->data().samples.size(), 1u);
    EXPECT_EQ(history->data().samples[0].free, 30 * GB);
}

// A probe source that finds nothing, so any figure the monitor holds must come from the state the
// test restores.
struct NoProbes final : ProbeSource {
    std::map<std::int32_t, RunningApp> runningApps() override { return {}; }
    Snapshot snapshot() override { return {}; }
    std::vector<Leftover> leftovers(const Snapshot&, const std::map<std::int32_t, RunningApp>&) override {
        return {};
    }
};

TEST_F(ModelDisk, TheFreeSpaceSampleCarriesTheMonitorsSwap) {
    NoProbes probes;
    Monitor live(clock, &scheduler, &executor, probes);
    MonitorCore::State state;
    state.vitals.swapUsed = 3 * GB;
    live.core().restore(state);
    monitor = &live;
    auto& m = make();
    m.refreshDisk();
    ASSERT_EQ(history->data().samples.size(), 1u);
    EXPECT_EQ(history->data().samples[0].swap, 3 * GB);
    EXPECT_EQ(history->data().samples[0].date, t0);
    // The fixture's model would outlive `live` and `probes`, which are locals here, so it is
    // destroyed while they still exist.
    model.reset();
}

// A reading saved while another writer (a running --growth, a backup) holds
// the history's lock is written seconds after that writer lets go, not at
// the next reading half an hour later.
TEST_F(ModelDisk, AReadingHeldBackByAnotherWritersLockIsSavedSecondsLater) {
    auto& m = make();
    // Opens the history afresh from its folder, so it counts what reached the disk and not what
    // `history` holds in memory.
    const auto stored = [this] { return History(supportDir(), clock).data().samples.size(); };
    test::HeldLock other(history->lockPath());
    ASSERT_TRUE(other.held());
    m.refreshDisk();
    EXPECT_TRUE(history->unsaved());
    // The first retry meets the lock again and has to schedule another, or the release below would
    // never be noticed.
    scheduler.advance(AppModel::historyRetrySeconds);
    EXPECT_EQ(stored(), 0u) << "still held";

    other.release();
    scheduler.advance(AppModel::historyRetrySeconds);
    EXPECT_EQ(stored(), 1u);
    EXPECT_FALSE(history->unsaved());
    EXPECT_EQ(scheduler.pending(), 0u) << "nothing left to retry";
}

TEST_F(ModelDisk, RenderingMovesTheFlagsButPostsAndSavesNothing) {
    test::Rendering rendering;
    auto& m = make();
    disk = test::diskWith(4 * GB);
    m.refreshDisk();
    EXPECT_TRUE(m.warnings().warned);
    EXPECT_TRUE(m.warnings().critical);
    EXPECT_TRUE(posts().empty());
    EXPECT_EQ(executor.pending(), 0u);
    EXPECT_TRUE(history->data().samples.empty());
    // With no scan yet the findings count as stale, so outside a render this call would start one.
    m.scanIfStale();
    EXPECT_FALSE(m.isScanning()) << "a render starts no scan";
}

TEST_F(ModelDisk, ScanIfStale) {
    auto& m = scanned();
    const int runs = scanner.runs;
    clock.advance(599);
    m.scanIfStale();
    EXPECT_FALSE(m.isScanning());
    clock.advance(1);
    m.scanIfStale();
    EXPECT_TRUE(m.isScanning());
    executor.finishAll();
    EXPECT_EQ(scanner.runs, runs + 1);
}

TEST_F(ModelDisk, NoScanYetIsStale) {
    auto& m = make();
    // A missing scan is stale even with a limit of 1e9 seconds.
    m.scanIfStale(1e9);
    EXPECT_TRUE(m.isScanning());
}

TEST_F(ModelDisk, RefreshGrowthIfStale) {
    HistoryData seeded;
    seeded.growth = test::growthMade(t0);
    seedHistory(seeded);
    auto& m = make();
    // One second short of 12 hours (43,200 s), the age at which the growth report is measured
    // again.
    clock.advance(43'199);
    m.refreshGrowthIfStale();
    executor.finishAll();
    EXPECT_EQ(work.growthAt.size(), 0u);
    clock.advance(1);
    m.refreshGrowthIfStale();
    executor.finishAll();
    EXPECT_EQ(work.growthAt.size(), 1u);

    m.setGrowth(std::nullopt);
    m.refreshGrowthIfStale();
    executor.finishAll();
    EXPECT_EQ(work.growthAt.size(), 2u) << "no report is stale";
}

// The rescan button on This week measures the 14 days again however fresh
// the report is; on another tab it scans the findings alone.
TEST_F(ModelDisk, ScanAgainOnThisWeekMeasuresTheDaysAgain) {
    HistoryData seeded;
    seeded.growth = test::growthMade(t0);
    seedHistory(seeded);
    auto& m = make();
    // Dated a minute after the seeded report, so the last check can tell a new measurement from
    // the old one.
    work.report = test::growthMade(t0 + 60);
    m.go(Tab::clean);
    m.scanAgain();
    executor.finishAll();
    EXPECT_EQ(scanner.runs, 1);
    EXPECT_TRUE(work.growthAt.empty());

    clock.advance(60);
    m.go(Tab::week);
    m.scanAgain();
    EXPECT_TRUE(m.growthRunning()) << "the report is a minute old";
    executor.finishAll();
    EXPECT_EQ(scanner.runs, 2);
    EXPECT_EQ(work.growthAt, std::vector<Date>{t0 + 60});
    EXPECT_EQ(m.growth(), work.report);
}

}  // namespace
}  // namespace kestrova
