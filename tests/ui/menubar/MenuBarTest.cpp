/*
 * Checks the menu bar side of the program: the tray label and icon, the panel with its sections
 * and free space ring, where the panel opens and closes, and the switch that opens the program at
 * login. Pure rules such as the label text, the ring shares and the panel placement run through
 * tables of cases; the rest builds real views on a fixture's model, monitor, preferences and
 * virtual clock. A test changes the model, monitor or preferences and then reads what the view or
 * tray shows, or clicks a widget and reads the model. Animations move only when the test advances
 * the clock, and callbacks are replaced before the view is shown or the tray started, since that
 * is when they run.
 */
#include "app/LoginItem.h"
#include "app/Monitor.h"
#include "engine/monitor/ProbeSource.h"
#include "tests/ui/menubar/MenuFixture.h"
#include "tests/ui/design/DesignTestApp.h"
#include "ui/design/Buttons.h"
#include "ui/design/CheckButton.h"
#include "ui/design/Presence.h"
#include "ui/design/VisualEffect.h"
#include "ui/design/Typeset.h"
#include "ui/design/FocusRing.h"
#include "ui/menubar/FreeSpaceHeader.h"
#include "ui/menubar/LoginSwitch.h"
#include "ui/menubar/MenuBarView.h"
#include "ui/menubar/MenuLabel.h"
#include "ui/menubar/MenuTray.h"
#include "ui/menubar/Prefs.h"
#include "ui/menubar/StatusPills.h"
#include "ui/window/SceneStates.h"

#include <QKeyEvent>
#include <QLayout>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTest>

#include <filesystem>
#include <fstream>

