/*
 * Drives the storage tab's widgets, from the whole view down to single rows, and reads back their
 * state, texts and clickable areas. Delayed and background work waits in a scheduler and an
 * executor that the tests advance by hand, and animations run on the shared timeline in the same
 * way. Revealing and opening folders goes through hooks that the fixture replaces with recorders.
 * Several settings are global to the process, such as Tools::rendering and the line watcher, so
 * they are put back after use. The last test runs its own program again as a child, because it
 * needs a different home.
 */
#include "core/Environment.h"
#include "core/FS.h"
#include "engine/cleanup/Remover.h"
#include "platform/desktop/Reveal.h"
#include "tests/support/ChildRun.h"
#include "tests/support/FakeTree.h"
#include "tests/ui/clean/CleanModel.h"
#include "tests/ui/design/DesignTestApp.h"
#include "ui/design/Labels.h"
#include "ui/design/LiveMarks.h"
#include "ui/design/Typeset.h"
#include "ui/storage/CategoryList.h"
#include "ui/storage/DiskMap.h"
#include "ui/storage/StorageItemRow.h"
#include "ui/storage/StoragePanels.h"
#include "ui/storage/StorageRules.h"
#include "ui/storage/StorageView.h"
#include "ui/window/MainView.h"
#include "ui/window/RenderScene.h"

#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QPaintEvent>
#include <QPainter>
#include <QUrl>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <set>

namespace kestrova {
namespace {

// Adds recorders for the storage actions and a sample report to the clean model's fixture. The
// hooks are shared by the whole process and write into this object, so each test installs them
// anew.
class StorageTest : public test::CleanModelTest {
protected:
    // The locale is fixed because expected texts hold English number formats such as "12,345". The
    // view's start values are cleared here, so a test that wants categories open from the start
    // sets them after this and before it makes the view.
    void SetUp() override {
        test::designApp();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        StorageView::start() = {};
        StorageActions::revealer() = [this](const std::vector<std::string>& p) { revealed.push_back(p); };
        StorageActions::folderOpener() = [this](const std::string& f) { opened.push_back(f); };
        // Every category's folder is there unless a test says otherwise.
        StorageActions::folderExists() = [this](const std::string& f) { return !missing.contains(f); };
    }
    // A rendering flag left on would stop the next test's animations and measurements. Widgets
    // handed to deleteLater are destroyed here, before the next test begins.
    void TearDown() override {
        Tools::rendering = false;
        test::flushDeletes();
    }
    // One entry for each call, holding all the paths of that call, so a test can tell one reveal
    // of two files from two reveals.
    std::vector<std::vector<std::string>> revealed;
    std::vector<std::string> opened;
    // Folders listed here are reported as absent by the folderExists hook.
    std::set<std::string> missing;

    // Made a minute before t0, so that its age prints as "1 min ago". Downloads is larger than
    // apps, which puts them at slices 0 and 1 and system at 2; tests rely on these places. One
    // item has a real path, the other a key that only looks like one.
    static StorageReport report(bool complete = true) {
        StorageReport r;
        r.made = t0 - 60;
        r.diskTotal = 500 * GB;
        r.complete = complete;
        StorageItem iso{"a.iso", FS::home() + "/Downloads/a.iso", 3 * GB, false, "~/Downloads", std::nullopt};
        StorageItem key{"volume", "volume:System", 1 * GB, true, std::nullopt, std::nullopt};
        r.categories = {{StorageKind::downloads, 4 * GB, {iso, key}, 1}, {StorageKind::apps, 2 * GB, {}, 0}};
        return r;
    }

    // The events are processed after show() so that the layout has run and hits and sizes are real
    // when the caller reads them. The view refers to `m`, which has to outlive it.
    std::unique_ptr<StorageView> view(AppModel& m) {
        auto v = std::make_unique<StorageView>(m, clock);
        v->resize(1060, 700);
        v->show();
        QApplication::processEvents();
        return v;
    }

