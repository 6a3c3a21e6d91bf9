/*
 * Drives the Storage tab's widgets on a virtual timeline and checks where their animations stand
 * partway and once they have ended. A typical test fills a panel from the fixture's sample report,
 * shows it, sends a mouse event or new data, advances time by a fraction of the motion's length,
 * then reads progress, geometry or opacity. Expected values are mostly ranges partway and exact
 * figures at rest. The timeline, the tip controller, the view's start state and the rendering flag
 * are shared between tests, so the fixture resets the last two around them.
 */
#include "ui/design/RevealText.h"
#include "core/FS.h"
#include "core/Fmt.h"
#include "core/Motion.h"
#include "tests/ui/clean/CleanModel.h"
#include "tests/ui/design/DesignTestApp.h"
#include "ui/design/Anim.h"
#include "ui/design/Curve.h"
#include "ui/design/Rolling.h"
#include "ui/design/Tooltip.h"
#include "ui/design/VisualEffect.h"
#include "ui/storage/CategoryList.h"
#include "ui/storage/DiskMap.h"
#include "ui/storage/StorageItemRow.h"
#include "ui/storage/StoragePanels.h"
#include "ui/storage/StorageView.h"
#include "ui/window/PressScale.h"

#include <QApplication>
#include <QLocale>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <functional>
#include <memory>

namespace kestrova {
namespace {

// The Storage tab's motion on the shared virtual timeline.
class StorageMotion : public test::CleanModelTest {
protected:
    // The locale is fixed because one test expects "12,345 files so far.", whose comma comes from
    // English digit grouping.
    void SetUp() override {
        test::designApp();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // start() gives access to state that outlives a view, so it is emptied here to keep one
        // test's views from affecting the next.
        StorageView::start() = {};
        Tools::rendering = false;
    }
    // Two tests end with the rendering flag on. Clearing it here also covers a test that an ASSERT
    // leaves early.
    void TearDown() override {
        Tools::rendering = false;
        test::flushDeletes();
    }

    // The length of a motion's curve. Tests step by fractions of it, so they keep working when a
    // motion is made longer or shorter.
    static double seconds(const Animation& a) { return Curve::of(a).seconds(); }
    // Moves virtual time and then handles the events this has queued, so layout and painting have
    // caught up before the next reading. No real time is waited for.
    static void advance(double s) {
        Timeline::shared().advance(s);
        QApplication::processEvents();
    }

    // The sample data most tests start from. With complete false it stands for a measurement still
    // under way, which gives the "so far" wording in the list.
    static StorageReport report(bool complete = true) {
        StorageReport r;
        r.made = t0 - 60;
        r.diskTotal = 500 * GB;
        r.complete = complete;
        r.files = 5;
        StorageItem iso{"a.iso", FS::home() + "/Downloads/a.iso", 3 * GB, false, "~/Downloads", std::nullopt};
        r.categories = {{StorageKind::downloads, 4 * GB, {iso}, 0}, {StorageKind::apps, 2 * GB, {}, 0}};
        r.apps = {{"Editor", "/usr/share/applications/editor.desktop", std::nullopt, 300 * MB, 40 * MB, std::nullopt}};
        BigFile film;
        film.path = FS::home() + "/Videos/film.mkv";
        film.name = "film.mkv";
        film.bytes = 2 * GB;
        film.kind = FileKind::video;
        film.category = StorageKind::movies;
        // A copy of the film, so both files have the same 2 GB. The film comes first in the list,
        // and the tests that remove or filter it out rely on the disc's row lying below.
        BigFile disc = film;
        disc.path = FS::home() + "/Downloads/disc.iso";
        disc.name = "disc.iso";
        disc.kind = FileKind::diskImage;
        disc.category = StorageKind::downloads;
        r.biggest = {film, disc};
        return r;
    }

    // Only the movies slice varies. The tests pass a third argument to set() that matches movies
    // plus system: 400 + 100 = 500, then 1400 + 100 = 1500.
    static std::vector<Slice> slices(std::int64_t movies) {
        return {{"movies", "Movies", movies, {}, false, StorageKind::movies},
                {"system", "System data", 100, {}, false, std::nullopt},
                {"free", "Free", 500, {}, false, std::nullopt}};
    }

    // Sends the event straight to the widget, so its handler has run when this returns. The
    // position is in the widget's own coordinates, and a release reports no button as still held,
    // as Qt does.
    static void mouse(QWidget* w, QEvent::Type type, QPointF at) {
        QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }

