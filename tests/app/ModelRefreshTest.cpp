/*
 * Checks the model's background jobs: rebuilding the project cards, the week's growth, the storage
 * measurement and the moves to the Trash with their Undo. An accepted call queues its job on
 * `executor`, where it waits for finishNext() or finishAll(), so a test can look at the busy flags
 * and call again in between; the results then reach the model, the stores under supportDir() and
 * the toast. `work` and `remover` supply what the jobs return and record what they were asked.
 * Stored files and changed services must be set up before make(), which builds the model from
 * them.
 */
#include "tests/app/ModelFixture.h"

#include <unistd.h>

#include <filesystem>

namespace kestrova {
namespace {

using test::finding;

ProjectCard card(const std::string& id, int apps) {
    ProjectCard c;
    c.id = id;
    c.name = id;
    for (int i = 0; i < apps; ++i) c.apps.push_back({id + "/" + std::to_string(i), "app", 0, false, {}});
    return c;
}

SharedPackages insight(const std::string& group, std::int64_t today, std::int64_t shared) {
    return {group, 3, 10, today, shared};
}

class ModelRefresh : public test::ModelTest {};

// Without a process probe the call returns with nothing queued. Later the findings are emptied
// while the job still waits, and the build must still get npm: the job works on the findings taken
// when it was queued, not when it runs.
TEST_F(ModelRefresh, OneRebuildOfTheCardsAtATimeAndOnlyAfterTheFirstSample) {
    work.seen = std::nullopt;
    auto& m = make();
    m.refreshProjects();
    EXPECT_FALSE(m.projectsBusy()) << "no probe yet: nothing happens";
    EXPECT_EQ(executor.pending(), 0u);

    work.seen = RefreshWork::Processes{};
    work.cards = {card("a", 1)};
    m.setItems({finding("npm", Tier::safe, 1)});
    m.refreshProjects();
    m.setItems({});
    m.refreshProjects();
    EXPECT_TRUE(m.projectsBusy());
    EXPECT_EQ(executor.pending(), 1u) << "the second call is dropped";
    EXPECT_EQ(executor.priorityOfNext(), TaskPriority::utility);
    executor.finishAll();
    EXPECT_FALSE(m.projectsBusy());
    EXPECT_EQ(m.projects(), work.cards);
    EXPECT_EQ(work.builds, (std::vector<std::vector<CleanItem>>{{finding("npm", Tier::safe, 1)}}))
        << "the findings as they were when the rebuild started";
}

// The flag given to refreshProjects() forces the search for the insight; without it the search
// runs only while none has been made yet. Hence the first call searches, the second leaves the old
// insight and the third searches again.
TEST_F(ModelRefresh, TheInsightIsLookedForAfterScansAndOnceAtTheFirstRebuild) {
    auto& m = make();
    work.cards = {card("two", 2), card("small", 3), card("big", 4), card("tie", 5)};
    // Savings are today less shared: small 200, big 800, tie 800. The card named two has 2 apps,
    // below the limit of 3, so it is not asked about.
    work.insights = {{"small", insight("small", 300, 100)},
                     {"big", insight("big", 900, 100)},
                     {"tie", insight("tie", 1800, 1000)}};
    m.refreshProjects(false);
    executor.finishAll();
    EXPECT_TRUE(m.sharedChecked());
    EXPECT_EQ(m.shared(), insight("big", 900, 100)) << "the largest saving; on a tie the earlier card";
    EXPECT_EQ(work.sharedAsked, (std::vector<std::string>{"small", "big", "tie"})) << "cards of 3 or more only";

    work.sharedAsked.clear();
    work.cards = {card("other", 6)};
    work.insights = {{"other", insight("other", 5000, 1)}};
    m.refreshProjects(false);
    executor.finishAll();
    EXPECT_EQ(m.shared(), insight("big", 900, 100)) << "kept although the cards changed";
    EXPECT_TRUE(work.sharedAsked.empty());

    work.cards = {card("two", 2)};
    m.refreshProjects(true);
    executor.finishAll();
    EXPECT_EQ(m.shared(), std::nullopt) << "a search that finds nothing removes the insight";
    EXPECT_EQ(m.projects(), work.cards);
}

TEST_F(ModelRefresh, EveryFinishedScanLooksForTheInsightAgain) {
    auto& m = make();
    work.cards = {card("web", 3)};
    scanFinding({finding("npm", Tier::safe, 1)});
    scanFinding({finding("npm", Tier::safe, 2)});
    EXPECT_EQ(work.builds.size(), 2u);
    EXPECT_EQ(work.sharedAsked, (std::vector<std::string>{"web", "web"}));
    EXPECT_TRUE(m.sharedChecked());
}

// The second call is dropped while the first job waits, so growth is measured once, for t0 + 5.
// The selected day is cleared when the new report comes in.
TEST_F(ModelRefresh, GrowthRunsOnceAtATimeAndClearsTheSelectedDay) {
    auto& m = make();
    work.report = test::growthMade(t0 + 5);
    m.setWeekDay(3);
    clock.advance(5);
    m.refreshGrowth();
    m.refreshGrowth();
    EXPECT_TRUE(m.growthRunning());
    EXPECT_EQ(executor.pending(), 1u);
    EXPECT_EQ(executor.priorityOfNext(), TaskPriority::background);
    executor.finishAll();
    EXPECT_EQ(work.growthAt, std::vector<Date>{t0 + 5});
    EXPECT_EQ(m.growth(), work.report);
    EXPECT_FALSE(m.growthRunning());
    EXPECT_EQ(m.weekDay(), std::nullopt);
    // A second History reads the same folder, so this passes only if the report reached the disk.
    EXPECT_EQ(History(supportDir(), clock).data().growth, work.report) << "kept in the saved history";
}

// Refused while the home is away with nothing measured before, the words
// promise no last measurement; with one before, they say it stays.
TEST_F(ModelRefresh, AwayWithNothingMeasuredBeforeTheWordsPromiseNoLastMeasurement) {
    moreServices = [](ModelServices& s) { s.readDisk = [] { return std::optional<DiskInfo>{}; }; };
    work.homeAway = true;
    auto& m = make();
    // The pass with nothing measured must come first: the second gives the same model a storage
    // report and a growth report, and those would stay.
    for (bool before : {false, true}) {
        SCOPED_TRACE(before ? "measured before" : "nothing measured before");
        if (before) {
            m.setStorage(StorageReport{});
            m.setGrowth(test::growthMade(t0));
        }
        m.measureStorage();
        executor.finishAll();
        ASSERT_TRUE(m.toast());
        // Copied now, since refreshGrowth() puts its own refusal in place of this toast.
        const std::string storage = m.toast()->text;
        m.refreshGrowth();
        executor.finishAll();
        ASSERT_TRUE(m.toast());
        const std::string week = m.toast()->text;
        for (const std::string& words : {storage, week}) {
            EXPECT_NE(words.find("your home folder is away"), std::string::npos) << words;
            EXPECT_EQ(words.find("shows the last measurement") != std::string::npos, before) << words;
        }
    }
}

// The This week tab reads the cleans and readings of the history the model
// records into; a model without one hands out none.
TEST_F(ModelRefresh, TheHistoryItRecordsIntoIsHandedToTheScreens) {
    auto& m = make();
    ASSERT_EQ(m.history(), history.get());
    m.refreshDisk();
    history->recordClean(2 * GB, "window");
    EXPECT_EQ(m.history()->data().cleans.size(), 1u);
    EXPECT_FALSE(m.history()->data().samples.empty()) << "the disk reading was recorded there";
    // `model` below is the one this make() built, without a history: it hands out a null pointer,
    // and its pace is empty instead of being read through that pointer.
    moreServices = [](ModelServices& s) { s.history = nullptr; };
    EXPECT_EQ(make().history(), nullptr);
    EXPECT_EQ(model->pace(), std::nullopt);
}

// Each job must reset its flag on the way out of an exception too, or later calls would be dropped
// as if the first still ran. A failed growth run also leaves the selected day alone: it brings no
// new report.
TEST_F(ModelRefresh, AJobThatThrowsStillClearsItsFlag) {
    work.projectsThrow = true;
    work.growthThrows = true;
    work.storageThrows = true;
    remover.moveThrows = true;
    auto& m = make();
    work.report = test::growthMade(t0);
    m.setWeekDay(2);
    m.refreshProjects(true);
    m.refreshGrowth();
    m.measureStorage();
    m.moveToTrash(tree.folder("home/Downloads") + "/old", "old", 1);
    EXPECT_TRUE(m.projectsBusy() && m.growthRunning() && m.storageBusy() && m.trashing().size() == 1);
    executor.finishAll();
    EXPECT_FALSE(m.projectsBusy());
    EXPECT_FALSE(m.growthRunning());
    EXPECT_FALSE(m.storageBusy());
    EXPECT_TRUE(m.trashing().empty());
    EXPECT_EQ(m.growth(), std::nullopt);
    EXPECT_EQ(m.weekDay(), 2);
    ASSERT_TRUE(m.toast());
    EXPECT_EQ(m.toast()->text, "old could not go to the Trash: trash broke");
    EXPECT_EQ(m.toast()->kind, Toast::Kind::problem);

    // The count of 2 below includes the build that threw, so it shows that the flag let a second
    // one through.
    work.projectsThrow = work.growthThrows = false;
    m.refreshProjects(false);
    m.refreshGrowth();
    executor.finishAll();
    EXPECT_EQ(work.builds.size(), 2u) << "the next call runs again";
    EXPECT_EQ(m.growth(), work.report);
}

StorageReport report(Date made, double seconds, std::int64_t files, bool complete) {
    StorageReport r;
    r.made = made;
    r.seconds = seconds;
    r.files = files;
    r.complete = complete;
    return r;
}

TEST_F(ModelRefresh, AMeasurementShowsItsPartsAndKeepsTheCompleteReport) {
    const auto stored = report(t0 - 100, 1, 1, true);
    StorageStore(supportDir()).save(stored);
    auto& m = make();
    work.partials = {report(t0, 0.4, 10, false), report(t0, 0.9, 20, false)};
    work.measured = report(t0, 12.34, 48'210, true);
    m.measureStorage();
    m.measureStorage();
    EXPECT_TRUE(m.storageBusy());
    EXPECT_EQ(executor.pending(), 1u) << "one measurement";
    EXPECT_EQ(m.storageShown()->toJson(), stored.toJson());
    executor.finishAll();
    EXPECT_EQ(work.measureRuns, 1);
    EXPECT_FALSE(m.storageBusy());
    EXPECT_EQ(m.storageLive(), std::nullopt);
    EXPECT_EQ(m.storage()->toJson(), work.measured.toJson());
    EXPECT_EQ(StorageStore(supportDir()).load()->toJson(), work.measured.toJson());
    EXPECT_NE(log().find("storage measured in 12.3 s, 48210 files"), std::string::npos) << log();
}

// One name that is not UTF-8 among the rows does not keep the measurement
// from being stored: after a restart the tab shows it, not the older one.
TEST_F(ModelRefresh, AMeasurementWithANameThatIsNotUtf8IsStillStored) {
    StorageStore(supportDir()).save(report(t0 - 100, 1, 1, true));
    auto& m = make();
    work.measured = report(t0, 2, 2, true);
    BigFile odd;
    odd.name = "caf\xE9.iso";  // Latin-1, as old archives name files
    odd.path = tree.folder("home/Downloads") + "/caf\xE9.iso";
    odd.bytes = 5 * GB;
    work.measured.biggest = {odd};
    m.measureStorage();
    executor.finishAll();
    EXPECT_EQ(log().find("not written"), std::string::npos) << log();

    auto& restarted = make();
    ASSERT_TRUE(restarted.storage());
    EXPECT_EQ(restarted.storage()->made, t0) << "the new measurement, not the older one";
    ASSERT_EQ(restarted.storage()->biggest.size(), 1u);
    // The three bytes are U+FFFD, the replacement character, in UTF-8: the stored name loses the
    // odd byte, but the row and the report survive.
    EXPECT_EQ(restarted.storage()->biggest[0].name, "caf\xEF\xBF\xBD.iso");

    // A file that cannot be written is said in the log.
    std::filesystem::remove(supportDir() + "/storage.json");
    // A folder of that name now stands where the file should go, which makes the write fail.
    std::filesystem::create_directory(supportDir() + "/storage.json");
    work.measured.made = t0 + 1;
    restarted.measureStorage();
    executor.finishAll();
    EXPECT_NE(log().find("storage.json not written"), std::string::npos) << log();
}

// The slot is connected after the job is queued and still sees the partial report, since that
// arrives while the executor runs. The check in the slot keeps `seen` from being emptied when the
// live report is cleared.
TEST_F(ModelRefresh, PartialReportsAreShownWhileTheMeasurementRuns) {
    auto& m = make();
    work.partials = {report(t0, 0.4, 10, false)};
    // `complete` is false here: such a result is logged with its time and file count but neither
    // kept by the model nor written to the store.
    work.measured = report(t0, 3, 30, false);
    m.measureStorage();
    std::optional<StorageReport> seen;
    QObject::connect(&m, &AppModel::storageLiveChanged, [&] {
        if (m.storageLive()) seen = m.storageLive();
    });
    executor.finishAll();
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->files, 10);
    EXPECT_EQ(m.storage(), std::nullopt) << "an incomplete report is not kept";
    EXPECT_FALSE(StorageStore(supportDir()).load());
    EXPECT_NE(log().find("storage measured in 3.0 s, 30 files"), std::string::npos);
}

// Another disk mounted at the home's path since the last periodic reading:
// each report of the measurement is drawn with the reading taken with it,
// not with the old disk's (whose used space less the little measured on
// the new one would read as hundreds of MB of system data).
TEST_F(ModelRefresh, AMeasurementBringsTheDiskReadingTakenWithIt) {
    disk = test::diskWith(50 * GB);  // the old disk, as the periodic reading saw it
    auto& m = make();
    const DiskInfo partly{"Other", 1 * GB, 900 * MB}, measured{"Other", 1 * GB, 890 * MB};
    work.partials = {report(t0, 0.4, 10, false)};
    work.partials[0].disk = partly;
    work.measured = report(t0, 3, 30, true);
    work.measured.disk = measured;
    // m.disk() is read inside the slots, so the reading must be set before the signal of its
    // report goes out; set afterwards, the first entry would still be the old disk's reading.
    std::vector<DiskInfo> drawnWith;
    QObject::connect(&m, &AppModel::storageLiveChanged, [&] {
        if (m.storageLive()) drawnWith.push_back(m.disk());
    });
    QObject::connect(&m, &AppModel::storageChanged, [&] {
        if (m.storage()) drawnWith.push_back(m.disk());
    });
    m.measureStorage();
    executor.finishAll();
    EXPECT_EQ(drawnWith, (std::vector<DiskInfo>{partly, measured}));
    EXPECT_EQ(m.disk(), measured);

    // A report without a reading (or of a disk that could not be read)
    // leaves the periodic one.
    work.partials.clear();
    // An empty DiskInfo counts as no reading; taken over, it would wipe the 890 MB one.
    work.measured.disk = DiskInfo{};
    m.measureStorage();
    executor.finishAll();
    EXPECT_EQ(m.disk(), measured);
    m.refreshDisk();
    EXPECT_EQ(m.disk(), disk);
}

// Stopping frees the flag at once, but the old job stays queued and later runs with a cancelled
// token. Its partial reports and result must then be ignored, and its end must not clear the busy
// flag, which by now belongs to the second run.
TEST_F(ModelRefresh, AStoppedMeasurementLeavesNoTrace) {
    const auto stored = report(t0 - 100, 1, 1, true);
    StorageStore(supportDir()).save(stored);
    auto& m = make();
    work.partials = {report(t0, 0.4, 10, false)};
    work.measured = report(t0, 9, 99, true);
    m.measureStorage();
    m.stopStorage();
    EXPECT_FALSE(m.storageBusy());
    EXPECT_EQ(m.storageShown()->toJson(), stored.toJson()) << "back to the stored report at once";
    m.measureStorage();  // a new one may start while the old finishes
    EXPECT_EQ(executor.pending(), 2u);
    executor.finishNext();
    // Only the first job has run so far, so this token is the stopped run's.
    ASSERT_NE(work.lastToken, nullptr);
    EXPECT_TRUE(work.lastToken->isCancelled());
    EXPECT_TRUE(m.storageBusy()) << "the stopped run's result is dropped";
    EXPECT_EQ(m.storageLive(), std::nullopt) << "and so are its partial reports";
    EXPECT_EQ(m.storage()->toJson(), stored.toJson());
    EXPECT_EQ(log().find("storage measured"), std::string::npos);
    executor.finishNext();
    EXPECT_FALSE(m.storageBusy());
    EXPECT_EQ(m.storage()->toJson(), work.measured.toJson());
}

TEST_F(ModelRefresh, MeasuresWhenTheStoredReportIsSixHoursOld) {
    struct Case {
        std::optional<double> age;
        bool measures;
    };
    // 21'600 s is 6 hours, and that age itself already counts as old; one second less does not.
    // With no stored report the model measures too.
    for (const auto& c : {Case{21'599, false}, Case{21'600, true}, Case{std::nullopt, true}}) {
        SCOPED_TRACE(c.age ? std::to_string(*c.age) : "none");
        std::filesystem::remove(supportDir() + "/storage.json");
        if (c.age) StorageStore(supportDir()).save(report(clock.now() - *c.age, 1, 1, true));
        auto& m = make();
        m.measureStorageIfStale();
        EXPECT_EQ(m.storageBusy(), c.measures);
        // The model goes before its queued job runs, so the job must cope without it. Finishing it
        // here also empties the executor for the next case.
        model.reset();
        executor.finishAll();
    }
}

class ModelMoveToTrash : public test::ModelTest {
protected:
    std::string home() { return tree.folder("home"); }
    std::string old() { return tree.folder("home/Downloads/old"); }