    // Returns the first match, or nullptr. The pointer leads into `hits`, so a caller that uses
    // the rectangle or the click keeps that vector in a variable. With `clickable` set, areas that
    // have the key but no action are passed over.
    static const Painted::Hit* hit(const std::vector<Painted::Hit>& hits, const QString& key, bool clickable) {
        for (const auto& h : hits)
            if (h.key == key && (!clickable || h.click)) return &h;
        return nullptr;
    }
};

TEST_F(StorageTest, StatesOfTheScreen) {
    // Set before the view is made, because showing the tab would otherwise start a measurement and
    // change the state under test.
    Tools::rendering = true;  // no measurement starts on showing
    auto& m = make();
    auto v = view(m);
    EXPECT_EQ(v->headerState(), "");
    ASSERT_TRUE(v->empty());
    EXPECT_EQ(v->empty()->title(), "See what takes your space");
    EXPECT_TRUE(v->empty()->button()->isVisibleTo(v->empty()));

    // Busy without a live report: there are no figures to draw yet, so the card stays, with a new
    // title and without its button.
    m.setStorageBusy(true);
    EXPECT_EQ(v->headerState(), "measuring");
    EXPECT_EQ(v->pillText(), "Measuring");
    EXPECT_EQ(v->empty()->title(), "Measuring your disk");
    EXPECT_FALSE(v->empty()->button()->isVisibleTo(v->empty()));

    // The first live report replaces the card with the map, although the measurement is not
    // complete. Slice 2 follows downloads and apps, and is the unmeasured rest.
    StorageReport live = report(false);
    live.files = 12'345;
    m.setStorageLive(live);
    EXPECT_FALSE(v->empty());
    ASSERT_TRUE(v->diskMap());
    EXPECT_EQ(v->pillText(), "Measuring \u00B7 12,345 files");
    EXPECT_EQ(v->diskMap()->slices()[2].title, "Not measured yet");

    // Stopped: back to the stored report, or the card.
    m.setStorageBusy(false);
    m.setStorageLive(std::nullopt);
    EXPECT_TRUE(v->empty());
    // A stored report is enough to leave the card again; no measurement has to run.
    m.setStorage(report());
    EXPECT_EQ(v->headerState(), "measured");
    EXPECT_EQ(v->measuredText(), "Measured 1 min ago");
}

// While another folder stands in the home's place, no row offers Move to
// Trash, and the tab says why; once the home is back, it says nothing. The
// remover is asked through the model, never by the view as it paints.
TEST_F(StorageTest, WhileTheHomeIsAwayItSaysWhyNoRowGoesToTheTrash) {
    Tools::rendering = true;
    // A folder of the fixture plays the home, so that it can be swapped for another without
    // touching the real one. The allowed roots are global, hence the saved copy that goes back at
    // the end.
    const std::string home = tree.folder("away-home");
    tree.file("away-home/Downloads/a.iso", 0, "iso");
    const std::vector<std::string> saved = Remover::allowedRoots();
    Remover::setAllowedRoots({home});
    remover.refusal = [&] { return Remover::rootRefused(home); };
    auto& m = make();
    m.setStorage(report());
    auto v = view(m);
    // The model asks the remover in the background; the answer reaches the view when the queued
    // work is run.
    executor.finishAll();
    EXPECT_EQ(v->trashOffText(), "");

    // The new folder has the same path but is another directory, which is what the remover has to
    // notice. Comparing paths alone would find nothing changed.
    std::filesystem::rename(home, home + "-held");
    std::filesystem::create_directories(home + "/Downloads");
    m.setDiskAway(true);  // the periodic reading finds the home away
    // Still empty, because the model's question is queued and not yet answered. A view that
    // checked the folder itself would show the text already here.
    EXPECT_EQ(v->trashOffText(), "") << "the view judged the home itself";
    executor.finishAll();
    EXPECT_EQ(v->trashOffText(), QString::fromStdString(
                                     "Move to Trash is not offered now: " + home +
                                     " was exchanged for another folder while Kestrova was running, so Kestrova "
                                     "touches nothing in it. Scan or measure it again to clean what is there now."));
    EXPECT_FALSE(FileKinds::trashable(home + "/Downloads/a.iso", home, Remover::isSafe)) << "its rows offer the Trash";

    // The replacement has to go first: it is not empty, and a rename onto a directory with content
    // fails. Afterwards the original directory stands at its path again.
    std::filesystem::remove_all(home);
    std::filesystem::rename(home + "-held", home);
    // Showing the tab again makes the model ask once more, so the text goes away without a new
    // measurement.
    v->hide();
    v->show();
    executor.finishAll();
    EXPECT_EQ(v->trashOffText(), "");
    Remover::setAllowedRoots(saved);
}

TEST_F(StorageTest, DiskMapHoverTapsAndGrowth) {
    std::vector<StorageKind> chosen;
    // The map is not grown at the start, so its segments have the 2-point floor until grow() is
    // called.
    DiskMap map([&](StorageKind k) { chosen.push_back(k); }, false);
    map.resize(1000, 200);
    std::vector<Slice> slices{{"movies", "Movies", 400, {}, false, StorageKind::movies},
                              {"music", "Music", 1, {}, false, StorageKind::music},
                              {"system", "System data", 100, {}, false, std::nullopt},
                              {"swap", "Swap", 50, {}, true, std::nullopt},
                              {"free", "Free", 449, {}, false, std::nullopt}};
    // The sizes add up: 400 + 1 + 100 + 50 = 551 used, and 449 free make the total of 1,000.
    map.set(slices, 1000, 551, 449);
    EXPECT_DOUBLE_EQ(map.segmentRect("movies").width(), 2);  // not grown yet
    map.grow();
    // Three seconds on the shared timeline bring the growth to its end without waiting. Movies is
    // 40% of the disk, so it ends well above 300 of the map's 1,000 points.
    Timeline::shared().advance(3);
    EXPECT_GT(map.segmentRect("movies").width(), 300);
    // One byte of 1,000 is 0.1%, below the limit for small slices, so music has a segment but no
    // chip.
    EXPECT_FALSE(map.chipRect("music"));  // small: on the summary line only
    EXPECT_TRUE(map.chipRect("movies"));

    // Entering B before A reports its exit keeps B.
    map.enter("movies");
    map.enter("system");
    map.leave("movies");
    EXPECT_EQ(map.hovered(), "system");
    map.leave("system");
    EXPECT_EQ(map.hovered(), "");

    // These slices have no category behind them, so a click on them returns false and adds nothing
    // to `chosen`.
    for (const char* id : {"system", "swap", "free"}) EXPECT_FALSE(map.clickAt(map.segmentRect(id).center())) << id;
    // Music can be chosen by its narrow segment alone, even though it has no chip.
    EXPECT_TRUE(map.clickAt(map.segmentRect("music").center()));
    EXPECT_TRUE(map.clickAt(map.chipRect("movies")->center()));
    EXPECT_EQ(chosen, (std::vector{StorageKind::music, StorageKind::movies}));
    EXPECT_EQ(map.tipAt(map.segmentRect("movies").center()), "Movies: 400 bytes, 40% of the disk");
}

TEST_F(StorageTest, ChoosingASliceOpensAndKeepsOpen) {
    Tools::rendering = true;
    auto& m = make();
    m.setStorage(report());
    auto v = view(m);
    // Selecting from the map opens a category and leaves an open one open. The second call would
    // close it if select() were a toggle.
    v->select(StorageKind::apps);
    v->select(StorageKind::apps);
    EXPECT_EQ(v->open(), std::set{StorageKind::apps});
    // The list's own click toggles.
    const auto listHits = v->list()->hits();
    // The hits are taken after the selection, so the rectangle belongs to the layout with the
    // category open.
    const auto head = hit(listHits, "category:apps", true);
    ASSERT_TRUE(head);
    v->list()->clickAt(head->rect.center());
    EXPECT_TRUE(v->open().empty());
}

TEST_F(StorageTest, SwapRowFromTheDisk) {
    Tools::rendering = true;
    auto& m = make();
    m.setStorage(report());
    auto v = view(m);
    // The report has no swap figure and the disk has none either, so the row is left out.
    EXPECT_FALSE(v->list()->showsSwapRow());
    DiskInfo d = m.disk();
    // A single byte is enough: the row depends on there being swap, not on a least size.
    d.swapOnDisk = 1;
    m.setDisk(d);
    EXPECT_TRUE(v->list()->showsSwapRow());
    // Downloads, apps and system come first, so swap is at index 3, just before free.
    EXPECT_EQ(v->diskMap()->slices()[3].id, "swap");
}

// The line watcher captures nothing and so needs a place outside the test to write to. Lines pile
// up here until a test clears them.
QStringList& drawnLines() {
    static QStringList lines;
    return lines;
}

// The swap row counts the swap files on the disk at their size and says a
// restart leaves them so: it promises no space. At the window's default
// size its note shows whole, on one line.
TEST_F(StorageTest, TheSwapRowSaysItsFilesKeepTheirSize) {
    // The scene brings its own model and window, so the list has the width it gets in the real
    // layout. It is drawn once before the list is read, so that the layout is settled.
    RenderScene scene(tree.folder("scene"));
    ASSERT_TRUE(scene.apply("storage-open"));
    (void)scene.draw();
    auto* list = scene.view().findChild<CategoryList*>();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->showsSwapRow());
    drawnLines().clear();
    // The watcher is installed only around the grab and the previous one is put back, so lines
    // drawn elsewhere do not get in.
    const auto previous = Typeset::setLineWatcher([](const QString& line) { drawnLines() << line; });
    const QImage picture = list->grab().toImage();
    Typeset::setLineWatcher(previous);
    test::keepPicture(picture, "storage-swap-row");
    const QString note = StorageRules::swapNote;
    EXPECT_EQ(note, "Swap files on this disk keep their size after a restart.");
    // contains() on a list compares whole entries, so a note that was wrapped or shortened would
    // not match.
    EXPECT_TRUE(drawnLines().contains(note)) << drawnLines().join(" | ").toStdString();
    EXPECT_TRUE(drawnLines().contains("Swap"));
    // The row is fixed and need not react to a click, so any area with its key will do.
    const auto* row = hit(list->hits(), "fixed:Swap", false);
    ASSERT_TRUE(row);
    for (const QString& line : drawnLines()) EXPECT_FALSE(line.contains("restart empties")) << line.toStdString();
}

TEST_F(StorageTest, OpenCategoryRowsLinksAndReveal) {
    Tools::rendering = true;
    auto& m = make();
    m.setStorage(report());
    // Set before the view is made, since the view takes its open categories from here when it is
    // built.
    StorageView::start().open = {StorageKind::downloads, StorageKind::apps};
    auto v = view(m);
    const auto hits = v->list()->hits();
    const QString iso = "item:" + QString::fromStdString(FS::home() + "/Downloads/a.iso");
    // The key that is no path has no reveal, and no Trash.
    EXPECT_FALSE(hit(hits, "item:volume:System", true));
    EXPECT_TRUE(hit(hits, iso, true));
    // Both actions of a row share one key, and hit() would return just the first, so they are
    // counted here.
    int clickable = 0;
    for (const auto& h : hits) clickable += h.key == iso && h.click ? 1 : 0;
    EXPECT_EQ(clickable, 2);  // reveal and trash

    const auto* apps = hit(hits, "link:apps", true);
    const auto* downloads = hit(hits, "link:downloads", true);
    ASSERT_TRUE(apps && downloads);
    // The clicks run apps first, and `opened` must hold the folders in that order: each link opens
    // its own folder, once.
    apps->click();
    downloads->click();
    EXPECT_EQ(opened, (std::vector<std::string>{*StorageKinds::folder(StorageKind::apps),
                                                 *StorageKinds::folder(StorageKind::downloads)}));
    EXPECT_EQ(CategoryList::link(StorageKind::documents), std::optional<std::string>("~/Documents"));
    // The hook reports all folders as present in this test, so these two have no link by their
    // kind and not because a folder is missing.
    EXPECT_FALSE(CategoryList::link(StorageKind::developer));
    EXPECT_FALSE(CategoryList::link(StorageKind::projects));
}

TEST_F(StorageTest, AFolderThisMachineLacksGetsNoLink) {
    Tools::rendering = true;
    auto& m = make();
    m.setStorage(report());
    StorageView::start().open = {StorageKind::downloads, StorageKind::apps};
    // Filled before the view is made, because the list asks the hook when it lays out its links.
    missing = {*StorageKinds::folder(StorageKind::apps)};  // no /Applications on Linux
    auto v = view(m);
    const auto hits = v->list()->hits();
    // Asked without the clickable condition: the link must not be drawn at all, not merely be
    // inactive.
    EXPECT_FALSE(hit(hits, "link:apps", false));
    EXPECT_TRUE(hit(hits, "link:downloads", true));
    EXPECT_FALSE(CategoryList::link(StorageKind::apps));
    // App data opens where the desktop keeps it, not ~/Library.
    EXPECT_EQ(CategoryList::link(StorageKind::appData), FS::tilde(Environment::current().xdgDataHome));
}

TEST_F(StorageTest, TwoClicksWithinFourSecondsMoveOnce) {
    auto& m = make();
    // The row is a plain value here, with no widget. Its armed and busy states come from the model
    // it is given.
    StorageItemRow row;
    row.name = "a.iso";
    row.path = FS::home() + "/Downloads/a.iso";
    row.bytes = 3 * GB;
    row.canTrash = true;

    // The first click arms the row for four seconds. At 4.1 the arming has lapsed, so the next
    // click counts as a first one again and queues no work.
    row.trash(m);
    EXPECT_TRUE(row.armed(m));
    scheduler.advance(4.1);
    EXPECT_FALSE(row.armed(m));
    row.trash(m);  // over 4 s later: arms again, moves nothing
    EXPECT_TRUE(m.trashing().empty());
    EXPECT_EQ(executor.pending(), 0u);

    // 3.9 seconds after the second arming it still holds, so this click confirms. One job is
    // queued; it does not run until the executor is told to, which keeps the row busy for the next
    // lines.
    scheduler.advance(3.9);
    EXPECT_TRUE(m.armed());  // the second arming is still on
    row.trash(m);
    EXPECT_TRUE(row.busy(m));
    EXPECT_EQ(executor.pending(), 1u);
    // The first of these clicks arms the row again and the second would confirm, yet the queue
    // still holds one job: a path being moved is not taken twice.
    row.trash(m);
    row.trash(m);  // a confirm during the move adds nothing
    EXPECT_EQ(executor.pending(), 1u);
    EXPECT_EQ(StorageItemRow::trashTip(true), "Click again to move it to the Trash");
    EXPECT_EQ(StorageItemRow::trashTip(false), "Move to Trash");
}

TEST_F(StorageTest, AMoveUnderWayShowsItsSpinnerEvenWhileArmedAgain) {
    auto& m = make();
    StorageItemRow row;
    row.name = "a.iso";
    row.path = FS::home() + "/Downloads/a.iso";
    row.canTrash = true;
    using Label = StorageItemRow::TrashLabel;
    // Evaluated afresh at each call. The row can be busy and armed at once, and then busy decides.
    const auto label = [&] { return StorageItemRow::trashLabel(row.busy(m), row.armed(m)); };

    EXPECT_EQ(label(), Label::symbol);
    row.trash(m);
    EXPECT_EQ(label(), Label::ask);
    row.trash(m);
    ASSERT_TRUE(row.busy(m));
    EXPECT_EQ(label(), Label::spinner);
    row.trash(m);  // a click during the move arms the key again
    ASSERT_TRUE(row.armed(m));
    EXPECT_EQ(label(), Label::spinner) << "the question never shows while the move runs";
    // Finishing the queued move ends the busy state, and with it the spinner.
    executor.finishAll();
    EXPECT_FALSE(row.busy(m));
}

// The tag is the only mark of an incomplete figure: at any width the title
// gives way to it, never the other way round.
TEST_F(StorageTest, PartlyMeasuredTagShowsAtEveryWidth) {
    const QString title = "Documents";
    // Measured with the same text and symbol the row draws, so that the limits below are exact.
    const double tag = Tag::tagWidth("Partly measured", "lock.fill");
    // The style has to match the one titleRow uses, otherwise the expected widths would be off.
    const double natural = Typeset::width(textStyle(13.5, Weight::semibold, Palette::text), title);
    // The second width fits title, gap and tag exactly, so nothing is shortened there. The last
    // leaves the title 10 points, and the tag still keeps its full width.
    for (double width : {400.0, natural + 7 + tag, 180.0, 140.0, tag + 7 + 10}) {
        SCOPED_TRACE(width);
        const auto row = CategoryList::titleRow(width, title, true);
        ASSERT_TRUE(row.tagLeft);
        EXPECT_DOUBLE_EQ(*row.tagLeft, row.titleWidth + 7);
        EXPECT_LE(*row.tagLeft + tag, width + 0.001) << "the tag fits whole";
        // The 7 is the gap between title and tag. A wide row gives the title its natural width; a
        // narrow one gives it whatever is left after gap and tag.
        EXPECT_DOUBLE_EQ(row.titleWidth, std::min(natural, width - 7 - tag)) << "the title shortens";
    }
    const auto full = CategoryList::titleRow(400, title, false);
    EXPECT_FALSE(full.tagLeft);
    EXPECT_DOUBLE_EQ(full.titleWidth, natural);
}

TEST_F(StorageTest, PanelsCountAndExpand) {
    auto& m = make();
    BigFilesPanel files(m, clock);
    files.resize(400, 300);
    StorageReport r = report();
    // Replaces the whole list, with sizes falling by one so that the files are already in order of
    // size. `r` is shared with the steps below, which change it further.
    auto withFiles = [&](int n, FileKind kind = FileKind::diskImage) {
        r.biggest.clear();
        for (int i = 0; i < n; ++i)
            r.biggest.push_back({"f" + std::to_string(i) + ".iso", "/h/f" + std::to_string(i), 1000 - i, kind,
                                 StorageKind::downloads, std::nullopt, std::nullopt});
        files.setReport(r);
    };
    // Eight is the number shown when collapsed, so nothing is left over. One kind of file offers
    // no choice, so there are no chips.
    withFiles(8);
    EXPECT_FALSE(files.moreText());
    EXPECT_FALSE(files.showsChips());
    withFiles(9);
    EXPECT_EQ(files.moreText(), std::optional<std::string>("Show 1 more"));
    // The list expands to 40 files at most, so the button offers 40 - 8 = 32 and not 52.
    withFiles(60);
    EXPECT_EQ(files.moreText(), std::optional<std::string>("Show 32 more"));
    const auto fileHits = files.hits();
    ASSERT_TRUE(hit(fileHits, "more", true));
    // The click runs the panel's own handler, so this checks the button's wiring as well as the
    // count.
    hit(fileHits, "more", true)->click();
    EXPECT_EQ(files.shown().size(), 40u);
    EXPECT_EQ(files.moreText(), std::optional<std::string>("Show fewer"));

    // A chosen kind whose last file left: empty list, chips while two kinds remain.
    withFiles(2);
    r.biggest.push_back({"v.mov", "/h/v.mov", 5, FileKind::video, StorageKind::movies, {}, {}});
    r.biggest.push_back({"w.mp3", "/h/w.mp3", 4, FileKind::audio, StorageKind::music, {}, {}});
    files.setReport(r);
    files.setFilter(FileKind::video);
    // Index 2 is the video, after the two disk images. The filter stays on video although no such
    // file is left. Disk images and audio remain, so the chips stay and the user can choose
    // another kind.
    r.biggest.erase(r.biggest.begin() + 2);
    files.setReport(r);
    EXPECT_TRUE(files.shown().empty());
    EXPECT_TRUE(files.showsChips());

    AppsPanel apps(clock);
    apps.resize(400, 300);
    auto withApps = [&](int n) {
        r.apps.clear();
        for (int i = 0; i < n; ++i)
            r.apps.push_back({"a" + std::to_string(i), "/a" + std::to_string(i), std::nullopt, 100 - i, 0, {}});
        apps.setReport(r);
    };
    // The apps panel has smaller limits: 7 when collapsed and 30 when expanded. 45 apps therefore
    // offer 30 - 7 = 23 more.
    withApps(7);
    EXPECT_FALSE(apps.moreText());
    withApps(8);
    EXPECT_EQ(apps.moreText(), std::optional<std::string>("Show 1 more"));
    withApps(45);
    EXPECT_EQ(apps.moreText(), std::optional<std::string>("Show 23 more"));
    apps.setAll(true);
    EXPECT_EQ(apps.shownCount(), 30u);
    // Reveal selects the app, never opens it.
    const auto appHits = apps.hits();
    const auto* reveal = hit(appHits, "app:/a0", true);
    ASSERT_TRUE(reveal);
    reveal->click();
    EXPECT_EQ(revealed, (std::vector<std::vector<std::string>>{{"/a0"}}));
}

// The still-measuring row's spinner turns and its skeletons shimmer on the
// shared timeline, each frame repainting only the marks, not the row.
TEST_F(StorageTest, StillMeasuringRowMovesInItsOwnRectangles) {
    auto& m = make();
    CategoryList list(m, [](StorageKind) {});
    // The incomplete report is what adds the still-measuring row below the two categories.
    list.set(report(false), 0, 0, {});
    list.resize(900, list.heightForWidth(900));
    list.show();
    QApplication::processEvents();
    EXPECT_EQ(LiveMarks::pendingCount(&list), 3);  // the spinner and two bars

    // Collects the rectangles of each paint event one by one. The bounding rectangle would join
    // the spinner with the bars far to its right and hide whether the space between was repainted.
    // Returning false lets the widget paint as usual.
    struct Paints : QObject {
        std::vector<QRect> rects;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint)
                for (const QRect& r : static_cast<QPaintEvent*>(e)->region()) rects.push_back(r);
            return false;
        }
    } paints;

    // The still-measuring row comes after the header and two category rows. The boxes below repeat
    // the row's layout: the spinner is 14 points wide around x = 31, and the first bar starts at
    // 900 - 226 = 674.
    const double rowTop = CategoryList::headerHeight + 2 * CategoryList::rowHeight;
    const QRect spinnerBox(16 + 15 - 7, int(rowTop) + 13 + 15 - 7, 14, 14);
    const QRect barBox(900 - 16 - 14 - 74 - 12 - 110, int(rowTop) + 25, 110, 6);
    const QImage before = list.grab().toImage();
    // The filter goes in after the first grab and comes out before the second, because a grab
    // paints the whole list and would add large rectangles.
    list.installEventFilter(&paints);
    Timeline::shared().advance(0.2);
    QApplication::processEvents();
    list.removeEventFilter(&paints);
    const QImage after = list.grab().toImage();
    // The turning arc changes its pixels strongly; the shimmer is faint, so any difference is
    // enough for the bar.
    EXPECT_GT(test::maxDifference(before.copy(spinnerBox), after.copy(spinnerBox)), 40);
    EXPECT_GT(test::maxDifference(before.copy(barBox), after.copy(barBox)), 0);
    // Nothing else of the panel changed...
    QImage a = before, b = after;
    // The third rectangle covers the second bar. All three are blacked out in both pictures, with
    // a margin for smooth edges, so a difference that remains comes from outside the marks.
    for (const QRect& r : {spinnerBox.adjusted(-2, -2, 2, 2), barBox.adjusted(-2, -2, 2, 2),
                           QRect(900 - 16 - 14 - 62, int(rowTop) + 21, 64, 14)}) {
        QPainter pa(&a), pb(&b);
        pa.fillRect(r, Qt::black);
        pb.fillRect(r, Qt::black);
    }
    EXPECT_EQ(test::maxDifference(a, b), 0);
    // ...and no frame asked for more than a mark's own rectangle.
    ASSERT_FALSE(paints.rects.empty());
    // 18 is the spinner's 14 points with 2 more on each side. The check that the list is not empty
    // comes first, as this loop would pass without any paint.
    for (const QRect& r : paints.rects) EXPECT_LE(r.height(), 18) << r.y();

    // Measured: the marks are gone and the frames stop asking.
    list.set(report(true), 0, 0, {});
    QApplication::processEvents();
    // One more frame after the complete report shows that no mark registers itself again.
    Timeline::shared().advance(0.05);
    QApplication::processEvents();
    EXPECT_EQ(LiveMarks::pendingCount(&list), 0);

    // The whole tab mid-spin, for the eye.
    m.setStorageBusy(true);
    StorageReport live = report(false);
    live.files = 12'345;
    m.setStorageLive(live);
    auto v = view(m);
    Timeline::shared().advance(0.3);
    QApplication::processEvents();
    test::keepPicture(v->grab().toImage(), "storage-still-measuring");

    // Snapshots draw a still arc and bars and ask for nothing.
    Tools::rendering = true;
    // With rendering on, the same incomplete report draws its marks without registering them for
    // frames, so a snapshot does not depend on the moment it is taken.
    list.set(report(false), 0, 0, {});
    list.grab();
    EXPECT_EQ(LiveMarks::pendingCount(&list), 0);
}