    // The big-files panel of the report, 400 points wide, on screen.
    std::unique_ptr<BigFilesPanel> bigFiles(AppModel& m) {
        // The report goes in before the height is asked for, since the height depends on the rows.
        auto files = std::make_unique<BigFilesPanel>(m, clock);
        files->setReport(report());
        files->resize(400, files->heightForWidth(400));
        files->show();
        QApplication::processEvents();
        return files;
    }

    // Finds the first hit with this key. One row can have several hits under the same key, and the
    // tip tells them apart; an empty tip accepts any. The result is a copy, so its rectangle keeps
    // the old place after the panel has changed.
    static std::optional<Painted::Hit> hit(const Painted& p, const QString& key, const QString& tip = {}) {
        for (const auto& h : p.hits())
            if (h.key == key && (tip.isEmpty() || h.tip == tip)) return h;
        return std::nullopt;
    }
};

// Compares the movies segment before, during and after a change of sizes, then checks that equal
// or nearly equal sizes leave it at rest.
TEST_F(StorageMotion, SliceWidthsMoveOnSmoothAndOnlyWhenTheSizesChange) {
    DiskMap map([](StorageKind) {}, true);
    map.resize(1000, 200);
    map.set(slices(400), 1000, 500, 500);
    const double before = map.segmentRect("movies").width();
    map.set(slices(1400), 1000, 1500, 500);
    advance(seconds(Motion::smooth()) / 4);
    const double mid = map.segmentRect("movies").width();
    test::keepPicture(map.grab().toImage(), "storage-slices-moving");
    advance(seconds(Motion::smooth()));
    const double after = map.segmentRect("movies").width();
    // The gaps of 20 points fail both a width that has not left its start and one that has jumped
    // straight to its end.
    EXPECT_LT(before + 20, mid);
    EXPECT_LT(mid + 20, after);
    // The same sizes again start nothing, and the used figure rolled once.
    EXPECT_FALSE(map.usedText()->running());
    map.set(slices(1400), 1000, 1500, 500);
    // No time has passed since set(), so a restarted move would read below 1 here; 1 means at
    // rest.
    EXPECT_DOUBLE_EQ(map.resizing(), 1);
    EXPECT_FALSE(map.usedText()->running());
    EXPECT_DOUBLE_EQ(map.segmentRect("movies").width(), after);
    // Nor does a change too small to see.
    map.set(slices(1'400'000), 1000, 1500, 500);
    // The jump from 1400 to 1,400,000 is a real change and has to finish first, or its own
    // progress would hide the result of the next call.
    advance(seconds(Motion::smooth()) * 2);
    // One unit more in 1,400,000 is far less than a pixel on a map 1000 points wide.
    map.set(slices(1'400'001), 1000, 1500, 500);
    EXPECT_DOUBLE_EQ(map.resizing(), 1);
}

TEST_F(StorageMotion, ByteCountsRollToNewFiguresAndStayStillOtherwise) {
    auto& m = make();
    CategoryList list(m, [](StorageKind) {});
    StorageReport r = report(false);
    list.set(r, 0, 0, {});
    list.resize(900, list.heightForWidth(900));
    list.show();
    QApplication::processEvents();
    // The pointer is used again after the next set(), so the list has to keep the same RollingText
    // for a kind when its figure changes.
    RollingText* bytes = list.bytesText(StorageKind::downloads);
    ASSERT_TRUE(bytes);
    EXPECT_FALSE(bytes->running());  // the first figure stands at once

    // Downloads go from 4 GB to 5 GB and the file count from 5 to 12,345, while apps stay at 2 GB
    // to show that an unchanged figure does not roll.
    r.categories[0].bytes = 5 * GB;
    r.files = 12'345;
    list.set(r, 0, 0, {});
    advance(seconds(Motion::smooth()) / 4);
    EXPECT_GT(bytes->progress(), 0);
    EXPECT_LT(bytes->progress(), 1);
    EXPECT_TRUE(list.filesText()->running());
    EXPECT_FALSE(list.bytesText(StorageKind::apps)->running());  // unchanged
    // Together with the quarter above this is 1.25 times the motion's length, so the roll has
    // ended and the final text can be compared.
    advance(seconds(Motion::smooth()));
    EXPECT_EQ(bytes->text(), QString::fromStdString(Fmt::bytes(5 * GB)));
    EXPECT_TRUE(list.filesText()->text().startsWith("12,345 files so far."));
}

// A row's hover look comes and goes over Motion hover in every painted panel.
TEST_F(StorageMotion, HoversArePartwayAfterHalfTheirTime) {
    auto& m = make();
    const StorageReport r = report();
    // Each case builds its own panel through a function, because the panels have different types
    // and set-up calls but share the Painted interface the loop needs.
    struct Case {
        const char* name;
        std::function<std::unique_ptr<Painted>()> make;
        QString key;
    };
    const std::vector<Case> cases{
        {"disk-map-chip",
         [] {
             auto map = std::make_unique<DiskMap>([](StorageKind) {}, true);
             map->set(slices(400), 1000, 500, 500);
             return std::unique_ptr<Painted>(std::move(map));
         },
         "movies"},
        {"category-row",
         [&] {
             auto list = std::make_unique<CategoryList>(m, [](StorageKind) {});
             list->set(r, 0, 0, {});
             return std::unique_ptr<Painted>(std::move(list));
         },
         "category:apps"},
        {"big-file-row",
         [&] {
             auto files = std::make_unique<BigFilesPanel>(m, clock);
             files->setReport(r);
             return std::unique_ptr<Painted>(std::move(files));
         },
         "item:" + QString::fromStdString(FS::home() + "/Videos/film.mkv")},
        {"app-row",
         [&] {
             auto apps = std::make_unique<AppsPanel>(clock);
             apps->setReport(r);
             return std::unique_ptr<Painted>(std::move(apps));
         },
         "app:/usr/share/applications/editor.desktop"},
    };
    const double half = seconds(Motion::hover()) / 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto panel = c.make();
        panel->resize(1000, panel->heightForWidth(1000));
        panel->show();
        QApplication::processEvents();
        // The key has to name a part the panel really paints, otherwise the hover readings below
        // would say nothing about a visible row.
        ASSERT_TRUE(hit(*panel, c.key));
        // Calls the hover entry point directly instead of sending mouse moves, so no pointer
        // position is involved. The amount is still 0 until time moves.
        panel->enter(c.key);
        EXPECT_DOUBLE_EQ(panel->hoverAmount(c.key), 0);
        advance(half);
        const double coming = panel->hoverAmount(c.key);
        test::keepPicture(panel->grab().toImage(), (std::string("storage-hover-half-") + c.name).c_str());
        // The curve need not be linear, so half the time is not taken to mean an amount of 0.5;
        // the bounds only ask for a value clearly on the way.
        EXPECT_GT(coming, 0.2);
        EXPECT_LT(coming, 1);
        // Half plus two halves is 1.5 times the hover's length, enough to reach exactly 1. Leaving
        // below is timed the same way.
        advance(half * 2);
        EXPECT_DOUBLE_EQ(panel->hoverAmount(c.key), 1);
        panel->leave(c.key);
        advance(half);
        EXPECT_GT(panel->hoverAmount(c.key), 0);
        EXPECT_LT(panel->hoverAmount(c.key), 0.8);
        advance(half * 2);
        EXPECT_DOUBLE_EQ(panel->hoverAmount(c.key), 0);
    }
}

// Follows one chip through press and release. The scale answers to the press, while the filter and
// the selected look change at the release.
TEST_F(StorageMotion, KindChipShrinksWhilePressedAndItsLookMovesOnSnappy) {
    auto& m = make();
    auto shown = bigFiles(m);
    BigFilesPanel& files = *shown;
    const auto chip = hit(files, BigFilesPanel::chipKey(FileKind::video));
    ASSERT_TRUE(chip);

    mouse(&files, QEvent::MouseButtonPress, chip->rect.center());
    // After 0.04 seconds the chip is still shrinking; 0.2 seconds more bring it to its pressed
    // size.
    advance(0.04);
    const double pressing = files.chipScale(FileKind::video);
    EXPECT_LT(pressing, 1);
    EXPECT_GT(pressing, PressScale::pressed);
    advance(0.2);
    EXPECT_DOUBLE_EQ(files.chipScale(FileKind::video), PressScale::pressed);
    // No kind stands for the "All" chip, which must keep its full size while another chip is held.
    EXPECT_DOUBLE_EQ(files.chipScale(std::nullopt), 1);

    mouse(&files, QEvent::MouseButtonRelease, chip->rect.center());
    EXPECT_EQ(files.filter(), FileKind::video);
    advance(seconds(Motion::snappy()) / 4);
    EXPECT_GT(files.chipOn(FileKind::video), 0);
    EXPECT_LT(files.chipOn(FileKind::video), 1);
    EXPECT_GT(files.chipOn(std::nullopt), 0);  // "All" lets go over the same time
    test::keepPicture(files.grab().toImage(), "storage-chip-changing");
    // The release started both the selected look and the return to full size, and both have to be
    // finished after this step.
    advance(seconds(Motion::snappy()));
    EXPECT_DOUBLE_EQ(files.chipOn(FileKind::video), 1);
    EXPECT_DOUBLE_EQ(files.chipOn(std::nullopt), 0);
    EXPECT_DOUBLE_EQ(files.chipScale(FileKind::video), 1);
}

// The question on the trash button comes and goes on Motion snappy: the
// button widens to it and the row's buttons stay clickable where drawn.
TEST_F(StorageMotion, TrashButtonArmsAndDisarmsOnSnappy) {
    auto& m = make();
    auto shown = bigFiles(m);
    BigFilesPanel& files = *shown;
    const QString row = "item:" + QString::fromStdString(FS::home() + "/Videos/film.mkv");
    // Reads the width of the row's button from the current hits each time. It leaves out the
    // reveal text instead of looking for the button's own tip, because that tip changes when the
    // button is armed. Without such a hit it gives 0, which the check for 24 below would catch.
    const auto trashWidth = [&] {
        for (const auto& h : files.hits())
            if (h.key == row && h.click && h.tip != RevealText::tip()) return h.rect.width();
        return 0.0;
    };
    const double idle = trashWidth();
    ASSERT_DOUBLE_EQ(idle, 24);
    const auto trash = hit(files, row, "Move to Trash");
    ASSERT_TRUE(trash);
    ASSERT_TRUE(files.clickAt(trash->rect.center()));
    // The model holds the armed state as one key, a prefix and the file's path, which is why the
    // test can also disarm from outside the panel.
    ASSERT_EQ(m.armed(), "trash:" + FS::home() + "/Videos/film.mkv");
    EXPECT_DOUBLE_EQ(trashWidth(), idle);  // nothing jumps at the click

    // The spring's settling time is far longer than its visible swing.
    const double part = seconds(Motion::snappy()) / 5;
    advance(part);
    const double arming = trashWidth();
    test::keepPicture(files.grab().toImage(), "storage-trash-arming");
    EXPECT_GT(arming, idle + 5);
    advance(seconds(Motion::snappy()));
    const double armed = trashWidth();
    // The difference is taken without its sign because a spring can already have swung past its
    // final width at the earlier reading.
    EXPECT_GT(std::abs(armed - arming), 1);
    EXPECT_TRUE(hit(files, row, "Click again to move it to the Trash"));

    // Disarms through the model, with no click, so the panel has to notice the change itself and
    // narrow the button from its armed width.
    m.setArmed(std::nullopt);
    advance(part);
    EXPECT_GT(trashWidth(), idle + 5);
    EXPECT_LT(trashWidth(), armed - 5);
    advance(seconds(Motion::snappy()));
    EXPECT_DOUBLE_EQ(trashWidth(), idle);
    // Another screen's key concerns no row here and moves nothing.
    m.setArmed("free:/tmp/project");
    advance(part);
    EXPECT_DOUBLE_EQ(trashWidth(), idle);
}

// The armed button's tip belongs to its row: when the row goes and the ones
// below move up, the tip goes with it; a report that leaves the row where it
// is keeps it.
TEST_F(StorageMotion, TheArmedTipGoesWithItsRow) {
    // Shows the armed tip, sends an equal report and then one without the film, with no mouse
    // event in between, so a tip that closes does so because of the report.
    auto& m = make();
    auto shown = bigFiles(m);
    BigFilesPanel& files = *shown;
    auto& tips = TipController::shared();
    // The first row goes; the one below it moves up.
    const std::string disc = FS::home() + "/Downloads/disc.iso", film = FS::home() + "/Videos/film.mkv";
    ASSERT_LT(files.rowRect(film)->top(), files.rowRect(disc)->top());
    const auto trash = hit(files, "item:" + QString::fromStdString(film), "Move to Trash");
    ASSERT_TRUE(trash);
    const QPointF at = trash->rect.center();
    mouse(&files, QEvent::MouseMove, at);
    mouse(&files, QEvent::MouseButtonPress, at);
    mouse(&files, QEvent::MouseButtonRelease, at);
    ASSERT_EQ(m.armed(), "trash:" + film);
    // Lets the button finish widening before the pointer moves again, so the tip asked for next is
    // that of the armed button at rest.
    advance(seconds(Motion::snappy()));
    mouse(&files, QEvent::MouseMove, at);
    // The extra 0.05 seconds carry time past the hover delay rather than exactly onto it.
    advance(Tip::delay + 0.05);
    ASSERT_TRUE(tips.showing());
    ASSERT_EQ(tips.bubble()->text(), "Click again to move it to the Trash");

    files.setReport(report());
    advance(0.05);
    EXPECT_TRUE(tips.showing()) << "the same rows in the same places";

    StorageReport gone = report();
    std::erase_if(gone.biggest, [&](const BigFile& f) { return f.path == film; });
    files.setReport(gone);
    advance(0.05);
    EXPECT_FALSE(tips.showing()) << tips.bubble()->text().toStdString();
    // A move over the row that moved up asks for its own tip.
    const auto next = hit(files, "item:" + QString::fromStdString(disc), "Move to Trash");
    ASSERT_TRUE(next);
    // trash is a copy from before the change, so this compares with the film button's old place.
    // The disc's button has to end higher than that, not level with it.
    EXPECT_LT(next->rect.top(), trash->rect.top());
    mouse(&files, QEvent::MouseMove, next->rect.center());
    advance(Tip::delay + 0.05);
    ASSERT_TRUE(tips.showing());
    EXPECT_EQ(tips.bubble()->text(), "Move to Trash");
}

// A new kind filter moves the rows that stay, fades the others and the
// panel's height follows, on Motion smooth; the same filter again starts nothing.
TEST_F(StorageMotion, KindFilterMovesTheListOnSmooth) {
    // The list holds two rows, so filtering out the film lets the disc move up by one row height
    // and makes the panel one row shorter.
    auto& m = make();
    auto shown = bigFiles(m);
    BigFilesPanel& files = *shown;
    const std::string disc = FS::home() + "/Downloads/disc.iso", film = FS::home() + "/Videos/film.mkv";
    const auto from = files.rowRect(disc);
    const int tall = files.heightForWidth(400);
    ASSERT_TRUE(from && files.rowRect(film));
    EXPECT_DOUBLE_EQ(files.changing(), 1);

    const auto chip = hit(files, BigFilesPanel::chipKey(FileKind::diskImage));
    ASSERT_TRUE(chip);
    mouse(&files, QEvent::MouseButtonPress, chip->rect.center());
    mouse(&files, QEvent::MouseButtonRelease, chip->rect.center());
    ASSERT_EQ(files.filter(), FileKind::diskImage);
    EXPECT_FALSE(files.rowRect(film));  // the film leaves the list at once, fading out in the picture
    advance(seconds(Motion::smooth()) / 3);
    const double t = files.changing();
    EXPECT_GT(t, 0);
    EXPECT_LT(t, 1);
    const auto mid = files.rowRect(disc);
    ASSERT_TRUE(mid);
    test::keepPicture(files.grab().toImage(), "storage-files-filtering");
    // Between 5 points after the start and 5 points before the end, so neither a row that stands
    // still nor one that has already landed passes.
    EXPECT_LT(mid->top(), from->top() - 5);
    EXPECT_GT(mid->top(), from->top() - StorageItemRow::height + 5);
    // The panel's height is asked for partway too: it has to shrink along with the rows, not
    // switch at either end.
    const int midHeight = files.heightForWidth(400);
    EXPECT_LT(midHeight, tall);
    EXPECT_GT(midHeight, tall - StorageItemRow::height);

    advance(seconds(Motion::smooth()) * 2);
    EXPECT_DOUBLE_EQ(files.changing(), 1);
    EXPECT_DOUBLE_EQ(files.rowRect(disc)->top(), from->top() - StorageItemRow::height);
    EXPECT_EQ(files.heightForWidth(400), tall - int(StorageItemRow::height));

    // Sets the filter that is already in force and reads without advancing, so a restarted
    // animation would show as a value below 1.
    files.setFilter(FileKind::diskImage);
    EXPECT_DOUBLE_EQ(files.changing(), 1);
    EXPECT_DOUBLE_EQ(files.chipOn(FileKind::diskImage), 1);
    EXPECT_DOUBLE_EQ(files.rowRect(disc)->top(), from->top() - StorageItemRow::height);
}

// "Show more" and "Show fewer" grow and shrink the list on Motion smooth: the
// first rows keep their place, the height and the line below move between the
// two lengths; asking for what already shows, or a still picture, lands at once.
TEST_F(StorageMotion, ShowMoreAndFewerMoveTheListOnSmooth) {
    auto& m = make();
    StorageReport r = report();
    r.biggest.clear();
    // Twelve files from 20 GB down to 9 GB, already in descending order, so the first row is
    // known.
    for (int i = 0; i < 12; ++i) {
        BigFile f;
        f.name = "f" + std::to_string(i) + ".iso";
        f.path = FS::home() + "/Downloads/" + f.name;
        f.bytes = (20 - i) * GB;
        f.kind = FileKind::diskImage;
        f.category = StorageKind::downloads;
        r.biggest.push_back(f);
    }
    BigFilesPanel files(m, clock);
    files.setReport(r);
    files.resize(400, files.heightForWidth(400));
    files.show();
    QApplication::processEvents();
    const std::string first = r.biggest.front().path;
    const auto top = files.rowRect(first);
    ASSERT_TRUE(top);
    // Four more rows for the full list of twelve, which means the short list shows eight.
    const int shortHeight = files.heightForWidth(400), longHeight = shortHeight + int(4 * StorageItemRow::height);
    const double moreTop = hit(files, "more")->rect.top();

    struct Step {
        const char* name;
        int from, to;
    };
    // Both steps run on the same panel, and the second starts from the length the first has
    // reached, so their order matters.
    for (const Step& step : {Step{"more", shortHeight, longHeight}, Step{"fewer", longHeight, shortHeight}}) {
        SCOPED_TRACE(step.name);
        // The link has the key "more" in both states, but it moves with the list, so its place is
        // looked up again before each click.
        const auto more = hit(files, "more");
        ASSERT_TRUE(more);
        mouse(&files, QEvent::MouseButtonPress, more->rect.center());
        mouse(&files, QEvent::MouseButtonRelease, more->rect.center());
        advance(seconds(Motion::smooth()) / 3);
        const double t = files.changing();
        EXPECT_GT(t, 0);
        EXPECT_LT(t, 1);
        const int mid = files.heightForWidth(400);
        EXPECT_GT(mid, std::min(step.from, step.to) + 5);
        EXPECT_LT(mid, std::max(step.from, step.to) - 5);
        // The line rides the bottom edge; the rows that stay keep their place.
        EXPECT_NEAR(hit(files, "more")->rect.top() - moreTop, mid - shortHeight, 1.5);
        EXPECT_DOUBLE_EQ(files.rowRect(first)->top(), top->top());
        if (step.to == longHeight) {
            // The panel takes its height of that moment so that the picture shows the list
            // partway. The other direction needs no picture.
            files.resize(400, mid);
            test::keepPicture(files.grab().toImage(), "storage-files-showing-more");
        }

        advance(seconds(Motion::smooth()) * 2);
        EXPECT_DOUBLE_EQ(files.changing(), 1);
        EXPECT_EQ(files.heightForWidth(400), step.to);
        EXPECT_NEAR(hit(files, "more")->rect.top() - moreTop, step.to - shortHeight, 0.5);
    }

    // The list is already short after "fewer", so this asks for what shows and must start nothing.
    files.setAll(false);
    EXPECT_DOUBLE_EQ(files.changing(), 1);
    // With the rendering flag on, the same call that would animate lands at its end at once.
    // TearDown clears the flag.
    Tools::rendering = true;
    files.setAll(true);
    EXPECT_DOUBLE_EQ(files.changing(), 1);
    EXPECT_EQ(files.heightForWidth(400), longHeight);
}

// The Apps panel's "Show N more" and "Show fewer" move its list on Motion
// smooth too: the first seven rows stay, the height and the link follow.
TEST_F(StorageMotion, AppsShowMoreAndFewerMoveTheListOnSmooth) {
    StorageReport r = report();
    r.apps.clear();
    // Sizes fall from 100 to 89, so the apps are given in descending order.
    for (int i = 0; i < 12; ++i)
        r.apps.push_back({"a" + std::to_string(i), "/a" + std::to_string(i), std::nullopt, 100 - i, 0, {}});
    AppsPanel apps(clock);
    apps.setReport(r);
    apps.resize(400, apps.heightForWidth(400));
    apps.show();
    QApplication::processEvents();
    // Five more rows of 44 points: twelve apps less the seven the short list shows.
    const int shortHeight = apps.heightForWidth(400), longHeight = shortHeight + 5 * 44;
    const double moreTop = hit(apps, "more")->rect.top();
    EXPECT_DOUBLE_EQ(apps.changing(), 1);

    struct Step {
        const char* name;
        int from, to;
    };
    for (const Step& step : {Step{"more", shortHeight, longHeight}, Step{"fewer", longHeight, shortHeight}}) {
        SCOPED_TRACE(step.name);
        const auto more = hit(apps, "more");
        ASSERT_TRUE(more);
        mouse(&apps, QEvent::MouseButtonPress, more->rect.center());
        mouse(&apps, QEvent::MouseButtonRelease, more->rect.center());
        advance(seconds(Motion::smooth()) / 3);
        EXPECT_GT(apps.changing(), 0);
        EXPECT_LT(apps.changing(), 1);
        const int mid = apps.heightForWidth(400);
        EXPECT_GT(mid, std::min(step.from, step.to) + 5);
        EXPECT_LT(mid, std::max(step.from, step.to) - 5);
        EXPECT_NEAR(hit(apps, "more")->rect.top() - moreTop, mid - shortHeight, 1.5);
        if (step.to == longHeight) {
            apps.resize(400, mid);
            test::keepPicture(apps.grab().toImage(), "storage-apps-showing-more");
        }
        advance(seconds(Motion::smooth()) * 2);
        EXPECT_DOUBLE_EQ(apps.changing(), 1);
        EXPECT_EQ(apps.heightForWidth(400), step.to);
    }
    // As for the files, a still picture takes the full length with no time advanced.
    Tools::rendering = true;
    apps.setAll(true);
    EXPECT_DOUBLE_EQ(apps.changing(), 1);
    EXPECT_EQ(apps.heightForWidth(400), longHeight);
}

// Each painted hint shows in the design system's bubble, beside its own part
// on the edge it names.
TEST_F(StorageMotion, TipsShowBesideTheirPartOnTheirEdge) {
    auto& m = make();
    m.setStorage(report());
    auto v = std::make_unique<StorageView>(m, clock);
    // Tall enough to give the panels room, so the parts can be hovered without scrolling first.
    v->resize(1100, 2000);
    v->show();
    QApplication::processEvents();
    // Lets what starts with the view come to rest, so the rectangles read below stay where they
    // are.
    advance(2);
    struct Case {
        const char* name;
        Painted* panel;
        QString key;
        QString tip;
        TipEdge edge;
    };
    // An empty tip accepts any text. The last two cases share the row's key and differ by tip: the
    // reveal text opens above, the size figure to its leading side. The 300 MB and 40 MB are those
    // of the sample report.
    const std::vector<Case> cases{
        {"segment", v->diskMap(), "downloads", {}, TipEdge::top},
        {"fixed row", v->list(), "fixed:System data", {}, TipEdge::top},
        {"reveal", v->apps(), "app:/usr/share/applications/editor.desktop", RevealText::tip(), TipEdge::top},
        {"app size", v->apps(), "app:/usr/share/applications/editor.desktop", "The app 300 MB, its data 40 MB",
         TipEdge::leading},
    };
    auto& tips = TipController::shared();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.panel);
        std::optional<Painted::Hit> h;
        // Unlike hit(), this skips hits without a tip and keeps the last match, because a part can
        // have a hit that carries no hint.
        for (const auto& each : c.panel->hits())
            if (each.key == c.key && !each.tip.isEmpty() && (c.tip.isEmpty() || each.tip == c.tip)) h = each;
        ASSERT_TRUE(h);
        EXPECT_EQ(h->edge, c.edge);
        mouse(c.panel, QEvent::MouseMove, h->rect.center());
        EXPECT_FALSE(tips.showing());  // not before the hover delay
        advance(Tip::delay + 0.05);
        ASSERT_TRUE(tips.showing());
        EXPECT_EQ(tips.bubble()->text(), h->tip);
        EXPECT_EQ(tips.edge(), c.edge);
        // The hit is in the panel's coordinates while the tip controller works in global ones, so
        // it is moved by the panel's origin before comparing.
        const QRectF part = h->rect.translated(QPointF(c.panel->mapToGlobal(QPoint(0, 0))));
        EXPECT_EQ(tips.anchorFrame(), part);
        const QRect bubble = tips.bubble()->geometry();
        if (c.edge == TipEdge::top) {
            EXPECT_LT(bubble.top(), part.top());
        }
        if (c.edge == TipEdge::leading) {
            EXPECT_LT(bubble.left(), part.left());
        }
        // The leave event is sent by hand, and the tip has to close at once, with no time
        // advanced. This also leaves no tip open for the next case.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(c.panel, &leave);
        EXPECT_FALSE(tips.showing());
    }
}