    // A report that holds the Downloads/old folder under Downloads.
    StorageReport before() {
        StorageReport r = report(t0 - 10, 1, 1, true);
        StorageCategory downloads;
        downloads.kind = StorageKind::downloads;
        downloads.bytes = 3'000'000'000;
        downloads.items = {{"old", old(), 2'500'000'000, true, {}, {}}};
        r.categories = {downloads};
        return r;
    }

    CleanItem at(const std::string& id, const std::string& path) {
        auto item = finding(id, Tier::safe, 1);
        item.paths = {path};
        return item;
    }

    // Returns with the move still queued: the caller finishes it. Of the three findings one lies
    // in the moved folder, one is the folder itself and one, Downloads/older, only begins with the
    // same letters, so matching by plain text prefix would drop it wrongly.
    AppModel& moved() {
        StorageStore(supportDir()).save(before());
        auto& m = make();
        m.setItems({at("inside", old() + "/cache"), at("itself", old()), at("older", old() + "er")});
        remover.moveOutcome = {TrashedEntry{tree.path("home/.local/share/Trash/files/old")}, std::nullopt};
        m.moveToTrash(old(), "old", 2'500'000'000);
        return m;
    }
};

// The expected report is worked out by moving() on a fresh copy, and both memory and disk must
// hold it; the Undo then brings both back, along with the two dropped findings in their old
// places. The size given to the call becomes the 2.5 GB of the toast.
TEST_F(ModelMoveToTrash, AMoveUpdatesTheReportAndTheFindingsAndOffersUndo) {
    auto& m = moved();
    EXPECT_EQ(m.trashing(), std::set<std::string>{old()});
    m.moveToTrash(old(), "old", 2'500'000'000);
    EXPECT_EQ(executor.pending(), 1u) << "the same path is not moved twice at once";
    EXPECT_EQ(executor.priorityOfNext(), TaskPriority::userInitiated);
    executor.finishAll();

    EXPECT_EQ(remover.moves, std::vector<std::string>{old()});
    EXPECT_TRUE(m.trashing().empty());
    const auto after = before().moving(old(), 2'500'000'000);
    EXPECT_EQ(m.storage()->toJson(), after.toJson());
    EXPECT_EQ(StorageStore(supportDir()).load()->toJson(), after.toJson());
    ASSERT_EQ(m.items().size(), 1u);
    EXPECT_EQ(m.items()[0].id, "older") << "Downloads/older is another folder";
    ASSERT_TRUE(m.toast());
    EXPECT_EQ(m.toast()->text, "old is in the Trash. Empty it to get 2.5 GB back.");
    EXPECT_EQ(m.toast()->kind, Toast::Kind::ok);
    EXPECT_EQ(m.toast()->action, "Undo");
    EXPECT_DOUBLE_EQ(m.toast()->seconds, 7);

    m.runToastAction();
    EXPECT_EQ(remover.putBacks, (std::vector<std::pair<std::string, std::string>>{
                                    {tree.path("home/.local/share/Trash/files/old"), old()}}));
    EXPECT_EQ(m.storage()->toJson(), before().toJson());
    EXPECT_EQ(StorageStore(supportDir()).load()->toJson(), before().toJson());
    std::vector<std::string> ids;
    for (const auto& item : m.items()) ids.push_back(item.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"inside", "itself", "older"})) << "the dropped findings are back";
    ASSERT_TRUE(m.toast());
    EXPECT_EQ(m.toast()->text, "old is back where it was.");
}

// Clean lists two ISOs under Your call; Storage moves one to the Trash and
// its Undo puts it back: Clean lists it again where it stood, with its
// figure and its tick, and its totals are those before the move. A scan
// that finished in between is newer than both, and its list stays.
// A row moves only through the mounts its own report was measured through:
// those a stored report kept, read back after a restart, and those of a
// measurement made since, kept with it.
TEST_F(ModelMoveToTrash, ARowMovesThroughTheMountsItsReportWasMeasuredThrough) {
    // Hides the fixture's `disk` in this test. What counts about its figures is that they make it
    // differ from `none`.
    const MountsBelow disk({{"Documents", MountsBelow::Shown{61, 0x700001, 2, std::nullopt, 0x5eed, "", ""}}});
    const MountsBelow none;
    StorageReport stored = before();
    stored.through = disk;
    StorageStore(supportDir()).save(stored);
    auto& m = make();
    m.moveToTrash(old(), "old", 2'500'000'000);
    executor.finishAll();

    remover.through = none;
    // The new report holds Downloads/old once more, so the second move has a row to take; it must
    // go through `none`, not through what the first report kept.
    work.measured = before();
    m.measureStorage();
    executor.finishAll();
    EXPECT_EQ(StorageStore(supportDir()).load()->through, none) << "the measurement's mounts are stored with it";
    m.moveToTrash(old(), "old", 2'500'000'000);
    executor.finishAll();
    EXPECT_EQ(remover.movedThrough, (std::vector<std::optional<MountsBelow>>{disk, none}));
}

// Undo restores the findings only if no scan has replaced them since the move; after a scan the
// new list stands, even though it lacks the returned file.
TEST_F(ModelMoveToTrash, UndoListsAgainWhatTheMoveTookFromClean) {
    const std::string fedora = tree.file("home/Downloads/fedora-39-netinst.iso", 0, "iso");
    const std::string debian = tree.file("home/Downloads/debian-12.iso", 0, "iso");
    auto iso = [](const std::string& id, const std::string& path, std::int64_t size) {
        auto item = finding(id, Tier::yourCall, size);
        item.paths = {path};
        item.removal = Removal::trash();
        return item;
    };
    // Fedora stands in the middle, so an Undo that appended it would fail the comparison of the
    // whole list. The sizes add up to 40'000'000 + 2'100'000'000 + 115'000'000 = 2'255'000'000.
    const std::vector<CleanItem> found{finding("npm", Tier::safe, 40'000'000),
                                       iso("fedora", fedora, 2'100'000'000), iso("debian", debian, 115'000'000)};
    for (const bool scanBetween : {false, true}) {
        SCOPED_TRACE(scanBetween ? "a scan in between" : "no scan in between");
        auto& m = make();
        scanFinding(found);
        m.setSelected({"npm", "fedora"});
        const std::int64_t cleanable = m.cleanable(), yourCall = m.total(Tier::yourCall),
                           ticked = m.ticked(Tier::yourCall);
        ASSERT_EQ(cleanable, 2'255'000'000);
        remover.moveOutcome = {TrashedEntry{tree.path("home/.local/share/Trash/files/fedora-39-netinst.iso")},
                               std::nullopt};
        m.moveToTrash(fedora, "fedora-39-netinst.iso", 2'100'000'000);
        executor.finishAll();
        ASSERT_EQ(m.items().size(), 2u);
        ASSERT_EQ(m.total(Tier::yourCall), 115'000'000) << "only the other ISO is left";
        // npm is now 41'000'000 and fedora is absent, so a list put back from before the move
        // would differ on both counts.
        const std::vector<CleanItem> rescanned{finding("npm", Tier::safe, 41'000'000),
                                               iso("debian", debian, 115'000'000)};
        if (scanBetween) scanFinding(rescanned);

        m.runToastAction();
        ASSERT_EQ(m.toast()->text, "fedora-39-netinst.iso is back where it was.");
        if (scanBetween) {
            EXPECT_EQ(m.items(), rescanned);
            continue;
        }
        EXPECT_EQ(m.items(), found) << "every finding where it stood, with its figure";
        EXPECT_EQ(m.cleanable(), cleanable);
        EXPECT_EQ(m.total(Tier::yourCall), yourCall);
        EXPECT_EQ(m.ticked(Tier::yourCall), ticked) << "still ticked";
    }
}

// The item was not put back, so the report with the move applied must stay. The toast passes on
// the remover's reason after the item's name.
TEST_F(ModelMoveToTrash, UndoThatFailsKeepsTheMovedReport) {
    auto& m = moved();
    executor.finishAll();
    remover.putBackProblem = "Something is already there.";
    m.runToastAction();
    EXPECT_EQ(m.storage()->toJson(), before().moving(old(), 2'500'000'000).toJson());
    ASSERT_TRUE(m.toast());
    EXPECT_EQ(m.toast()->text, "old could not be put back: Something is already there.");
    EXPECT_EQ(m.toast()->kind, Toast::Kind::problem);
}

// A measurement that finished after the move is newer than the report the
// move changed: an Undo puts the item back and keeps that measurement.
TEST_F(ModelMoveToTrash, UndoKeepsAMeasurementMadeSinceTheMove) {
    auto& m = moved();
    executor.finishAll();
    work.measured = report(t0 + 60, 9, 99, true);
    m.measureStorage();
    executor.finishAll();
    ASSERT_EQ(m.storage()->toJson(), work.measured.toJson());
    // The toast of the move must outlast the measurement, or there would be no Undo left to run.
    ASSERT_EQ(m.toast()->action, "Undo");
    m.runToastAction();
    EXPECT_EQ(remover.putBacks.size(), 1u);
    EXPECT_EQ(m.storage()->toJson(), work.measured.toJson());
    EXPECT_EQ(StorageStore(supportDir()).load()->toJson(), work.measured.toJson());
    EXPECT_EQ(m.toast()->text, "old is back where it was.");
}

// moveOutcome is left as the fixture has it, without a location in the Trash. The move counts as
// done and its report stays, but the toast's action has nothing to put back and just takes the
// toast away.
TEST_F(ModelMoveToTrash, UndoWithoutANewLocationDoesNothing) {
    StorageStore(supportDir()).save(before());
    auto& m = make();
    m.moveToTrash(old(), "old", 2'500'000'000);
    executor.finishAll();
    ASSERT_TRUE(m.toast());
    m.runToastAction();
    EXPECT_TRUE(remover.putBacks.empty());
    EXPECT_EQ(m.toast(), std::nullopt);
    EXPECT_EQ(m.storage()->toJson(), before().moving(old(), 2'500'000'000).toJson());
}

// An outcome with a problem and no location leaves the report and the findings as they were. Its
// toast offers no Undo and stays 3.8 s, where that of a move that can be undone stays 7.
TEST_F(ModelMoveToTrash, ARefusedMoveChangesNothing) {
    StorageStore(supportDir()).save(before());
    auto& m = make();
    m.setItems({at("itself", old())});
    remover.moveOutcome = {std::nullopt, "It is not there any more."};
    m.moveToTrash(old(), "old", 2'500'000'000);
    executor.finishAll();
    EXPECT_EQ(m.storage()->toJson(), before().toJson());
    EXPECT_EQ(m.items().size(), 1u);
    ASSERT_TRUE(m.toast());
    EXPECT_EQ(m.toast()->text, "old could not go to the Trash: It is not there any more.");
    EXPECT_EQ(m.toast()->kind, Toast::Kind::problem);
    EXPECT_EQ(m.toast()->action, std::nullopt);
    EXPECT_DOUBLE_EQ(m.toast()->seconds, 3.8);
}

// The refusal happens in the call itself, before a job is queued or the path is listed as being
// moved. The path is judged with its links resolved: Documents/keys reads as a plain folder but
// leads into .ssh. What counts is the first folder below the home, so .git under Documents/notes
// may go.
TEST_F(ModelMoveToTrash, NothingInsideAHomeDotFolderIsMoved) {
    auto& m = make();
    tree.folder("home/.ssh");
    tree.folder("home/Documents/notes/.git");
    ASSERT_EQ(::symlink((home() + "/.ssh").c_str(), (home() + "/Documents/keys").c_str()), 0);
    for (const std::string& path : {home() + "/.ssh", home() + "/.ssh/id_ed25519", home() + "/.config/app",
                                   home() + "/.local/share/Trash/files/x", home() + "/Documents/keys/id_ed25519"}) {
        SCOPED_TRACE(path);
        // Cleared so that each path has to bring its own refusal.
        m.setToast(std::nullopt);
        m.moveToTrash(path, "it", 1);
        EXPECT_TRUE(m.trashing().empty());
        ASSERT_TRUE(m.toast());
        EXPECT_EQ(m.toast()->text, "it could not go to the Trash: Kestrova only moves things inside your own folders.");
        EXPECT_EQ(m.toast()->kind, Toast::Kind::problem);
    }
    EXPECT_EQ(executor.pending(), 0u);
    EXPECT_TRUE(remover.moves.empty());

    // A dot-folder deeper down is the user's own.
    m.moveToTrash(home() + "/Documents/notes/.git", ".git", 1);
    executor.finishAll();
    EXPECT_EQ(remover.moves, std::vector<std::string>{home() + "/Documents/notes/.git"});
}

}  // namespace
}  // namespace kestrova