// The desktop side of Reveal: what the file manager is asked, and the fallback.
TEST_F(StorageTest, RevealAsksTheFileManagerElseOpensTheFolder) {
    const std::string file = tree.path("home/Downloads/a.iso");
    tree.file("home/Downloads/a.iso");
    QStringList shown;
    std::vector<std::string> folders;
    // Captured by reference, so changing it between two calls changes the file manager's answer.
    bool managerAnswers = true;
    // The first action receives the URIs and reports through `done` whether the manager took them;
    // the second opens a folder. Here `done` is called at once, so the outcome can be checked
    // right after reveal().
    Desktop::RevealActions actions{
        [&](const QStringList& uris, std::function<void(bool)> done) {
            shown = uris;
            done(managerAnswers);
        },
        [&](const std::string& folder) { folders.push_back(folder); }};
    Desktop::reveal({file}, actions);
    // The manager gets a file URI and not a plain path, and a positive answer means no folder is
    // opened besides.
    EXPECT_EQ(shown, QStringList{QUrl::fromLocalFile(QString::fromStdString(file)).toString()});
    EXPECT_TRUE(folders.empty());
    managerAnswers = false;
    Desktop::reveal({file}, actions);
    // After the refusal one folder is opened, the one that holds the file. Both sides are made
    // absolute so that a different spelling of the path does not matter.
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(QDir(QString::fromStdString(folders[0])).absolutePath(),
              QDir(QString::fromStdString(tree.path("home/Downloads"))).absolutePath());
    shown.clear();
    folders.clear();
    // With no paths neither action is called, so no empty request reaches the file manager.
    Desktop::reveal({}, actions);
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_TRUE(folders.empty());
}