namespace kestrova {
namespace {

using S = MenuSection;

// The real model on virtual time and a monitor that never samples by
// itself, with the panel's shape kept in memory.
class MenuTest : public test::MenuPanelTest {
protected:
    // Makes the computer count as slow by restoring a monitor state that holds one slow app,
    // stamped with the virtual clock's present time. Labels that follow the monitor gain the
    // orange dot from it without any real sampling.
    void slow() {
        MonitorCore::State st;
        st.apps = {SceneFixtures::slowApp()};
        st.measuredAt = clock.now();
        mon.core().restore(std::move(st));
    }
};

// ---- the label

TEST(MenuLabelRule, SymbolDotTextAndSpokenLabel) {
    // Decimal gigabytes, the unit the labels count in: 126 * G reads "126 GB".
    constexpr std::int64_t G = 1'000'000'000;
    const QString drive = "internaldrive", triangle = "exclamationmark.triangle.fill";
    // The warning triangle goes by the bytes, not by the rounded text: 9,960,000,000 rounds to
    // "10.0 GB" but is under 10 GB, so it gets the triangle, while exactly 10 * G gets the drive
    // and no decimal. The spoken label has a format of its own, "10.0 GB free" beside the short
    // "10 GB", and keeps its words when the style is icon only.
    const struct {
        const char* what;
        std::int64_t free;
        bool slow;
        std::int64_t percent;
        MenuLabelStyle style;
        MenuLabel want;
    } cases[] = {
        {"just under 10 GB keeps one decimal", 9'960'000'000, false, 50, MenuLabelStyle::freeSpace,
         {triangle, false, "10.0 GB", "10.0 GB free"}},
        {"10 GB", 10 * G, false, 50, MenuLabelStyle::freeSpace, {drive, false, "10 GB", "10.0 GB free"}},
        {"slow, free space", 126 * G, true, 42, MenuLabelStyle::freeSpace,
         {drive, true, "126 GB", "126 GB free, your computer is slow"}},
        {"slow, icon only: no text", 126 * G, true, 42, MenuLabelStyle::iconOnly,
         {drive, true, "", "126 GB free, your computer is slow"}},
        {"slow and low, space and memory", 8'400'000'000, true, 42, MenuLabelStyle::freeAndMemory,
         {triangle, true, QString::fromUtf8("8.4 GB \u00B7 42%"), "8.4 GB free, your computer is slow"}},
        {"space and memory", 126 * G, false, 42, MenuLabelStyle::freeAndMemory,
         {drive, false, QString::fromUtf8("126 GB \u00B7 42%"), "126 GB free"}},
        {"spoken with the general formatter", 84'200'000'000, true, 42, MenuLabelStyle::iconOnly,
         {drive, true, "", "84.2 GB free, your computer is slow"}},
    };
    for (const auto& c : cases) {
        // Names the row in a failure message, since all rows share the same four checks.
        SCOPED_TRACE(c.what);
        const MenuLabel got = MenuLabel::of(c.free, c.slow, c.percent, c.style);
        EXPECT_EQ(got.symbol, c.want.symbol);
        EXPECT_EQ(got.dot, c.want.dot);
        EXPECT_EQ(got.text, c.want.text);
        EXPECT_EQ(got.spoken, c.want.spoken);
    }
    // With no text beside the icon the tooltip is the spoken label alone; with text, the text
    // comes first on a line of its own.
    EXPECT_EQ(MenuLabel::of(84'200'000'000, false, 42, MenuLabelStyle::iconOnly).toolTip(), "84.2 GB free");
}

// Draws the icon at 22 pixels and at double that, and probes the single pixel at the dot's centre.
// The grid point (18.5, 4.5) falls on pixel (18, 4) at 22 and on (37, 9) at 44.
TEST(MenuLabelRule, TheIconCarriesTheOrangeDot) {
    test::designApp();
    for (int px : {22, 44}) {
        SCOPED_TRACE(px);
        for (const char* symbol : {"internaldrive", "exclamationmark.triangle.fill"}) {
            const QImage plain = trayIcon({symbol, false, {}, {}}, px);
            const QImage dotted = trayIcon({symbol, true, {}, {}}, px);
            // Asserted rather than expected: the pixel positions below are worked out from px and
            // mean nothing on an image of another size.
            ASSERT_EQ(plain.size(), QSize(px, px));
            // The dot's centre, on the 22-unit grid at (18.5, 4.5).
            const QPoint at(int(18.5 * px / 22), int(4.5 * px / 22));
            // White is high in red and blue alike, so high red with low blue tells the orange dot
            // from the symbol.
            const QColor c = dotted.pixelColor(at);
            EXPECT_GT(c.red(), 200);
            EXPECT_LT(c.blue(), 140) << "orange, not the white symbol";
            EXPECT_NE(plain.pixelColor(at), c);
        }
        // The two symbols must differ as pictures too, or low space would not show in the tray.
        EXPECT_NE(trayIcon({"internaldrive", false, {}, {}}, px),
                  trayIcon({"exclamationmark.triangle.fill", false, {}, {}}, px));
    }
}

// Passes false for the tray, so no icon is needed: the label is kept up to date by the changes of
// disk, style and monitor alone, without start().
TEST_F(MenuTest, TheTrayLabelFollowsTheModelTheMonitorAndTheStyle) {
    MenuTray tray(*model, mon, prefs, clock, false);
    model->setDisk(test::diskWith(126'000'000'000));
    prefs.setLabelStyle(MenuLabelStyle::freeAndMemory);
    EXPECT_EQ(tray.label().text, QString::fromUtf8("126 GB \u00B7 100%")) << "100 % free before the first sample";
    slow();
    EXPECT_TRUE(tray.label().dot);
    EXPECT_EQ(tray.label().spoken, "126 GB free, your computer is slow");
}

// ---- the panel

TEST_F(MenuTest, EverySectionOffShowsTheHintAlone) {
    // Starts from an empty panel whatever the default sections are.
    for (MenuSection s : MenuSections::all) prefs.set(s, false);
    MenuBarView view(*model, mon, prefs, clock);
    EXPECT_TRUE(view.shownSections().empty());
    EXPECT_TRUE(view.hintShown());
    // A section that is off has no view at all, not a hidden one.
    for (MenuSection s : MenuSections::all) EXPECT_EQ(view.sectionView(s), nullptr);
    prefs.set(S::freeSpace, true);
    EXPECT_FALSE(view.hintShown());
}

TEST_F(MenuTest, DefaultsShowFourSectionsInOrderAboveTheFooter) {
    MenuBarView view(*model, mon, prefs, clock);
    const std::vector<MenuSection> want{S::freeSpace, S::nextStep, S::quickClean, S::openApp};
    EXPECT_EQ(view.shownSections(), want);
    EXPECT_FALSE(view.hintShown());
    // Starts below the first valid index, so a section at 0 passes. A section missing from the
    // layout gives -1 and fails the same check.
    int last = -1;
    for (MenuSection s : want) {
        ASSERT_NE(view.sectionView(s), nullptr);
        const int at = view.layout()->indexOf(view.sectionView(s));
        EXPECT_GT(at, last);
        last = at;
    }
    EXPECT_LT(last, view.layout()->indexOf(view.findChild<QWidget*>("footer")));
    // The free space section is the header widget itself, which other tests click directly.
    EXPECT_NE(qobject_cast<FreeSpaceHeader*>(view.sectionView(S::freeSpace)), nullptr);
    EXPECT_EQ(view.width(), 320);

    // Moving and switching follow at once.
    prefs.move({3}, 0);
    // The move took the entry at index 3, openApp, to the front: openApp, freeSpace, nextStep,
    // quickClean. With quickClean off, three remain in that order.
    prefs.set(S::quickClean, false);
    EXPECT_EQ(view.shownSections(), (std::vector<MenuSection>{S::openApp, S::freeSpace, S::nextStep}));
    EXPECT_LT(view.layout()->indexOf(view.sectionView(S::openApp)),
              view.layout()->indexOf(view.sectionView(S::freeSpace)));
}

TEST_F(MenuTest, AnOpenPanelLetsSectionsGoAndComeWithTheTransition) {
    MenuBarView view(*model, mon, prefs, clock);
    // Counts as shown for Qt without a window appearing. The transitions are for an open panel, so
    // the view has to be shown before the section is switched off.
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.show();
    // A guarded pointer, because the section's widget is deleted once it has faded: it turns null
    // then, where a plain pointer would dangle.
    QPointer<QWidget> header = view.sectionView(S::freeSpace);
    prefs.set(S::freeSpace, false);
    // Checked before the header is used: switching off must not delete the view at once, or there
    // would be nothing left to fade.
    ASSERT_FALSE(header.isNull());
    EXPECT_TRUE(Presence::leaving(header)) << "it fades where it stood";
    // The leaving view keeps its slot in the layout, so the sections below don't jump before the
    // fade is over.
    EXPECT_EQ(view.layout()->indexOf(header), 0);
    // Long enough in virtual time for the fade to end. The deletion that follows is deferred, so
    // it has to be flushed before the pointer can be seen to be null.
    advance(2);
    test::flushDeletes();
    EXPECT_TRUE(header.isNull());
    prefs.set(S::freeSpace, true);
    // A new widget, since the old one is gone. It starts below full opacity and reaches exactly 1
    // when its transition ends.
    QWidget* back = view.sectionView(S::freeSpace);
    ASSERT_NE(back, nullptr);
    EXPECT_LT(VisualEffect::of(back)->combined().opacity, 1);
    advance(2);
    EXPECT_EQ(VisualEffect::of(back)->combined().opacity, 1);
    EXPECT_EQ(view.layout()->indexOf(back), 0);
}

TEST_F(MenuTest, ASectionMovedInTheOrderComesInAtItsNewPlace) {
    MenuBarView view(*model, mon, prefs, clock);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.show();
    // Both views are taken before the move, to tell afterwards that the same widgets are still in
    // use.
    QWidget* open = view.sectionView(S::openApp);
    QWidget* header = view.sectionView(S::freeSpace);
    prefs.move({3}, 0);  // "Open Kestrova" to the top
    EXPECT_EQ(view.sectionView(S::openApp), open) << "the same view, moved";
    // Reads the effect named "presence" alone, not the combination of all effects on the widget.
    // It starts at once, before any time passes: invisible and at 97 % of its size.
    const Look start = VisualEffect::of(open)->look("presence");
    EXPECT_DOUBLE_EQ(start.scale, 0.97);
    EXPECT_DOUBLE_EQ(start.opacity, 0);
    EXPECT_EQ(start.anchor, QPointF(0.5, 0)) << "about its top edge";
    EXPECT_TRUE(VisualEffect::of(header)->look("presence").identity()) << "the others keep their order";
    // Stops inside the transition, where opacity and scale must both lie strictly between their
    // start and end values. That shows a gradual change rather than a jump at the end.
    advance(0.1);
    const Look mid = VisualEffect::of(open)->look("presence");
    EXPECT_GT(mid.opacity, 0);
    EXPECT_LT(mid.opacity, 1);
    EXPECT_GT(mid.scale, 0.97);
    EXPECT_LT(mid.scale, 1);
    advance(2);
    EXPECT_TRUE(VisualEffect::of(open)->look("presence").identity());
    EXPECT_EQ(view.layout()->indexOf(open), 0);

    // A section switched on beside it moves nothing else.
    prefs.set(S::status, true);
    // Switching status on shifts positions but not the order of the others among themselves, so
    // openApp must not play its entrance again.
    EXPECT_TRUE(VisualEffect::of(open)->look("presence").identity());
}

// Only sections present in both lists can count as moved. Among those the result names the one
// that left its place, not the ones that slid to make room for it.
TEST(MovedSections, OnlyThoseOutOfTheirOrderAmongTheOthers) {
    struct Case {
        const char* name;
        std::vector<S> before, after, moved;
    };
    // In "last to first" openApp jumps over two sections: the answer is openApp, although the
    // index of all three changed. In "moved while another goes" status drops out first, leaving
    // freeSpace, nextStep, openApp to compare with openApp, freeSpace, nextStep, so again only
    // openApp moved.
    const std::vector<Case> cases{
        {"the same order", {S::freeSpace, S::nextStep, S::openApp}, {S::freeSpace, S::nextStep, S::openApp}, {}},
        {"last to first", {S::freeSpace, S::nextStep, S::openApp}, {S::openApp, S::freeSpace, S::nextStep}, {S::openApp}},
        {"first to last", {S::freeSpace, S::nextStep, S::openApp}, {S::nextStep, S::openApp, S::freeSpace}, {S::freeSpace}},
        {"one switched on", {S::freeSpace, S::openApp}, {S::freeSpace, S::status, S::openApp}, {}},
        {"one switched off", {S::freeSpace, S::status, S::openApp}, {S::freeSpace, S::openApp}, {}},
        {"moved while another goes", {S::freeSpace, S::status, S::nextStep, S::openApp},
         {S::openApp, S::freeSpace, S::nextStep}, {S::openApp}},
    };
    for (const Case& c : cases) EXPECT_EQ(MenuSections::moved(c.before, c.after), c.moved) << c.name;
}

TEST_F(MenuTest, TheHeaderLinesAndTheScanningLine) {
    // The fields are name, size and free bytes. 3.2 GB free is shown in red, and 8 GB further down
    // in amber.
    model->setDisk(DiskInfo{"Home", 500'000'000'000, 3'200'000'000});
    FreeSpaceHeader header(*model);
    EXPECT_EQ(header.freeLabel()->text(), "3.2 GB free");
    EXPECT_EQ(header.freeLabel()->style().color, Colors::q(Palette::red));
    EXPECT_EQ(header.volumeLabel()->text(), "Home, 500 GB");
    // A progress with nothing in it yet is enough: its presence, not its contents, replaces the
    // size with "scanning", and nullopt brings the size back.
    ScanProgress p;
    model->setScanProgress(p);
    EXPECT_EQ(header.volumeLabel()->text(), "Home, scanning");
    model->setScanProgress(std::nullopt);
    model->setDisk(DiskInfo{"Home", 500'000'000'000, 8'000'000'000});
    EXPECT_EQ(header.freeLabel()->style().color, Colors::q(Palette::amber));
    EXPECT_EQ(header.volumeLabel()->text(), "Home, 500 GB");
    // An empty volume name falls back to "Your disk", so the line never opens with a bare comma.
    model->setDisk(DiskInfo{"", 500'000'000'000, 8'000'000'000});
    EXPECT_EQ(header.volumeLabel()->text(), "Your disk, 500 GB");
}

// While the home is away the panel and the tray keep the last reading of
// its disk, and say so.
TEST_F(MenuTest, WhileTheHomeIsAwayTheLastReadingSaysSo) {
    model->setDisk(DiskInfo{"Home", 500'000'000'000, 61'000'000'000});
    FreeSpaceHeader header(*model);
    // Only the flag changes, not the disk: the free space stays at 61.0 GB while the volume line
    // gives way to the notice.
    model->setDiskAway(true);
    EXPECT_EQ(header.freeLabel()->text(), "61.0 GB free");
    EXPECT_EQ(header.volumeLabel()->text(), "Your home folder is away");
    // The last argument says that the home is away. The tooltip then has two lines, the label's
    // text and the spoken form marked as an old reading.
    EXPECT_EQ(MenuLabel::of(61'000'000'000, false, 42, MenuLabelStyle::freeSpace, true).toolTip(),
              "61 GB\n61.0 GB free, as last read: your home folder is away");
    // The disk was kept all along, so the volume line returns without a new reading.
    model->setDiskAway(false);
    EXPECT_EQ(header.volumeLabel()->text(), "Home, 500 GB");
}

TEST(MenuRing, ArcsAreSharesOfTheDiskAndNeverNegative) {
    constexpr std::int64_t G = 1'000'000'000;
    // Strips the segments to their values, so that they can be compared with plain numbers.
    const auto values = [](const std::vector<RingSegment>& segs) {
        std::vector<double> out;
        for (const auto& s : segs) out.push_back(s.value);
        return out;
    };
    // 100 GB disk, 40 used: 10 other, 6 swap file, 12 + 8 + 4 found, 60 free.
    DiskInfo disk{"Home", 100 * G, 60 * G, 6 * G};
    // The amounts passed in are found items, already part of the used 40 GB. "other" is what
    // remains of it: 40 - 6 - 24 = 10, a share of 0.10.
    auto segs = FreeSpaceHeader::ringSegments(disk, 12 * G, 8 * G, 4 * G);
    // Six segments in a fixed order, which the checks below index directly.
    ASSERT_EQ(segs.size(), 6u);
    EXPECT_EQ(segs[0].id, "other");
    EXPECT_EQ(segs[1].id, "swap");
    EXPECT_TRUE(segs[1].hatched);
    EXPECT_EQ(segs[5].id, "free");
    const std::vector<double> want{0.10, 0.06, 0.12, 0.08, 0.04, 0.60};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(values(segs)[i], want[i], 1e-9);

    // Found items and swap together above the used space: other is 0.
    disk = DiskInfo{"Home", 100 * G, 70 * G, 10 * G};
    // 30 GB are used, but swap and found items make 10 + 30 = 40, so "other" would be -10 and is
    // held at 0. The parts with the free space then come to 110 GB on a 100 GB disk and are
    // divided by 110, not 100, to close the ring exactly.
    segs = FreeSpaceHeader::ringSegments(disk, 15 * G, 10 * G, 5 * G);
    EXPECT_EQ(segs[0].value, 0);
    double sum = 0;
    for (double v : values(segs)) {
        EXPECT_GE(v, 0);
        sum += v;
    }
    EXPECT_NEAR(sum, 1, 1e-9) << "divided by their sum when it passes the disk";

    // Swap on a partition or in zram is not on this disk: only the files count.
    disk = DiskInfo{"Home", 100 * G, 60 * G, 0};
    segs = FreeSpaceHeader::ringSegments(disk, 0, 0, 0);
    // The swap segment stays in its place with the value 0, so the indexes of the others do not
    // shift.
    EXPECT_EQ(segs[1].value, 0);
    EXPECT_NEAR(segs[0].value, 0.40, 1e-9);
    // An unreadable disk draws no arc at all.
    for (double v : values(FreeSpaceHeader::ringSegments(DiskInfo{}, 0, 0, 0))) EXPECT_EQ(v, 0);
}

TEST_F(MenuTest, TheRingTakesTheSwapFilesOfTheHomeDiskNotTheMachinesSwap) {
    MonitorCore::State st;
    // A decoy: taken as the ring's swap it would give an arc of 0.30 of the disk. The disk's own
    // swap files are 2 of 100 GB, so 0.02 is expected, and the tolerance of 0.01 keeps the two
    // well apart.
    st.vitals.swapUsed = 30'000'000'000;  // mostly on a partition
    mon.core().restore(std::move(st));
    model->setDisk(DiskInfo{"Home", 100'000'000'000, 60'000'000'000, 2'000'000'000});
    FreeSpaceHeader header(*model);
    header.setAttribute(Qt::WA_DontShowOnScreen);
    header.show();
    // Lets the arcs finish growing; shownArcs() gives what is drawn at the moment, not the target.
    advance(5);
    // Stays -1 when no arc is called "swap", which then fails the check.
    double swap = -1;
    for (const auto& arc : header.ring()->shownArcs())
        if (arc.id == "swap") swap = arc.to - arc.from;
    EXPECT_NEAR(swap, 0.02, 0.01);
}

// Stands in for the panel's real steps and writes down each call in order. The callbacks hold a
// pointer to this object, so it has to outlive the view that uses them: the tests declare it
// before the view.
struct Recorded {
    std::vector<std::string> calls;
    MenuBarView::Steps steps() {
        // Filled by position: live on or off, refresh the disk, scan if stale, quit. A change to
        // the order of the fields in Steps has to be followed here.
        return {[this](bool on) { calls.push_back(on ? "live on" : "live off"); },
                [this] { calls.push_back("refreshDisk"); }, [this] { calls.push_back("scanIfStale"); },
                [this] { calls.push_back("quit"); }};
    }
};

TEST_F(MenuTest, ShowingRunsTheThreeStepsOnceInOrderAndHidingEndsLive) {
    Recorded r;
    MenuBarView view(*model, mon, prefs, clock);
    // Set before show(), because showing runs the steps at once.
    view.setSteps(r.steps());
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.show();
    EXPECT_EQ(r.calls, (std::vector<std::string>{"live on", "refreshDisk", "scanIfStale"}));
    view.hide();
    EXPECT_EQ(r.calls.back(), "live off");
    // Three calls from showing and one from hiding: neither the refresh nor the scan runs again on
    // the way out.
    EXPECT_EQ(r.calls.size(), 4u);
}

TEST_F(MenuTest, APreviewAndAPictureStartNothing) {
    Recorded r;
    // The last argument makes the view a preview, which shows the panel without acting as one.
    MenuBarView preview(*model, mon, prefs, clock, true);
    preview.setSteps(r.steps());
    preview.setAttribute(Qt::WA_DontShowOnScreen);
    preview.show();
    preview.hide();
    {
        // Here the view is an ordinary one, and it is the Rendering object that holds the steps
        // back. It acts for its lifetime, so the view is built, shown and hidden inside the same
        // braces.
        test::Rendering rendering;
        MenuBarView drawn(*model, mon, prefs, clock);
        drawn.setSteps(r.steps());
        drawn.setAttribute(Qt::WA_DontShowOnScreen);
        drawn.show();
        drawn.hide();
    }
    EXPECT_TRUE(r.calls.empty());
}

TEST_F(MenuTest, OpeningTheRealPanelSamplesReadsTheDiskAndScansOnlyWhenStale) {
    MenuBarView view(*model, mon, prefs, clock);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    // Changed after the view was built and before it is shown, so the 42 GB can only reach the
    // model through the refresh that opening runs.
    disk = test::diskWith(42'000'000'000);
    view.show();
    // The panel registers under the name "menu" while it is visible, and hiding it must take the
    // name away again.
    EXPECT_EQ(mon.core().liveViews(), (std::set<std::string>{"menu"}));
    EXPECT_EQ(model->disk().available, 42'000'000'000);
    EXPECT_TRUE(model->isScanning()) << "no scan yet in this run";
    // Runs the queued scan to its end, so that the second opening finds a finished scan. The
    // virtual clock has not moved since, so that scan counts as fresh.
    executor.finishAll();
    view.hide();
    EXPECT_TRUE(mon.core().liveViews().empty());
    view.show();
    EXPECT_FALSE(model->isScanning()) << "a second opening within 600 s does not scan";
    EXPECT_EQ(scanner.runs, 1);
}

TEST_F(MenuTest, TheButtonsOpenTheWindowTheSettingsAndQuit) {
    Recorded r;
    // A tab other than storage, so that the two buttons can be told apart: openApp leaves the tab
    // alone, the free space header switches to storage.
    model->setTab(Tab::speed);
    MenuBarView view(*model, mon, prefs, clock);
    view.setSteps(r.steps());
    auto* open = qobject_cast<SecondaryButton*>(view.sectionView(S::openApp));
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->text(), "Open Kestrova");
    open->click();
    EXPECT_EQ(windowOpened, 1);
    EXPECT_EQ(model->tab(), Tab::speed) << "on the tab it last showed";

    static_cast<QAbstractButton*>(view.sectionView(S::freeSpace))->click();
    EXPECT_EQ(windowOpened, 2);
    EXPECT_EQ(model->tab(), Tab::storage);

    EXPECT_EQ(view.customizeButton()->text(), QString::fromUtf8("Customize\u2026"));
    view.customizeButton()->click();
    EXPECT_EQ(windowOpened, 3);
    EXPECT_TRUE(model->settingsOpen());

    view.quitButton()->click();
    // The view was never shown, so none of the opening steps are in the list and "quit" stands
    // alone.
    EXPECT_EQ(r.calls, std::vector<std::string>{"quit"});
}

// The forecast pill shares the panel's width with the speed pill; whatever
// the month and however many days, its date shows whole.
TEST_F(MenuTest, TheForecastPillShowsItsWholeDateInThePanel) {
    // The forecast pill belongs to the status section, which is off by default.
    prefs.set(S::status, true);
    MenuBarView view(*model, mon, prefs, clock);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    // Takes the height the view asks for at the panel's fixed width, so the pills get the same
    // room as in the real panel.
    view.resize(MenuBarView::panelWidth, view.heightForWidth(MenuBarView::panelWidth));
    view.show();
    // Delivers the pending layout requests; the pill has its final width only after them.
    QCoreApplication::sendPostedEvents();
    auto* pill = view.findChild<MenuPill*>("forecast");
    ASSERT_NE(pill, nullptr);
    ASSERT_GT(pill->width(), 0);
    // Twelve months with two day counts each give 24 texts, such as "Full Jan 28, 11 days". The
    // digits 1 and 8 differ in width in many fonts, so both a narrow and a wide count are tried.
    for (const char* month : {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"})
        for (const char* days : {"11 days", "88 days"}) {
            // Changes a copy of the present look, so everything but the text stays as the panel
            // set it.
            PillLook look = pill->look();
            look.text = QString("Full %1 28, %2").arg(month, days);
            pill->setLook(look);
            // A cut text would differ from the one set. Drawing it smaller is allowed, which is
            // why the message gives the scale.
            EXPECT_EQ(pill->shownText(), look.text) << pill->width() << " at scale " << pill->shownScale();
        }
}

// ---- the tray

// On a light panel the symbol is dark, or it would all but vanish; the
// orange dot stays orange either way.
TEST(MenuLabelRule, TheSymbolTakesTheShadeOfThePanel) {
    test::designApp();
    // Finds the symbol's colour without knowing its shape. The dot sits at the top right, so the
    // search leaves out the top third and the right third: at 22 pixels it covers x below 14 and y
    // from 7 down.
    const auto inkOf = [](const QImage& image) {
        // The most opaque pixel of the symbol, away from the dot's corner.
        QColor best(Qt::transparent);
        for (int y = image.height() / 3; y < image.height(); ++y)
            for (int x = 0; x < image.width() * 2 / 3; ++x)
                if (image.pixelColor(x, y).alpha() > best.alpha()) best = image.pixelColor(x, y);
        return best;
    };
    for (int px : {22, 44}) {
        SCOPED_TRACE(px);
        const MenuLabel dotted{"internaldrive", true, {}, {}};
        // TrayShade names the shade of the symbol, not of the panel: light is for a dark panel and
        // dark for a light one.
        const QColor onDark = inkOf(trayIcon(dotted, px, TrayShade::light));
        const QColor onLight = inkOf(trayIcon(dotted, px, TrayShade::dark));
        EXPECT_GT(onDark.lightness(), 200);
        EXPECT_LT(onLight.lightness(), 60);
        const QPoint dot(int(18.5 * px / 22), int(4.5 * px / 22));
        // The same pixel in both shades, which shows that only the symbol is recoloured.
        EXPECT_EQ(trayIcon(dotted, px, TrayShade::dark).pixelColor(dot),
                  trayIcon(dotted, px, TrayShade::light).pixelColor(dot));
    }
}

// The tray draws its icon in the shade its source decides, asking the
// desktop's scheme once.
TEST_F(MenuTest, TheTrayIconFollowsTheShadeOfItsDesktop) {
    MenuTray tray(*model, mon, prefs, clock, true);
    // All three sources are replaced before start(), which decides the shade. With no notifier
    // host and no colour read from behind the panel, the desktop's scheme is the one left to
    // decide.
    int asked = 0;
    tray.shades.notifierHost = [] { return false; };
    tray.shades.panelBehind = [](QRect) { return std::optional<QColor>(); };
    tray.shades.colorScheme = [&asked] {
        ++asked;
        return std::optional(TrayShade::dark);
    };
    tray.start();
    ASSERT_NE(tray.icon(), nullptr);
    EXPECT_EQ(tray.shade(), TrayShade::dark);
    // Images of different formats compare as unequal even when they look the same, and a picture
    // that went through a pixmap may come back in another format. Both sides are converted to one
    // format first.
    const auto shown = [&tray] { return tray.icon()->icon().pixmap(22).toImage().convertToFormat(QImage::Format_ARGB32); };
    // Draws from the label as it is at the time of the call, so after slow() the expected picture
    // has the dot as well.
    const auto drawn = [&tray] {
        return trayIcon(tray.label(), 22, TrayShade::dark).convertToFormat(QImage::Format_ARGB32);
    };
    EXPECT_EQ(shown(), drawn());
    slow();  // a new label: drawn again, the scheme not asked again
    EXPECT_TRUE(tray.label().dot);
    EXPECT_EQ(shown(), drawn());
    EXPECT_EQ(asked, 1);
}

// Samples come every few seconds and mostly leave the label as it was: the
// icon is drawn again only for a label or shade that differs.
TEST_F(MenuTest, ASampleThatLeavesTheLabelAloneDrawsNoIcon) {
    MenuTray tray(*model, mon, prefs, clock, true);
    tray.shades.notifierHost = [] { return false; };
    tray.shades.panelBehind = [](QRect) { return std::optional<QColor>(); };
    tray.shades.colorScheme = [] { return std::optional(TrayShade::light); };
    // Style and disk are set before start(), so that later redraws can be counted from a settled
    // label.
    prefs.setLabelStyle(MenuLabelStyle::freeAndMemory);
    model->setDisk(test::diskWith(126'000'000'000));
    tray.start();
    // How many times starting draws the icon is left open; the checks below count from here.
    const int first = tray.iconsDrawn();
    EXPECT_GE(first, 1);
    for (int i = 1; i <= 3; ++i) {
        MonitorCore::State same;
        // Each sample gets a later time, 3, 6 and 9 seconds on, so it is a new sample to the
        // monitor although it changes nothing in the label.
        same.measuredAt = clock.now() + 3 * i;
        mon.core().restore(std::move(same));  // every field announced, none changed
    }
    model->setDisk(test::diskWith(126'000'000'000));
    EXPECT_EQ(tray.iconsDrawn(), first);

    slow();
    // Several monitor fields change in one restore, yet the icon is drawn once for it.
    EXPECT_EQ(tray.iconsDrawn(), first + 1);
    EXPECT_EQ(tray.icon()->icon().pixmap(22).toImage().convertToFormat(QImage::Format_ARGB32),
              trayIcon(tray.label(), 22, TrayShade::light).convertToFormat(QImage::Format_ARGB32));
    prefs.setLabelStyle(MenuLabelStyle::iconOnly);
    // Going to icon only empties the text while symbol and dot stay. That is still a different
    // label, so it counts as one more drawing.
    EXPECT_EQ(tray.iconsDrawn(), first + 2);
}


// The panel is centred on the icon with a gap of 4, below it or above it, and then pushed back
// inside the screen. The cursor is used only when there is no usable icon rectangle.
TEST(PanelPlacement, BesideTheIconAndInsideTheScreen) {
    const QRect screen(0, 0, 1920, 1080);
    const QSize panel(320, 500);
    // Icon at 950, 24 wide: its centre is 962, and 962 - 160 = 802; 24 + 4 = 28 below it. At the
    // right edge 1908 - 160 = 1748 is held at 1920 - 320 = 1600. In the bottom bar the top is 1056
    // - 4 - 500 = 552. The cursor counts as a rectangle of one pixel: at (1000, 10) the panel goes
    // to 1000 - 160 = 840 and 10 + 1 + 4 = 15.
    const struct {
        const char* what;
        std::optional<QRect> icon;
        QPoint cursor;
        QPoint want;
    } cases[] = {
        {"icon mid top bar: centred below it", QRect(950, 0, 24, 24), {}, {802, 28}},
        {"icon at the right edge", QRect(1896, 0, 24, 24), {}, {1600, 28}},
        {"icon in a bottom bar: above it", QRect(900, 1056, 24, 24), {}, {752, 552}},
        {"icon at the bottom right corner", QRect(1896, 1056, 24, 24), {}, {1600, 552}},
        {"unknown icon: at the cursor, kept inside", std::nullopt, {100, 1070}, {0, 566}},
        {"an empty icon rectangle counts as unknown", QRect(), {1000, 10}, {840, 15}},
    };
    // The screen with an offset, after the loop, works alike: 3812 - 160 = 3652 is held at 1920 +
    // 1920 - 320 = 3520, in that screen's own coordinates.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PanelPlacement::place(panel, c.icon, c.cursor, screen), c.want);
    }
    // A screen with its own origin.
    EXPECT_EQ(PanelPlacement::place(panel, QRect(3800, 0, 24, 24), {}, QRect(1920, 0, 1920, 1080)),
              QPoint(3520, 28));
}

TEST_F(MenuTest, TheTrayTogglesThePanelAndLosingFocusClosesIt) {
    MenuTray tray(*model, mon, prefs, clock, true);
    // Given the icon's rectangle and the cursor. The panel can be used without start(), so no icon
    // has to exist.
    tray.toggle(QRect(900, 0, 24, 24), {});
    ASSERT_NE(tray.panel(), nullptr);
    EXPECT_TRUE(tray.panel()->isVisible());
    EXPECT_EQ(mon.core().liveViews(), (std::set<std::string>{"menu"}));
    // Sent by hand, so the test does not depend on a window manager moving the focus.
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(tray.panel(), &deactivate);
    EXPECT_FALSE(tray.panel()->isVisible());
    EXPECT_TRUE(mon.core().liveViews().empty());

    // toggle() itself opens the panel even straight after a close by lost focus. This time the
    // icon's place is unknown and the cursor is given instead.
    tray.toggle(std::nullopt, {400, 300});
    EXPECT_TRUE(tray.panel()->isVisible());
    tray.toggle(std::nullopt, {400, 300});
    EXPECT_FALSE(tray.panel()->isVisible()) << "a second click closes it";
    EXPECT_TRUE(mon.core().liveViews().empty());
}

TEST_F(MenuTest, TheOpenPanelIsAsHighAsItsViewAndNoHigherThanTheScreen) {
    MenuTray tray(*model, mon, prefs, clock, true);
    tray.toggle(QRect(900, 0, 24, 24), {});
    ASSERT_NE(tray.panel(), nullptr);
    MenuPanelWindow& panel = *tray.panel();
    // The height the view needs at the panel's fixed width; the window must match it without
    // scrolling or gaps.
    const int content = panel.view().heightForWidth(MenuBarView::panelWidth);
    // Guards the checks below, which would prove little with a panel of almost no height.
    ASSERT_GT(content, 100);
    // A window 0 high is never mapped: the panel would not open at all.
    EXPECT_EQ(panel.size(), QSize(MenuBarView::panelWidth, content));
    // A screen half as high as the content caps the height. The width stays at the panel's own
    // although the screen is 1280 wide.
    panel.fit(QRect(0, 0, 1280, content / 2));
    EXPECT_EQ(panel.size(), QSize(MenuBarView::panelWidth, content / 2));
}

TEST_F(MenuTest, EscapeClosesThePanelAndOtherKeysDoNot) {
    MenuTray tray(*model, mon, prefs, clock, true);
    tray.toggle(QRect(900, 0, 24, 24), {});
    ASSERT_NE(tray.panel(), nullptr);
    // Shift+Escape is here beside a plain letter: only Escape without modifiers closes the panel.
    for (const auto& [key, modifiers] :
         {std::pair{Qt::Key_A, Qt::NoModifier}, std::pair{Qt::Key_Escape, Qt::ShiftModifier}}) {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(tray.panel(), &press);
        EXPECT_TRUE(tray.panel()->isVisible()) << key;
    }
    // Hiding the active panel deactivates it on the way: that is no click
    // elsewhere, and the next click on the icon opens it again.
    QApplication::setActiveWindow(tray.panel());
    // The panel was made the active window first, so hiding it brings the deactivation along.
    // justClosedByFocus() must stay false in spite of that.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(tray.panel(), &escape);
    EXPECT_FALSE(tray.panel()->isVisible());
    EXPECT_FALSE(tray.panel()->justClosedByFocus());
    EXPECT_TRUE(mon.core().liveViews().empty());
}

// The panel opens with no ring: the focus is its own until Tab moves it on
// to a control, which then rings.
TEST_F(MenuTest, ThePanelOpensWithoutAFocusRing) {
    MenuTray tray(*model, mon, prefs, clock, true);
    // The second round opens the panel after a control had the focus with its ring; none of that
    // may survive the closing.
    for (int round = 0; round < 2; ++round) {
        tray.toggle(QRect(900, 0, 24, 24), {});
        ASSERT_NE(tray.panel(), nullptr);
        QApplication::setActiveWindow(tray.panel());
        // Lets activation and focus events arrive before the rings are checked, or the check could
        // pass too early.
        QApplication::processEvents();
        for (QWidget* w : tray.panel()->findChildren<QWidget*>())
            EXPECT_FALSE(FocusRing::shows(w)) << w->metaObject()->className() << " round " << round;
        // The key goes to the widget that has the focus, as a real press would, or to the panel if
        // none has.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : tray.panel(), Qt::Key_Tab);
        QWidget* tabbed = QApplication::focusWidget();
        // Asserted because the next line needs a widget, and one inside the panel: Tab must not
        // lead out of it.
        ASSERT_TRUE(tabbed && tray.panel()->isAncestorOf(tabbed));
        EXPECT_TRUE(FocusRing::shows(tabbed));
        tray.toggle(QRect(900, 0, 24, 24), {});  // closed; opened again above, ringless again
    }
}

// Ctrl+, opens the settings from the open panel as it does from the window.
TEST_F(MenuTest, ControlCommaInThePanelOpensTheSettings) {
    MenuTray tray(*model, mon, prefs, clock, true);
    tray.toggle(QRect(900, 0, 24, 24), {});
    ASSERT_NE(tray.panel(), nullptr);
    QApplication::setActiveWindow(tray.panel());
    // Ctrl with another key comes first, to show that it is the comma and not Ctrl alone that
    // opens the settings.
    QTest::keyClick(tray.panel(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_FALSE(model->settingsOpen());
    QTest::keyClick(tray.panel(), Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_TRUE(model->settingsOpen());
    EXPECT_EQ(windowOpened, 1) << "the settings show in the window";
}

TEST_F(MenuTest, LosingFocusClosesThePanelAndSwallowsTheClosingClick) {
    MenuTray tray(*model, mon, prefs, clock, true);
    tray.toggle(QRect(900, 0, 24, 24), {});
    ASSERT_NE(tray.panel(), nullptr);
    QEvent away(QEvent::WindowDeactivate);
    QApplication::sendEvent(tray.panel(), &away);
    EXPECT_FALSE(tray.panel()->isVisible());
    // A click on the tray icon takes the focus from the panel before the click itself is reported.
    // This flag tells that click from a fresh one, which would otherwise open the panel again
    // right after it closed.
    EXPECT_TRUE(tray.panel()->justClosedByFocus());
}

// With no tray there is no icon to click, so start() opens the window instead; otherwise the
// program would run with nothing to reach it by.
TEST_F(MenuTest, WithoutATrayTheWindowShows) {
    MenuTray without(*model, mon, prefs, clock, false);
    without.start();
    EXPECT_EQ(windowOpened, 1);
    EXPECT_EQ(without.icon(), nullptr);
}

// ---- the login switch

// An Exec value read back as a desktop would: string escapes, then quoted
// arguments with their backslashes, then "%%".
std::vector<std::string> execArguments(const std::string& value) {
    std::string line;
    // First pass, the string escapes: a backslash goes and the character after it is kept as it
    // is. Two backslashes and a dollar sign become one backslash and a dollar sign, which the
    // second pass turns into the dollar sign alone. A backslash at the very end has nothing to
    // escape and stays.
    for (std::size_t i = 0; i < value.size(); ++i) line += value[i] == '\\' && i + 1 < value.size() ? value[++i] : value[i];
    std::vector<std::string> args;
    std::string arg;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // Backslashes escape only inside quotes. This comes before the test for a quote, so an
        // escaped quote is kept as a character and does not end the quoted part.
        if (quoted && c == '\\' && i + 1 < line.size()) {
            arg += line[++i];
        } else if (c == '"') {
            // The quotes themselves are dropped and only switch the state, so a space inside them
            // stays part of the argument.
            quoted = !quoted;
        } else if (c == ' ' && !quoted) {
            // Several spaces in a row end one argument and add no empty ones.
            if (!arg.empty()) args.push_back(arg);
            arg.clear();
        } else if (c == '%' && i + 1 < line.size() && line[i + 1] == '%') {
            arg += '%';
            // Skips the second percent sign, so "100%% sure" gives "100% sure", in quotes or out
            // of them.
            ++i;
        } else {
            arg += c;
        }
    }
    // The last argument has no space after it to end it.
    if (!arg.empty()) args.push_back(arg);
    return args;
}

// The menu fixture with an executable path of its own, for the tests that write and remove the
// real login entry in the test's home folder.
class LoginSwitchTest : public MenuTest {
protected:
    // A path with a space, a percent sign and a dollar sign, each of which needs its own treatment
    // in an Exec line.
    const std::string exe = "/opt/My Apps/100% sure/$HOME/kestrova";
    // Takes the place of the inherited set-up. The monitor and the extra service are put in place
    // before make(), so that they are there when it runs.
    void SetUp() override {
        test::designApp();
        monitor = &mon;
        moreServices = [this](ModelServices& s) { s.executable = [this] { return exe; }; };
        make();
    }
    std::string entryPath() { return LoginItem::path(env()); }
};

TEST_F(LoginSwitchTest, OnThenOffCreatesAndRemovesTheEntry) {
    MenuBarView view(*model, mon, prefs, clock);
    CheckButton* box = view.loginBox();
    EXPECT_FALSE(box->isChecked());
    box->click();
    EXPECT_TRUE(model->loginItemOn());
    // Looks at the file as well as the model: the switch counts as on only if the entry is really
    // there.
    EXPECT_TRUE(std::filesystem::exists(entryPath()));
    std::ifstream in(entryPath());
    std::string exec;
    // Finds the line that begins with "Exec=" and drops those 5 characters, leaving the raw value
    // with its escapes.
    for (std::string line; std::getline(in, line);)
        if (line.rfind("Exec=", 0) == 0) exec = line.substr(5);
    // Compares the arguments after decoding, not the raw line, so any correct way of quoting
    // passes. The path has to come back as one argument in spite of its space.
    EXPECT_EQ(execArguments(exec), (std::vector<std::string>{exe, "--background"})) << exec;
    box->click();
    EXPECT_FALSE(model->loginItemOn());
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(std::filesystem::exists(entryPath()));
}

TEST_F(LoginSwitchTest, TheSettingsSwitchShowsTheSameState) {
    MenuBarView panel(*model, mon, prefs, clock);
    MenuBarView preview(*model, mon, prefs, clock, true);
    // A bare switch outside the panel, as the settings have one. Binding it to the model is all
    // that links it with the two panels.
    CheckButton sheetSwitch("Open at login", Qt::white);
    bindLoginItem(&sheetSwitch, *model);
    panel.loginBox()->click();
    EXPECT_TRUE(sheetSwitch.isChecked());
    EXPECT_TRUE(preview.loginBox()->isChecked());
    // The other direction: a click on the bound switch must reach the panel's box and the file
    // through the model.
    sheetSwitch.click();
    EXPECT_FALSE(panel.loginBox()->isChecked());
    EXPECT_FALSE(std::filesystem::exists(entryPath()));
}

TEST_F(LoginSwitchTest, AnEntryThatCannotBeWrittenLeavesTheBoxOff) {
    // A plain file takes the name of the folder, so the folder cannot be made and the entry cannot
    // be written. Unlike missing permissions, this also fails for a user who may write anywhere.
    std::ofstream(tree.path("home/.config/autostart")) << "a file where the folder goes";
    MenuBarView view(*model, mon, prefs, clock);
    view.loginBox()->click();
    EXPECT_FALSE(model->loginItemOn());
    // The click itself would check the box, so it has to be set back to what the model says after
    // the failure.
    EXPECT_FALSE(view.loginBox()->isChecked());
}

}  // namespace
}  // namespace kestrova