// Grows the count while a measurement runs and checks that the pill is wide enough straight away.
TEST_F(StorageMotion, HeaderPillHoldsItsTextAfterTheCountGrows) {
    auto& m = make();
    m.setStorageBusy(true);
    StorageReport live = report(false);
    live.files = 5;
    m.setStorageLive(live);
    auto v = std::make_unique<StorageView>(m, clock);
    v->resize(1060, 700);
    v->show();
    QApplication::processEvents();
    // A check before the count grows, so a failure in the loop comes from the growth.
    ASSERT_TRUE(test::whole(*v->pill()));
    // No event loop between the new count and the picture.
    for (std::int64_t files : {12'345, 1'234'567}) {
        // Each count makes a longer text than the one before, and the width has to follow within
        // the setStorageLive call.
        live.files = files;
        m.setStorageLive(live);
        EXPECT_TRUE(test::whole(*v->pill())) << v->pill()->text().toStdString() << " in " << v->pill()->width();
        // The wider pill must also stay inside its group, not run over the group's right edge.
        const QRect pill = v->pill()->parentWidget()->geometry();
        EXPECT_LE(pill.right(), v->busyGroup()->width());
    }
}

TEST_F(StorageMotion, HeaderGroupsFadeOnSnappy) {
    auto& m = make();
    {
        // Nothing stored and nothing measuring: neither group.
        auto never = std::make_unique<StorageView>(m, clock);
        // This view lives in its own block, so it is gone before the model gets a report and the
        // second view is made.
        never->show();
        QApplication::processEvents();
        EXPECT_FALSE(never->busyGroup()->isVisible());
        EXPECT_FALSE(never->idleGroup()->isVisible());
    }
    // A stored report and a running measurement together: the busy group wins and the idle one
    // stays hidden.
    m.setStorage(report());
    m.setStorageBusy(true);
    auto v = std::make_unique<StorageView>(m, clock);
    v->resize(1060, 700);
    v->show();
    QApplication::processEvents();
    EXPECT_TRUE(v->busyGroup()->isVisible());
    EXPECT_FALSE(v->idleGroup()->isVisible());

    m.setStorageBusy(false);
    advance(seconds(Motion::snappy()) / 4);
    test::keepPicture(v->grab().toImage(), "storage-header-fading");
    // Both opacities are read at the same moment, so the two groups have to cross over rather than
    // follow one another.
    const double going = VisualEffect::of(v->busyGroup())->look("presence").opacity;
    const double coming = VisualEffect::of(v->idleGroup())->look("presence").opacity;
    EXPECT_GT(going, 0);
    EXPECT_LT(going, 1);
    EXPECT_GT(coming, 0);
    EXPECT_LT(coming, 1);
    // Both in one place: the group going does not push the one coming.
    EXPECT_EQ(v->busyGroup()->geometry(), v->idleGroup()->geometry());
    advance(seconds(Motion::snappy()));
    // At the end the old group is really hidden, not just fully transparent.
    EXPECT_FALSE(v->busyGroup()->isVisible());
    EXPECT_TRUE(v->idleGroup()->isVisible());
    EXPECT_DOUBLE_EQ(VisualEffect::of(v->idleGroup())->look("presence").opacity, 1);
}

TEST_F(StorageMotion, ChoosingASliceScrollsThereOnSmooth) {
    auto& m = make();
    StorageReport r = report();
    r.categories.clear();
    // Sizes follow the order of this list: the first gets 20 GB, the tenth, music, 11 GB. Being
    // last and smallest, music has its row far down the page.
    for (StorageKind k : {StorageKind::appData, StorageKind::movies, StorageKind::pictures, StorageKind::developer,
                          StorageKind::apps, StorageKind::downloads, StorageKind::projects, StorageKind::documents,
                          StorageKind::other, StorageKind::music})
        r.categories.push_back({k, (20 - static_cast<int>(r.categories.size())) * GB, {}, 0});
    m.setStorage(r);
    auto v = std::make_unique<StorageView>(m, clock);
    // Only 500 points high, so the ten categories do not fit and there is something to scroll.
    v->resize(1060, 500);
    v->show();
    QApplication::processEvents();
    advance(2);
    QScrollBar* bar = v->scroll()->verticalScrollBar();
    ASSERT_EQ(bar->value(), 0);

    v->select(StorageKind::music);
    QApplication::processEvents();  // the scroll starts once the list has its height
    advance(seconds(Motion::smooth()) / 5);
    const int mid = bar->value();
    advance(seconds(Motion::smooth()) * 2);
    const int end = bar->value();
    EXPECT_GT(mid, 0);
    EXPECT_LT(mid, end);
    // The row's place is measured within the list, then converted to the scrolled content's
    // coordinates, which is what the scroll bar's value counts in.
    const QPoint row = v->list()->mapTo(v->scroll()->widget(), QPoint(0, int(*v->list()->rowTop(StorageKind::music))));
    // A row near the end cannot reach the top of the view, so the scroll stops at the bar's
    // maximum when that comes first.
    EXPECT_EQ(end, std::min(row.y(), bar->maximum()));
}

}  // namespace
}  // namespace kestrova
