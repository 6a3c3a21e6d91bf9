/*
 * Checks the model's state: what it loads when created, which changes it announces, and the plain
 * rules for scan progress and free space. Tests prepare stores, files and the disk value first and
 * then call make(), because creation is when the model reads them. The fixture counts
 * announcements by field, and the tests compare those counts with the calls they made. The last
 * test runs through a table with a row for each field and ties every setter to its own signal.
 */
#include "tests/app/ModelFixture.h"

namespace kestrova {
namespace {

using test::finding;
using Field = AppModel::Field;

// Adds nothing to the fixture, and deliberately no SetUp(): each test calls make() itself, so it
// can seed what creation reads beforehand.
class ModelState : public test::ModelTest {};

TEST_F(ModelState, CreationReadsDiskLoginItemGrowthAndStorage) {
    HistoryData seeded;
    // The two reports get different ages, 100 s and 50 s before t0, so that a mix-up of growth and
    // storage would show in the dates checked below.
    seeded.growth = test::growthMade(t0 - 100);
    seedHistory(seeded);
    // This autostart entry is what makes loginItemOn() true; without it,
    // CreationWithoutStoresLeavesThemEmpty expects false.
    tree.file("home/.config/autostart/app.kestrova.Kestrova.desktop", 0, "[Desktop Entry]\n");
    StorageReport stored;
    stored.made = t0 - 50;
    stored.complete = true;
    StorageStore(supportDir()).save(stored);
    disk = test::diskWith(42 * GB);

    auto& m = make();
    EXPECT_EQ(m.disk(), disk);
    EXPECT_TRUE(m.loginItemOn());
    ASSERT_TRUE(m.growth());
    EXPECT_EQ(m.growth()->made, t0 - 100);
    ASSERT_TRUE(m.storage());
    EXPECT_EQ(m.storage()->made, t0 - 50);
    EXPECT_EQ(m.tab(), Tab::home);
    // Stored reports do not count as a scan, so there is no last scan time until one runs or is
    // set.
    EXPECT_FALSE(m.lastScan());
    EXPECT_TRUE(announced.empty()) << "creation announces nothing";
}

TEST_F(ModelState, RowsReadRefillNotesFromTheModelsOwnHistory) {
    auto& m = make();
    ASSERT_EQ(m.history(), history.get());
    const auto cache = finding("chrome", Tier::safe, 2 * GB);
    // The cache is cleared two hours (7200 s) before t0 and found again at t0, which is what gives
    // it a refill note. The order matters: the clear has to be on record before the refill is
    // noted.
    history->recordCacheClears({cache}, t0 - 7200);
    history->noteRefills({cache}, t0);
    EXPECT_EQ(m.history()->refillNote(cache, t0), history->refillNote(cache, t0));
    // The comparison above would also hold if both sides were empty, so this makes sure that there
    // is a note at all.
    EXPECT_TRUE(m.history()->refillNote(cache, t0).has_value());
}

TEST_F(ModelState, CreationWithoutStoresLeavesThemEmpty) {
    auto& m = make();
    EXPECT_FALSE(m.loginItemOn());
    EXPECT_FALSE(m.growth());
    EXPECT_FALSE(m.storage());
}

// The Home tab reads today's freed bytes from the history the model records into.
TEST_F(ModelState, HandsOutTheHistoryItRecordsInto) {
    auto& m = make();
    ASSERT_EQ(m.history(), history.get());
    // Recorded through the fixture's pointer and read back through the model's, so a model working
    // on a copy of the history would still report 0.
    history->recordClean(300 * MB, "Caches");
    EXPECT_EQ(m.history()->freedToday(clock.now()), 300 * MB);
}

TEST_F(ModelState, EqualValuesAnnounceNothing) {
    auto& m = make();
    int diskSignals = 0;
    QObject::connect(&m, &AppModel::diskChanged, [&] { ++diskSignals; });

    // This is the value the model read at creation, so nothing changes. One byte more, below, is
    // already a different value and is announced.
    m.setDisk(disk);
    EXPECT_EQ(count(Field::disk), 0);
    auto more = disk;
    more.available += 1;
    m.setDisk(more);
    EXPECT_EQ(count(Field::disk), 1);
    EXPECT_EQ(diskSignals, 1) << "the field's own signal goes with changed()";
    EXPECT_EQ(m.disk(), more);

    m.go(Tab::home);
    EXPECT_EQ(count(Field::tab), 0) << "going to the current tab";
    // Leaving and coming back are two real changes, so the count is 2 even though the tab ends
    // where it began.
    m.go(Tab::clean);
    m.go(Tab::home);
    EXPECT_EQ(m.tab(), Tab::home);
    EXPECT_EQ(count(Field::tab), 2);
}

TEST_F(ModelState, FieldsWithoutEqualityAndInPlaceChangesAlwaysAnnounce) {
    auto& m = make();
    m.setToast(Toast{"Done", Toast::Kind::ok, std::nullopt, 3.8, 1});
    m.setToast(Toast{"Done", Toast::Kind::ok, std::nullopt, 3.8, 2});
    EXPECT_EQ(count(Field::toast), 2) << "a toast with the same text is another toast";

    // Identical values are announced both times because the setter does not compare them. Whoever
    // listens to these fields must expect repeats.
    m.setBatch(BatchProgress{1, 3});
    m.setBatch(BatchProgress{1, 3});
    EXPECT_EQ(count(Field::batch), 2);
    m.setProjects({});
    m.setProjects({});
    EXPECT_EQ(count(Field::projects), 2);

    // A change made in place is announced without looking at its result, so the second insert
    // counts although the set stays {"npm"}. setSelected() does compare, and the same set assigned
    // through it stays silent.
    m.modifySelected([](std::set<std::string>& s) { s.insert("npm"); });
    m.modifySelected([](std::set<std::string>& s) { s.insert("npm"); });
    EXPECT_EQ(count(Field::selected), 2) << "re-inserting a selected id";
    m.setSelected({"npm"});
    EXPECT_EQ(count(Field::selected), 2) << "assigning the same set";
}

TEST(ModelRecords, TabFromRawValue) {
    // Valid raw values run from 0 (home) to 5 (week). The neighbours on both sides, 6 and -1, give
    // no tab rather than the nearest one.
    EXPECT_EQ(TabInfo::fromRaw(6), std::nullopt);
    EXPECT_EQ(TabInfo::fromRaw(-1), std::nullopt);
    EXPECT_EQ(TabInfo::fromRaw(5), Tab::week);
    EXPECT_EQ(TabInfo::title(Tab::week), "This week");
    EXPECT_EQ(TabInfo::fromRaw(0), Tab::home);
}

TEST(ModelRecords, SheetShowsWindowAndProjectCleans) {
    for (auto [source, shows] : std::vector<std::pair<std::string_view, bool>>{{CleanSource::window, true},
                                                                               {CleanSource::projects, true},
                                                                               {CleanSource::home, false},
                                                                               {CleanSource::menu, false}}) {
        // Only the source is set and the rest keeps its defaults, so the answer is shown to depend
        // on where the clean was started.
        CleanProgress p;
        p.source = source;
        EXPECT_EQ(p.showsSheet(), shows) << source;
    }
}

TEST(ModelRules, ScanFraction) {
    // Leaves the stage at its default, which the fractions below treat as the finding stage.
    auto findingStage = [](int checked) {
        ScanProgress p;
        p.checked = checked;
        return std::optional<ScanProgress>(p);
    };
    auto measuring = [](int done, int total) {
        ScanProgress p;
        p.stage = ScanProgress::Stage::measuring;
        p.done = done;
        p.total = total;
        return std::optional<ScanProgress>(p);
    };
    EXPECT_EQ(ModelRules::scanFraction(std::nullopt, 100), std::nullopt);
    EXPECT_EQ(ModelRules::scanFraction(findingStage(10), 0), std::nullopt) << "no stored folder count";
    // Finding fills the first 0.15 of the bar: 50 of 100 folders give 0.5 * 0.15 = 0.075. With 500
    // of 100 the result is held at 0.14, so the bar stays below the point where measuring begins.
    EXPECT_DOUBLE_EQ(*ModelRules::scanFraction(findingStage(50), 100), 0.075);
    EXPECT_DOUBLE_EQ(*ModelRules::scanFraction(findingStage(500), 100), 0.14)
        << "checked past the stored count";
    EXPECT_DOUBLE_EQ(*ModelRules::scanFraction(measuring(0, 0), 0), 0.15);
    EXPECT_DOUBLE_EQ(*ModelRules::scanFraction(measuring(1, 0), 0), 0.99) << "total 0 counts as 1";
    // Measuring fills the rest, 0.15 + 0.85 * done / total: 10 of 20 give 0.15 + 0.425 = 0.575. At
    // 20 of 20 the sum would be 1, but it is capped at 0.99, so progress alone never shows a full
    // bar.
    EXPECT_DOUBLE_EQ(*ModelRules::scanFraction(measuring(10, 20), 0), 0.575);
    EXPECT_DOUBLE_EQ(*ModelRules::scanFraction(measuring(20, 20), 0), 0.99) << "done equal to total";
}

TEST_F(ModelState, ScanFractionReadsTheStoredFolderCount) {
    auto& m = make();
    scanner.scripts.push_back({{}, {}, 0, false});
    m.scan();
    EXPECT_EQ(m.scanFraction(), std::nullopt) << "no \"scanFolders\" yet";
    // The count is stored only after the scan began and is still used, so scanFraction() looks it
    // up when called and not when the scan starts.
    defaults->set("scanFolders", std::int64_t{100});
    ScanProgress p;
    p.checked = 50;
    m.setScanProgress(p);
    EXPECT_DOUBLE_EQ(*m.scanFraction(), 0.075);
}

TEST(ModelRules, FreeColourAndLowSpace) {
    // Both limits belong to the better side: exactly 5 GB is already amber and exactly 10 GB is
    // plain text. isLow() turns at the same 10 GB, so the low-space state and the colours change
    // together.
    EXPECT_EQ(ModelRules::freeColor(5 * GB - 1), Palette::red);
    EXPECT_EQ(ModelRules::freeColor(5 * GB), Palette::amber);
    EXPECT_EQ(ModelRules::freeColor(10 * GB - 1), Palette::amber);
    EXPECT_EQ(ModelRules::freeColor(10 * GB), Palette::text);
    EXPECT_TRUE(ModelRules::isLow(10 * GB - 1));
    EXPECT_FALSE(ModelRules::isLow(10 * GB));
}

}  // namespace
}  // namespace kestrova