// Set in the child's environment to tell the second run of the test that it is the child.
constexpr const char* foreignHomeMark = "KESTROVA_STORAGE_FOREIGN_HOME";
// The downloads folder of a home set up in Latin-1 ("Téléchargements").
constexpr const char* foreignDownloads = "T\xe9l\xe9" "chargements";

// In that home: the Downloads link is there and opens that very folder.
void openTheForeignDownloads() {
    test::designApp();
    // Joined as bytes in a std::string. A detour through QString would replace the bytes that are
    // not valid UTF-8, and the path would no longer name the folder.
    const std::string downloads = FS::home() + "/" + foreignDownloads;
    EXPECT_EQ(StorageKinds::folder(StorageKind::downloads), downloads);
    EXPECT_EQ(CategoryList::link(StorageKind::downloads), "~/" + std::string(foreignDownloads));
    // The child runs this one test, so the hook still has its default and was not replaced by the
    // fixture's recorder. It starts the file manager that the parent has set up.
    StorageActions::folderOpener()(downloads);
}

// A folder whose name is not UTF-8 is judged there and handed to the file
// manager by its bytes. The home is read once per process: the test runs
// itself again in a session made of fixture folders, whose file manager
// writes what it was given.
TEST(StorageLinks, AFolderNamedInAnotherEncodingOpensItself) {
    // The child takes this branch and returns; without it the child would start another child, and
    // so on.
    if (std::getenv(foreignHomeMark)) return openTheForeignDownloads();
    test::FakeTree t{"storage-foreign"};
    const std::string downloads = t.folder(std::string("home/") + foreignDownloads);
    // The desktop's own settings file names the downloads folder, in the same raw bytes as the
    // folder itself.
    t.file("home/.config/user-dirs.dirs", 0, "XDG_DOWNLOAD_DIR=\"$HOME/" + std::string(foreignDownloads) + "\"\n");
    t.file("home/.config/mimeapps.list", 0, "[Default Applications]\ninode/directory=thunar.desktop\n");
    const std::string given = t.path("given");
    ASSERT_EQ(::mkfifo(given.c_str(), 0600), 0);
    // Opened for reading before the child starts, since the script's write to the pipe waits for a
    // reader. Non-blocking, because the open would otherwise wait for a writer. The descriptor is
    // not passed on to the child.
    const int fd = ::open(given.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // The script stands in for the file manager and writes its first argument without a line end,
    // so the bytes can be compared exactly.
    t.file("bin/thunar", 0, "#!/bin/sh\nprintf %s \"$1\" > '" + given + "'\n");
    t.chmod("bin/thunar", 0755);
    // %F hands over plain local paths and not URIs, so the argument is expected to be the folder's
    // path byte for byte.
    t.file("data/applications/thunar.desktop", 0,
           "[Desktop Entry]\nType=Application\nName=Thunar\nExec=" + t.path("bin/thunar") +
               " %F\nMimeType=inode/directory;\nCategories=System;FileManager;\n");
    // The running test program itself, whatever its name or place.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // The filter keeps the child to this test. The bus address leads to no socket, so no real file
    // manager can be asked over the bus, and the data and config folders are those of the fixture.
    const auto run = test::runProgram(self, {"--gtest_filter=StorageLinks.AFolderNamedInAnotherEncodingOpensItself"},
                                      {{foreignHomeMark, "1"},
                                       {"QT_QPA_PLATFORM", "offscreen"},
                                       {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + t.path("no-bus")},
                                       {"HOME", t.path("home")},
                                       {"XDG_CONFIG_HOME", t.path("home/.config")},
                                       {"XDG_CONFIG_DIRS", t.path("none")},
                                       {"XDG_DATA_HOME", t.path("none")},
                                       {"XDG_DATA_DIRS", t.path("data")},
                                       {"XDG_CURRENT_DESKTOP", "XFCE"}});
    EXPECT_EQ(run.status, 0) << run.output;
    // An exit status of 0 also comes from a filter that matches no test, so the line that reports
    // the test as passed is looked for too.
    EXPECT_NE(run.output.find("[       OK ] StorageLinks.AFolderNamedInAnotherEncodingOpensItself"),
              std::string::npos)
        << run.output;
    // The file manager runs detached: what it was given, until it closes
    // the pipe; the limit guards against a hang only.
    std::string got;
    char buffer[4096];
    // Waiting comes before reading: with no writer yet, a read would return 0 and look like the
    // end. Each wait lasts up to 60 seconds.
    for (pollfd p{fd, POLLIN, 0}; ::poll(&p, 1, 60000) > 0;) {
        const auto n = ::read(fd, buffer, sizeof buffer);
        // 0 means the script has closed the pipe and the text is complete; a negative result ends
        // the loop as well.
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    // Equal bytes show that the name passed through the link, the launcher and the script without
    // being converted.
    EXPECT_EQ(got, downloads);
}

}  // namespace
}  // namespace kestrova