namespace kestrova {
namespace {

// Each field's change reaches its own signal and changed() with its name.
TEST_F(ModelState, EachFieldAnnouncesOnItsOwnSignal) {
    auto& m = make();
    using Signal = void (AppModel::*)();
    // One field, the signal that belongs to it, and a call that must announce that field and no
    // other.
    struct Row {
        Field field;
        Signal signal;
        std::function<void()> change;
    };
    // All rows run on one model, one after another. For a field that compares values, the row has
    // to set something other than what the model holds by then, or nothing is announced and the
    // row fails. Fields that always announce can be given an empty value.
    const std::vector<Row> rows{
        {Field::disk, &AppModel::diskChanged, [&] { m.setDisk(test::diskWith(1)); }},
        {Field::items, &AppModel::itemsChanged, [&] { m.setItems({finding("a", Tier::safe, 1)}); }},
        {Field::selected, &AppModel::selectedChanged, [&] { m.setSelected({"a"}); }},
        {Field::scanProgress, &AppModel::scanProgressChanged, [&] { m.setScanProgress(ScanProgress{}); }},
        {Field::cleanProgress, &AppModel::cleanProgressChanged, [&] { m.setCleanProgress(CleanProgress{}); }},
        {Field::cleanSummary, &AppModel::cleanSummaryChanged, [&] { m.setCleanSummary(CleanSummary{}); }},
        {Field::lastScan, &AppModel::lastScanChanged, [&] { m.setLastScan(1.0); }},
        {Field::report, &AppModel::reportChanged, [&] { m.setReport(CleanReport{}); }},
        {Field::expanded, &AppModel::expandedChanged, [&] { m.setExpanded({Tier::safe}); }},
        {Field::confirming, &AppModel::confirmingChanged, [&] { m.setConfirming(true); }},
        {Field::emptyingTrash, &AppModel::emptyingTrashChanged, [&] { m.setEmptyingTrash(true); }},
        {Field::loginItemOn, &AppModel::loginItemOnChanged, [&] { m.setLoginItemOn(true); }},
        {Field::tab, &AppModel::tabChanged, [&] { m.go(Tab::speed); }},
        {Field::acting, &AppModel::actingChanged,
         [&] {
             m.setActing({{"restart", RecState::busy}});
         }},
        {Field::batch, &AppModel::batchChanged, [&] { m.setBatch(std::nullopt); }},
        {Field::doneToday, &AppModel::doneTodayChanged, [&] { m.setDoneToday({"x"}); }},
        {Field::armed, &AppModel::armedChanged, [&] { m.setArmed("k"); }},
        {Field::toast, &AppModel::toastChanged, [&] { m.setToast(Toast{}); }},
        {Field::whoMode, &AppModel::whoModeChanged, [&] { m.setWhoMode(WhoMode::memory); }},
        {Field::restartSheet, &AppModel::restartSheetChanged, [&] { m.setRestartSheet(true); }},
        {Field::projects, &AppModel::projectsChanged, [&] { m.setProjects({}); }},
        {Field::projectsBusy, &AppModel::projectsBusyChanged, [&] { m.setProjectsBusy(true); }},
        {Field::shared, &AppModel::sharedChanged, [&] { m.setShared(std::nullopt); }},
        {Field::showHow, &AppModel::showHowChanged, [&] { m.setShowHow(true); }},
        {Field::sharedChecked, &AppModel::sharedCheckedChanged, [&] { m.setSharedChecked(true); }},
        {Field::growth, &AppModel::growthChanged, [&] { m.setGrowth(std::nullopt); }},
        {Field::growthRunning, &AppModel::growthRunningChanged, [&] { m.setGrowthRunning(true); }},
        {Field::weekDay, &AppModel::weekDayChanged, [&] { m.setWeekDay(3); }},
        {Field::freedProjects, &AppModel::freedProjectsChanged, [&] { m.setFreedProjects({"p"}); }},
        {Field::snoozeTick, &AppModel::snoozeTickChanged, [&] { m.setSnoozeTick(1); }},
        {Field::recentlyFreed, &AppModel::recentlyFreedChanged, [&] { m.setRecentlyFreed({}); }},
        {Field::lastScanSeconds, &AppModel::lastScanSecondsChanged, [&] { m.setLastScanSeconds(4); }},
        {Field::failedRec, &AppModel::failedRecChanged, [&] { m.setFailedRec("space"); }},
        {Field::settingsOpen, &AppModel::settingsOpenChanged, [&] { m.setSettingsOpen(true); }},
        {Field::storage, &AppModel::storageChanged, [&] { m.setStorage(std::nullopt); }},
        {Field::storageLive, &AppModel::storageLiveChanged, [&] { m.setStorageLive(std::nullopt); }},
        {Field::storageBusy, &AppModel::storageBusyChanged, [&] { m.setStorageBusy(true); }},
        {Field::trashing, &AppModel::trashingChanged, [&] { m.setTrashing({"/x"}); }},
        {Field::homeUnreadable, &AppModel::homeUnreadableChanged, [&] { m.setHomeUnreadable(true); }},
        {Field::unreadableFolders, &AppModel::unreadableFoldersChanged,
         [&] { m.setUnreadableFolders({{"/home/u/Downloads"}, 1}); }},
        {Field::restartNote, &AppModel::restartNoteChanged, [&] { m.setRestartNote("Choose Reboot."); }},
        {Field::trashOff, &AppModel::trashOffChanged, [&] { m.setTrashOff("your home folder is away"); }},
    };
    // Ties the table to AppModel: a field added there without a row here stops the test before any
    // row runs.
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(AppModel::fieldCount));
    std::map<Field, int> own;
    // All signals are connected before the first change, so a setter that also fires another
    // field's signal is caught. The field is copied into the lambda, while the tally is shared by
    // reference.
    for (const auto& row : rows) QObject::connect(&m, row.signal, [&own, f = row.field] { ++own[f]; });
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.field));
        // Both tallies start empty for each row, so what earlier rows announced cannot hide a
        // missing signal.
        announced.clear();
        own.clear();
        row.change();
        // The whole map is compared and not just this field's count, so a second announcement or
        // one for another field fails too.
        EXPECT_EQ(announced, (std::map<Field, int>{{row.field, 1}}));
        EXPECT_EQ(own, (std::map<Field, int>{{row.field, 1}}));
    }
}

}  // namespace
}  // namespace kestrova
