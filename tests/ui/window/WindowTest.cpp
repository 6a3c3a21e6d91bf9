/*
 * Tests the main window and what lies over it: the dialogs, the toast, the toolbar and the hero's
 * burst. The first tests call static text and layout rules with fixed dates and hand-built
 * findings, so they need no window. The rest work on the fixture's scene: they change its model or
 * monitor, directly or through a named state, then read the widgets or compare rendered pixels.
 * Layers appear as soon as a model setter returns, but widgets on their way out need flushDeletes
 * before a test looks for what is left. Tests that look at the middle of an animation turn
 * Tools::rendering off first and then step time with advance.
 */
#include "core/Fmt.h"
#include "core/Motion.h"
#include "core/Rendering.h"
#include "core/Units.h"
#include "platform/desktop/RebootPrompt.h"
#include "tests/support/FakeTree.h"
#include "tests/ui/window/SceneFixture.h"
#include "tests/support/ScopedTz.h"
#include "tests/ui/design/DesignTestApp.h"
#include "ui/design/Buttons.h"
#include "ui/design/Curve.h"
#include "ui/design/Indicators.h"
#include "ui/design/Presence.h"
#include "ui/design/Shape.h"
#include "ui/design/SparkleBurst.h"
#include "ui/design/Typeset.h"
#include "ui/design/Tabs.h"
#include "ui/design/VisualEffect.h"
#include "ui/projects/ProjectCardView.h"
#include "ui/window/AllClearCard.h"
#include "ui/window/ConfirmModal.h"
#include "ui/window/HeroCard.h"
#include "ui/window/HomeView.h"
#include "ui/window/MainView.h"
#include "ui/window/Modal.h"
#include "ui/window/RenderScene.h"
#include "ui/window/RestartModal.h"
#include "ui/window/SceneStates.h"
#include "ui/window/ToastView.h"
#include "ui/window/WindowToolbar.h"

#include <QApplication>
#include <QBackingStore>
#include <QGraphicsEffect>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>

namespace kestrova {
namespace {

using test::flushDeletes;

// Delivers a left press straight to the widget, with no release after it, so a test that uses it
// checks what the press alone does. sendEvent returns after delivery, so the event can live on the
// stack and the effect can be read on the next line. No hit testing takes place: the widget named
// gets the event even when another one lies over it.
void press(QWidget* w, QPoint at) {
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton,
                  Qt::LeftButton, {});
    QApplication::sendEvent(w, &e);
}

// Dates count in seconds here, so 5 hours 40 is 5 * 3600 + 40 * 60 = 20400.
constexpr Date hour = 3600, day = 86400;
// Tuesday 2 March 2027, 00:00 UTC.
constexpr Date march2 = RenderScene::fixedNow - 15 * day - 10 * hour;

// ---- pure rules

TEST(RestartUptime, LineByTimeSinceStart) {
    // The line prints a clock time and a date, which depend on the local zone. With UTC in force,
    // 9 h 14 min after march2 reads as 9:14 on whatever machine runs the test.
    test::ScopedTz utc("UTC0");
    const Date at914 = march2 + 9 * hour + 14 * 60;
    const Date at2310 = march2 + 23 * hour + 10 * 60;
    const Date mar4 = march2 + 2 * day + 8 * hour;
    // Below a day the line counts whole hours and gives the clock time; from a day on it counts
    // whole days and gives the date. Both round down: 5 h 40 gives 5, 59 minutes give 0, 26 hours
    // give 1 day. The 23:10 case crosses midnight after only 8 h 50, so it still counts as hours.
    // A clock set back to before the start gives 0 hours and no negative number.
    const struct {
        const char* what;
        Date boot, now;
        QString want;
    } cases[] = {
        {"5 h 40 since 9:14", at914, at914 + 5 * hour + 40 * 60, "On for 5 hours, since 9:14."},
        {"1 h 10 says hour", at914, at914 + hour + 10 * 60, "On for 1 hour, since 9:14."},
        {"the first hour", at914, at914 + 59 * 60, "On for 0 hours, since 9:14."},
        {"23:10 the day before, at 8:00", at2310, march2 + day + 8 * hour, "On for 8 hours, since 23:10."},
        {"1 day since Mar 4", mar4, mar4 + day + 2 * hour, "On since Mar 4, 1 day ago."},
        {"12 days", mar4, mar4 + 12 * day + hour, "On since Mar 4, 12 days ago."},
        {"clock before the start", at914, at914 - 2 * hour, "On for 0 hours, since 9:14."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RestartModal::uptimeLine(c.boot, c.now), c.want);
    }
}

// The dialog says where swap is (only partitions and files are on the disk)
// and what a restart does: swap starts empty, so apps stop waiting on it. It
// promises no disk space.
TEST(RestartFacts, SwapLabelsByWhereSwapIs) {
    // The written label carries a date, so the zone matters: 09:00 UTC on Mar 2 is still Mar 1 in
    // a zone ten hours behind.
    test::ScopedTz utc("UTC0");
    using C = Compressor;
    // The first flag of the places stands for the disk, the second for zram. The written label
    // says "disk" only when the disk is the one place; with zram beside it, or with no swap at
    // all, it falls back to "swap". zswap in front of a partition changes neither label, since the
    // pages still belong to swap on the disk.
    const struct {
        const char* what;
        SwapPlaces places;
        QString swap, written;
    } cases[] = {
        {"no swap", {}, "Swap in use now", "Memory written to swap since Mar 2"},
        {"swap file", {true, false, C::none}, "Swap on your disk now", "Memory written to disk since Mar 2"},
        {"swap partition, zswap on", {true, false, C::zswap}, "Swap on your disk now",
         "Memory written to disk since Mar 2"},
        {"zram only", {false, true, C::zram}, "Swap in zram now", "Memory written to swap since Mar 2"},
        {"zram and a swap file", {true, true, C::zram}, "Swap in zram and on your disk now",
         "Memory written to swap since Mar 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RestartModal::swapLabel(c.places), c.swap);
        EXPECT_EQ(RestartModal::writtenLabel(c.places, march2 + 9 * hour), c.written);
    }
    // Checked outside the loop because this text is one constant, the same wherever swap is.
    EXPECT_EQ(QString(RestartModal::afterValue), "Apps stop waiting on it");
}

// Builds a finding whose id doubles as its name and as the last part of its path, so distinct ids
// are enough to tell findings apart. Deletion is the default removal; fields not set here, such as
// the kept size and the lock reason, stay at their defaults.
CleanItem item(const std::string& id, std::int64_t size, Removal removal = Removal::del()) {
    CleanItem i;
    i.id = id;
    i.name = id;
    i.location = "~/.cache/" + id;
    i.paths = {i.location};
    i.size = size;
    i.removal = std::move(removal);
    return i;
}

// Reduces findings to their ids in the order given, so one comparison checks both which findings
// are there and how they are sorted, and a failure prints readable names.
std::vector<std::string> ids(const std::vector<CleanItem>& items) {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(i.id);
    return out;
}

TEST(ConfirmPlan, GroupsByRemovalLargestFirstEqualSizesKeepOrder) {
    // The sizes are chosen for a tie: "a" and "brew" both have 10, and "a" must stay first because
    // it came first, so the sort has to be stable. A finding removed by a command is grouped with
    // the deleted ones. The total is 10 + 5 + 30 + 10 + 50 = 105.
    const auto plan = ConfirmPlan::of({item("a", 10), item("t1", 5, Removal::trash()), item("b", 30),
                                       item("brew", 10, Removal::command({"/bin/brew", "cleanup"})),
                                       item("t2", 50, Removal::trash())});
    EXPECT_EQ(ids(plan.deleted), (std::vector<std::string>{"b", "a", "brew"}));
    EXPECT_EQ(ids(plan.trashed), (std::vector<std::string>{"t2", "t1"}));
    EXPECT_EQ(ids(plan.selected), (std::vector<std::string>{"a", "t1", "b", "brew", "t2"})) << "the model's order";
    EXPECT_EQ(plan.total, 105);
    EXPECT_EQ(plan.count(), "5 items");
    // The expected titles go through Fmt::bytes as well, so this checks the sentence around the
    // size and not how a size is spelled.
    EXPECT_EQ(plan.title(), QString::fromStdString("Free " + Fmt::bytes(105) + "?"));
    EXPECT_EQ(plan.freeTitle(), QString::fromStdString("Free " + Fmt::bytes(105)));
    EXPECT_EQ(plan.subtitle(), "Caches and build folders are deleted. The rest goes to the Trash.");
}

TEST(ConfirmPlan, CountsAndSubtitles) {
    const QString comesBack = "Everything here comes back on its own when it is needed.";
    // A plan of nothing is valid: it counts "0 items", offers zero bytes and, having nothing for
    // the Trash, keeps the sentence of a plan that is deleted entirely.
    EXPECT_EQ(ConfirmPlan::of({}).count(), "0 items");
    EXPECT_EQ(ConfirmPlan::of({}).subtitle(), comesBack);
    EXPECT_EQ(ConfirmPlan::of({}).title(), QString::fromStdString("Free " + Fmt::bytes(0) + "?"));
    EXPECT_EQ(ConfirmPlan::of({item("a", 1)}).count(), "1 item");
    EXPECT_EQ(ConfirmPlan::of({item("a", 1)}).subtitle(), comesBack);
    // A single finding for the Trash is enough to switch the subtitle, even when nothing is
    // deleted beside it.
    EXPECT_EQ(ConfirmPlan::of({item("t", 1, Removal::trash())}).subtitle(),
              "Caches and build folders are deleted. The rest goes to the Trash.");
}

// The title promises what deleting frees now; what a copy or a snapshot
// still holds of the ticked findings is said beside it.
TEST(ConfirmPlan, SaysWhatASnapshotStillHolds) {
    // One finding frees nothing yet and the other frees 5 MB. The kept sizes set below are
    // separate from these and must stay out of the title.
    auto held = item("a", 0), part = item("t", 5 * MB, Removal::trash());
    held.kept = 100 * MB;
    part.kept = 20 * MB;
    const auto plan = ConfirmPlan::of({held, part});
    // The title counts 0 + 5 MB while the subtitle adds up what is held, 100 + 20 = 120 MB. It
    // says "more" because something is freed at once.
    EXPECT_EQ(plan.title(), "Free 5 MB?");
    EXPECT_EQ(plan.subtitle(),
              "Caches and build folders are deleted. The rest goes to the Trash. A copy or a "
              "snapshot still holds 120 MB more: that comes back once it goes.");
    // With nothing freed now, the sentence changes from "more" to "all", so the user is not led to
    // expect space from this clean.
    EXPECT_EQ(ConfirmPlan::of({held}).subtitle(),
              "Everything here comes back on its own when it is needed. A copy "
              "or a snapshot still holds all 100 MB: no space back until it goes.");
}

TEST(Toolbar, SubtitleFirstMatchWins) {
    const Date now = RenderScene::fixedNow;
    // The arguments are cleaning, scanning, the time of the last scan and now. The lines below go
    // through the rule's branches: a clean wins over a scan, a scan reads "First scan" when there
    // is no earlier one, and the age of the last scan shows only when the window is idle.
    EXPECT_EQ(WindowToolbar::subtitle(false, false, std::nullopt, now), "Not scanned yet");
    EXPECT_EQ(WindowToolbar::subtitle(false, true, std::nullopt, now), "First scan");
    EXPECT_EQ(WindowToolbar::subtitle(false, true, now - 60, now), "Scanning now");
    EXPECT_EQ(WindowToolbar::subtitle(true, true, now - 60, now), "Cleaning now");
    // The age gets coarser as it grows: 30 seconds read as "just now", 2 hours as a number of
    // hours, and 26 hours as "yesterday".
    EXPECT_EQ(WindowToolbar::subtitle(false, false, now - 30, now), "Scanned just now");
    EXPECT_EQ(WindowToolbar::subtitle(false, false, now - 2 * hour, now), "Scanned 2 h ago");
    EXPECT_EQ(WindowToolbar::subtitle(false, false, now - 26 * hour, now), "Scanned yesterday");
}

TEST(Toolbar, RescanTipFirstMatchWins) {
    // A clean wins although a scan is flagged too and a duration is known; a running scan wins
    // over the duration in turn. Without a duration the idle tip drops its second sentence.
    EXPECT_EQ(WindowToolbar::rescanTip(true, true, 3), "Scanning is back when the clean finishes.");
    EXPECT_EQ(WindowToolbar::rescanTip(false, true, 3), "Scanning. Click to stop and keep the last results.");
    EXPECT_EQ(WindowToolbar::rescanTip(false, false, std::nullopt), "Scan again.");
    EXPECT_EQ(WindowToolbar::rescanTip(false, false, 1), "Scan again. The last scan took 1 seconds.");
    EXPECT_EQ(WindowToolbar::rescanTip(false, false, 14), "Scan again. The last scan took 14 seconds.");
}

TEST(MainViewRules, ToastPaddingByTab) {
    // The padding is the gap kept under the toast. ToastSitsByTabAndOnlyAnActionTakesTheMouse
    // measures the same three values on the laid-out view, so a change here has to be made there
    // as well.
    EXPECT_EQ(MainView::toastPadding(Tab::clean), 84);
    EXPECT_EQ(MainView::toastPadding(Tab::home), 52);
    for (Tab t : {Tab::storage, Tab::projects, Tab::speed, Tab::week}) EXPECT_EQ(MainView::toastPadding(t), 22);
}

// ---- the view on the passive scene

class WindowTest : public test::SceneTest {
protected:
    WindowTest() : SceneTest("window") {}
    // Presses near the layer's corner, beside the card, and then clears out what the press
    // dismissed, so the caller can look up the layer at once. A null layer fails the test and ends
    // this helper only: the calling test goes on with its next line.
    static void tapDim(ModalLayer* layer) {
        ASSERT_NE(layer, nullptr);
        press(layer, QPoint(4, 4));
        flushDeletes();
    }
};

// Every scrolling area of every tab scrolls with the thin bar alone: no
// arrows at either end, no track wider than the handle.
TEST_F(WindowTest, EveryTabScrollsWithTheThinBar) {
    MainView& v = view();
    for (Tab tab : TabInfo::allCases) {
        model().go(tab);
        flushDeletes();
        // Collected after the flush, so the list holds no bars of the screen that the tab switch
        // has just replaced.
        const auto bars = v.findChildren<QScrollBar*>();
        for (QScrollBar* bar : bars) {
            // Qt puts each bar of a scrolling area in a small container and hides that container
            // when the bar is not needed, so the container's visibility is the one to ask.
            // isVisibleTo answers relative to the view and so works even when the view itself is
            // not on the screen.
            if (bar->orientation() != Qt::Vertical || !bar->parentWidget()->isVisibleTo(&v)) continue;
            // Two steps up from the bar, past the container, is the scrolling area itself; its
            // class name tells which one failed.
            const QString where = bar->parentWidget()->parentWidget()->metaObject()->className();
            // The option is filled by hand, with a range of 0 to 100, a page of 10 and a length of
            // 300, so that the style is asked about a bar that has something to scroll, whatever
            // the content of the scene.
            QStyleOptionSlider o;
            o.initFrom(bar);
            o.orientation = Qt::Vertical;
            o.minimum = 0;
            o.maximum = 100;
            o.pageStep = 10;
            o.rect = QRect(0, 0, bar->sizeHint().width(), 300);
            for (auto arrow : {QStyle::SC_ScrollBarAddLine, QStyle::SC_ScrollBarSubLine})
                EXPECT_EQ(bar->style()->subControlRect(QStyle::CC_ScrollBar, &o, arrow, bar).height(), 0)
                    << where.toStdString() << " on tab " << int(tab);
            // The size hint is the width the area sets aside for the bar, so this also limits what
            // the bar takes away from the content.
            EXPECT_LE(bar->sizeHint().width(), 6) << where.toStdString() << " on tab " << int(tab);
        }
    }
}

// The window fills its background once: no scrolling area on any tab or
// dialog fills again under its content (QScrollArea turns that fill on),
// which would paint the whole screen twice on every frame it moves.
TEST_F(WindowTest, ScrollingAreasFillNothingUnderTheirContent) {
    MainView& v = view();
    // The states cover the screens of the tabs and three dialogs over them, because each brings
    // its own scrolling areas.
    for (const char* state : {"home-panels", "storage-open", "clean-many", "projects-full", "speed-busy",
                              "week-forecast", "confirm", "settings-custom", "clean-sheet-running"}) {
        SCOPED_TRACE(state);
        ASSERT_TRUE(scene->apply(state));
        flushDeletes();
        // Counts the areas that were really checked. Without it a state that shows none, or a
        // search that finds none, would pass without testing anything.
        int areas = 0;
        for (QAbstractScrollArea* area : v.findChildren<QAbstractScrollArea*>()) {
            if (!area->isVisibleTo(&v)) continue;
            ++areas;
            const std::string where = area->metaObject()->className();
            EXPECT_FALSE(area->viewport()->autoFillBackground()) << where;
            // The viewport and the widget inside it can each fill on their own, so both are
            // checked. Areas that are not a QScrollArea, or have no widget set, have the viewport
            // alone.
            if (auto* scroll = qobject_cast<QScrollArea*>(area); scroll && scroll->widget()) {
                EXPECT_FALSE(scroll->widget()->autoFillBackground()) << where;
            }
        }
        EXPECT_GT(areas, 0);
    }
}

// At the default size and at the minimum, every project card shows its
// action and its stat titles whole; the stats narrow to make room.
TEST_F(WindowTest, ProjectCardsKeepTheirLabelsWholeAtTheDefaultAndTheMinimumSize) {
    for (const char* state : {"projects-full", "projects-armed", "projects-stopping"}) {
        SCOPED_TRACE(state);
        // A new scene for each state, so no card or size carries over from the state before. The
        // view is fetched again after this for the same reason: a reference taken earlier would
        // belong to the former scene.
        scene = std::make_unique<RenderScene>(tree.folder(state));
        ASSERT_TRUE(scene->apply(state));
        MainView& v = view();
        for (QSize size : {QSize(1060, 760), QSize(1000, 700)}) {
            SCOPED_TRACE(size.width());
            v.resize(size);
            // Layouts answer a resize or a changed hint through posted events. Without delivering
            // them here, the widths read below could still be those of the size before.
            QCoreApplication::sendPostedEvents();
            flushDeletes();
            const auto cards = v.findChildren<ProjectCardView*>();
            ASSERT_FALSE(cards.empty());
            for (ProjectCardView* card : cards) {
                if (!card->isVisibleTo(&v)) continue;
                SCOPED_TRACE(card->card().name);
                // The action can be another kind of widget, or absent; then the checks on its
                // place are skipped and those on the stat titles still run.
                if (auto* action = qobject_cast<SecondaryButton*>(card->action())) {
                    EXPECT_GE(action->width(), action->sizeHint().width()) << action->text().toStdString();
                    const QRect at(action->mapTo(card, QPoint(0, 0)), action->size());
                    // QRect::right() is the last column inside the rectangle. In a card 400 wide,
                    // the action may reach column 384 at most.
                    EXPECT_LE(at.right(), card->width() - 16) << "inside the card's padding";
                    // The stats end before the action begins.
                    for (const Label* label : card->findChildren<Label*>()) {
                        // Labels that belong to the action itself are skipped, since they lie
                        // inside its rectangle by design.
                        if (!label->isVisibleTo(card) || action->isAncestorOf(label)) continue;
                        const QRect l(label->mapTo(card, QPoint(0, 0)), label->size());
                        // Only labels that share some height with the action can run into it;
                        // those wholly above or below may be as wide as they like.
                        if (l.top() > at.bottom() || l.bottom() < at.top()) continue;
                        EXPECT_LT(l.right(), at.left()) << label->text().toStdString();
                    }
                }
                for (const Label* label : card->findChildren<Label*>()) {
                    // Limited to the two stat titles. Other labels on a card are not held to
                    // showing their full text.
                    if (label->text() != "Memory" && label->text() != "Build folders") continue;
                    EXPECT_TRUE(test::whole(*label)) << label->text().toStdString();
                }
                EXPECT_LE(card->childrenRect().right(), card->width()) << "nothing pushed out of the card";
            }
        }
    }
}

// Home's closing sentence shares its words out between its lines, as the
// cause rows and the clean result do: at the default size and at the
// minimum no "10 GB." sits alone on the last line, no number is parted from
// its unit and the lines reach about as far.
TEST_F(WindowTest, HomesFooterWrapsEvenlyAtTheDefaultAndTheMinimumSize) {
    MainView& v = view();
    const auto* footer = v.findChild<WatchingFooter*>();
    ASSERT_NE(footer, nullptr);
    const QString sentence =
        "Watching in the background. You get an alert when an app you are not using keeps the processor busy, "
        "or memory stays tight, for 10 minutes, or when free space drops under 10 GB.";
    for (QSize size : {QSize(1060, 760), QSize(1000, 700)}) {
        SCOPED_TRACE(size.width());
        v.resize(size);
        QCoreApplication::sendPostedEvents();
        flushDeletes();
        // Read after the resize has been delivered, as the breaks depend on the footer's new
        // width.
        const auto lines = footer->lines();
        QStringList texts;
        for (const auto& line : lines) texts << line.text;
        // The rules below compare lines with one another, so a sentence that fits on one line
        // would meet them for nothing. It also guarantees that the last line and the widest one
        // exist.
        ASSERT_GE(lines.size(), 2u) << texts.join(" | ").toStdString();
        // Joining the lines with single spaces must give back the sentence, so wrapping neither
        // loses, repeats nor reorders a word.
        EXPECT_EQ(texts.join(' '), sentence);
        // More than one space means at least three words: "10 GB." has a single space and fails,
        // "under 10 GB." has two and passes.
        EXPECT_GT(lines.back().text.count(' '), 1) << "the last line holds more than a number and its unit";
        // A line that ends in a digit has left its unit for the next line, as a break between "10"
        // and "minutes" would.
        for (const QString& line : texts) EXPECT_FALSE(line.back().isDigit()) << line.toStdString();
        const auto [narrowest, widest] = std::minmax_element(
            lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.width < b.width; });
        // The spread allowed is a third of the footer's width: in a footer 900 wide, the widest
        // and the narrowest line must differ by less than 300.
        EXPECT_LT(widest->width - narrowest->width, footer->width() / 3.0) << texts.join(" | ").toStdString();
    }
}

TEST_F(WindowTest, EachFlagShowsItsLayerInOrder) {
    MainView& v = view();
    EXPECT_EQ(v.topLayer(), nullptr);
    model().setConfirming(true);
    // No event is processed between the setter and this line, so the layer has to be made while
    // the setter runs.
    ASSERT_NE(v.layer(MainView::Layer::confirm), nullptr);
    model().setRestartSheet(true);
    model().setSettingsOpen(true);
    // With three flags up, settings lies over the other two. The restart layer is still there
    // underneath, as the next line checks.
    EXPECT_EQ(v.topLayer(), v.layer(MainView::Layer::settings));
    ASSERT_NE(v.layer(MainView::Layer::restart), nullptr);
    model().setSettingsOpen(false);
    model().setRestartSheet(false);
    // A closed layer may linger until its deletion is carried out; the flush makes sure that
    // topLayer is asked about what remains.
    flushDeletes();
    EXPECT_EQ(v.topLayer(), v.layer(MainView::Layer::confirm));
    model().setConfirming(false);
    flushDeletes();
    EXPECT_EQ(v.topLayer(), nullptr);
}

TEST_F(WindowTest, CleanSheetByShowsSheetAndBySummary) {
    MainView& v = view();
    CleanProgress menu;
    // Where a clean was started decides whether the sheet shows, so two cleans alike in everything
    // but their source must behave differently.
    menu.source = std::string(CleanSource::menu);
    model().setCleanProgress(menu);
    EXPECT_EQ(v.layer(MainView::Layer::cleanSheet), nullptr) << "a clean from the menu shows no sheet";
    CleanProgress window;
    window.source = std::string(CleanSource::window);
    model().setCleanProgress(window);
    ASSERT_NE(v.layer(MainView::Layer::cleanSheet), nullptr);
    // The running clean has to survive the tap in two ways: the sheet stays and the model keeps
    // its progress.
    tapDim(v.layer(MainView::Layer::cleanSheet));
    EXPECT_NE(v.layer(MainView::Layer::cleanSheet), nullptr) << "a tap during a clean does nothing";
    EXPECT_TRUE(model().cleanProgress().has_value());

    // A projects clean leaves no summary: the sheet goes with the clean.
    CleanProgress projects;
    // The progress is replaced while the sheet is up and then cleared with no summary set. With
    // neither left there is nothing to show, so the sheet must go.
    projects.source = std::string(CleanSource::projects);
    model().setCleanProgress(projects);
    model().setCleanProgress(std::nullopt);
    flushDeletes();
    EXPECT_EQ(v.layer(MainView::Layer::cleanSheet), nullptr);

    // A summary alone brings the sheet back, with no clean in progress. Now a tap does dismiss it,
    // and it clears the summary in the model too; otherwise the model would still call for the
    // sheet.
    model().setCleanSummary(CleanSummary{});
    ASSERT_NE(v.layer(MainView::Layer::cleanSheet), nullptr);
    tapDim(v.layer(MainView::Layer::cleanSheet));
    EXPECT_FALSE(model().cleanSummary().has_value());
    EXPECT_EQ(v.layer(MainView::Layer::cleanSheet), nullptr);
}

TEST_F(WindowTest, OneTapOnSettingsOverConfirmClosesSettingsOnly) {
    MainView& v = view();
    model().setConfirming(true);
    model().setSettingsOpen(true);
    // The press goes straight to the settings layer. Closing must clear that layer's own flag
    // alone, so the confirmation underneath is still open and needs a tap of its own.
    tapDim(v.layer(MainView::Layer::settings));
    EXPECT_FALSE(model().settingsOpen());
    EXPECT_TRUE(model().confirming());
    tapDim(v.layer(MainView::Layer::confirm));
    EXPECT_FALSE(model().confirming());
}

TEST_F(WindowTest, ATapOnTheCardNeverDismisses) {
    MainView& v = view();
    model().setRestartSheet(true);
    ModalLayer* layer = v.layer(MainView::Layer::restart);
    ASSERT_NE(layer, nullptr);
    // Sent to the layer and not to the card, so the layer itself has to tell by position that the
    // point lies on the card and leave the dialog open.
    press(layer, layer->cardRect().center());
    EXPECT_TRUE(model().restartSheet());
}

// The dimming leaves out what the arrived card covers: the card must then be
// opaque there, so whatever lies under the layer never shows through it,
// while around the card it is dimmed.
TEST_F(WindowTest, AnArrivedDialogCoversWhatItsDimmingLeavesOut) {
    const std::pair<const char*, MainView::Layer> dialogs[] = {{"confirm", MainView::Layer::confirm},
                                                               {"restart", MainView::Layer::restart},
                                                               {"settings-custom", MainView::Layer::settings}};
    for (const auto& [state, which] : dialogs) {
        SCOPED_TRACE(state);
        // The former scene is destroyed before the next one is built, so two of them are not alive
        // at once.
        scene.reset();
        scene = std::make_unique<RenderScene>(tree.folder(std::string("dialog-") + state));
        ASSERT_TRUE(scene->apply(state));
        (void)scene->draw();
        ModalLayer* layer = view().layer(which);
        ASSERT_NE(layer, nullptr);
        // Renders the layer and its children over a plain fill at two pixels per point.
        // DrawChildren without the window background flag keeps render from laying a background
        // under the layer, so the fill stays visible wherever the layer lets it through.
        auto under = [&](QColor fill) {
            QImage image(layer->size() * 2, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(2);
            image.fill(fill);
            layer->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            return image;
        };
        // The same layer over two colours: a pixel that is equal in both is opaque, and one that
        // differs lets through what lies beneath.
        const QImage red = under(Qt::red), blue = under(Qt::blue);
        const QRect card = layer->card()->geometry();
        // The card's place in device pixels, drawn in by 32 on each side to leave out its rounded
        // corners and edge. A card of 400 by 300 at (100, 50) is sampled from (232, 132) over 736
        // by 536.
        const QRect inside(card.topLeft() * 2 + QPoint(32, 32), card.size() * 2 - QSize(64, 64));
        int shows = 0;
        for (int y = inside.top(); y <= inside.bottom(); y += 3)
            for (int x = inside.left(); x <= inside.right(); x += 3) shows += red.pixel(x, y) != blue.pixel(x, y);
        EXPECT_EQ(shows, 0);
        // The counterpart to the check above: near the layer's corner the fill must come through
        // the dimming. Were the whole layer opaque, the count of zero would prove nothing about
        // the card.
        EXPECT_NE(red.pixel(4, 4), blue.pixel(4, 4));
    }
}

// Under a resting dialog an opaque cover spares the screen below from
// painting what the card hides. It may change no pixel: not while the
// dialog and its dimming fade in or out (it must be gone then), nor at rest.
// (The settings preview's ring moves from one picture to the next while it
// arrives, so the settings sheet is checked at rest only.)
TEST_F(WindowTest, TheCoverUnderADialogChangesNoPixel) {
    MainView& v = view();
    Tools::rendering = false;
    // Takes the same frame with or without the cover's effect. Clearing WA_OpaquePaintEvent makes
    // Qt paint what lies beneath the cover again; the attribute is put back afterwards so that the
    // next frame starts unchanged. The cover is looked up each time because it comes and goes with
    // the dialog. The magenta fill makes a pixel that nothing painted stand out.
    const auto picture = [&v](bool covered) {
        QWidget* cover = v.findChild<QWidget*>("dialogCover");
        if (cover && !covered) cover->setAttribute(Qt::WA_OpaquePaintEvent, false);
        QImage img(v.size() * 2, QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(2);
        img.fill(Qt::magenta);
        v.render(&img);
        if (cover && !covered) cover->setAttribute(Qt::WA_OpaquePaintEvent, true);
        return img;
    };
    // Steps 40 frames of 1/60 second, about 0.67 seconds, and compares at each fourth one, ten
    // times in all. That catches a cover that appears while the card or the dimming is still
    // partly transparent.
    const auto frames = [&](const char* when) {
        for (int frame = 0; frame < 40; ++frame) {
            advance(1.0 / 60);
            QCoreApplication::sendPostedEvents();
            if (frame % 4 == 0) {
                // Kept rims may land a level off the first time they are
                // made; the cover is judged on a frame drawn once already.
                (void)picture(true);
                EXPECT_TRUE(picture(true) == picture(false)) << when << " frame " << frame;
            }
        }
    };
    // Two seconds are ample for the dialog to arrive. The cover must then exist and be visible, as
    // otherwise the two pictures would be equal without it having done anything.
    const auto rest = [&](const char* which) {
        advance(2);
        QCoreApplication::sendPostedEvents();
        const QWidget* cover = v.findChild<QWidget*>("dialogCover");
        ASSERT_NE(cover, nullptr) << which;
        EXPECT_TRUE(cover->isVisible()) << which;
        (void)picture(true);  // the preview's ring lands on its first picture
        EXPECT_TRUE(picture(true) == picture(false)) << which << " at rest";
    };
    model().setRestartSheet(true);
    frames("arriving");
    rest("restart");
    model().setRestartSheet(false);
    frames("leaving");
    // Lets the restart dialog go completely before the settings open, so the cover found by name
    // next is the one of the settings sheet.
    advance(2);
    flushDeletes();
    model().setSettingsOpen(true);
    rest("settings");
}

// A view that claims to paint every pixel of its place (the who panel's
// bars, the cover under a resting dialog) shows on the window itself as a
// fresh picture of the window draws it: after a tab switch, whose screen
// rises and fades in, and after a dialog came and went over it.
TEST_F(WindowTest, OpaqueViewsShowOnTheLiveWindowAsAFreshPictureDrawsThem) {
    MainView& v = scene->view();
    Tools::rendering = false;
    v.resize(1060, 760);
    // The comparison reads the window's backing store, so the window has to be shown and painted
    // in the ordinary way.
    v.show();
    // Processes events after each step so the window repaints frame by frame, as it does in use.
    // Jumping to the end would skip the partial repaints that can leave stale pixels behind.
    const auto frames = [](int count) {
        for (int i = 0; i < count; ++i) {
            advance(1.0 / 60);
            QApplication::processEvents();
            flushDeletes();
        }
    };
    // Gathers the places of the visible widgets that claim to paint all their pixels, in window
    // coordinates. Rectangles are kept and not pointers, so they can still be checked after the
    // widgets have gone.
    const auto opaque = [&v] {
        QList<QRect> out;
        for (QWidget* w : v.findChildren<QWidget*>())
            if (w->isVisible() && w->testAttribute(Qt::WA_OpaquePaintEvent))
                out << QRect(w->mapTo(&v, QPoint()), w->size());
        return out;
    };
    // Compares what the window holds on screen with a new drawing of it, area by area. An empty
    // list fails, since it would compare nothing.
    const auto matches = [&v](const char* when, const QList<QRect>& areas) {
        ASSERT_FALSE(areas.isEmpty()) << when;
        // The backing store has to be a raster image for its pixels to be read; on a platform
        // where it is not, the cast gives null and the check stops.
        const auto* live = dynamic_cast<const QImage*>(v.backingStore()->paintDevice());
        ASSERT_NE(live, nullptr);
        const QImage fresh = v.grab().toImage();
        ASSERT_EQ(live->devicePixelRatio(), fresh.devicePixelRatio());
        const double dpr = fresh.devicePixelRatio();
        for (const QRect& r : areas) {
            // The areas are in points and the images in pixels: at a ratio of 2, an area at (10,
            // 20) of 30 by 40 is cut out at (20, 40) with 60 by 80.
            const QRect pixels(r.topLeft() * dpr, r.size() * dpr);
            // Up to two levels of difference are let through, so rounding in blending does not
            // fail the test while stale content still does.
            EXPECT_LE(test::maxDifference(live->copy(pixels), fresh.copy(pixels)), 2)
                << when << " at " << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
        }
    };
    frames(120);
    model().go(Tab::speed);
    frames(120);
    const QList<QRect> bars = opaque();
    matches("after the switch to Speed", bars);

    model().setRestartSheet(true);
    frames(120);
    const QWidget* cover = v.findChild<QWidget*>("dialogCover");
    ASSERT_NE(cover, nullptr);
    ASSERT_TRUE(cover->isVisible());
    // Noted while the dialog is up, because its cover is gone by the last comparison. The pixels
    // it used to claim are where a missed repaint would show.
    const QRect covered(cover->mapTo(&v, QPoint()), cover->size());
    matches("under the arrived dialog", opaque());
    model().setRestartSheet(false);
    frames(120);
    // The bars and the place of the former cover are checked together, as both must have been
    // painted again once the dialog was gone.
    matches("after the dialog left", bars + QList<QRect>{covered});
}

// The dialog card and the toast have continuous corners, as every other
// surface: the outline of each one's corner (its pixels' coverage) is the
// design system's rounded rectangle of its radius, not a circular arc.
TEST_F(WindowTest, TheDialogCardAndTheToastHaveContinuousCorners) {
    MainView& v = view();
    // The dialog and the toast are up at the same time, so one wait settles both before their
    // outlines are taken.
    model().setRestartSheet(true);
    model().say("Moved 2 files to the Trash", Toast::Kind::info);
    advance(2);
    QApplication::processEvents();
    flushDeletes();
    const struct {
        const char* what;
        QWidget* surface;
        double radius;
    } surfaces[] = {{"dialog card", v.layer(MainView::Layer::restart)->card(), 14}, {"toast", v.toast(), 13}};
    for (const auto& s : surfaces) {
        SCOPED_TRACE(s.what);
        ASSERT_NE(s.surface, nullptr);
        // The surface's own paint, without the shadow its effect adds.
        if (QGraphicsEffect* fx = s.surface->graphicsEffect()) fx->setEnabled(false);
        // Each filled and edged inside by a 1-point border, as the surfaces are.
        const auto corner = test::cornerOutline(*s.surface, QRectF(QPointF(0, 0), QSizeF(s.surface->size())),
                                                s.radius, Qt::black, QColor(Qt::black));
        // Where the two outlines part, the drawn one follows the continuous.
        ASSERT_GT(corner.apart, 0);
        // Only pixels where the two candidate outlines differ can tell them apart, which is why
        // there must be some. Not one of them may side with the circular arc.
        EXPECT_EQ(corner.circular, 0) << "of " << corner.apart;
    }
}

// The hero's done burst flies past the card over the Home screen around
// it: its companion lies where nothing lays it out or cuts it at the card,
// the burst's whole frame around the tile all through the burst, and stars
// show past the card's top and left edges.
TEST_F(WindowTest, TheHerosBurstSpillsPastTheCardAroundItsTile) {
    ASSERT_TRUE(scene->apply("home-hero-armed"));
    MainView& v = view();
    Tools::rendering = false;
    auto* home = qobject_cast<HomeView*>(v.screen());
    ASSERT_NE(home, nullptr);
    HeroCard* hero = home->heroCard();
    ASSERT_NE(hero, nullptr);
    const std::string id = hero->rec().id;
    // Marking the hero's recommendation as done is what sets off the burst; the test does not
    // start it directly.
    model().modifyActing([&](auto& acting) { acting[id] = RecState::done; });
    QApplication::processEvents();
    ASSERT_NE(hero->burst(), nullptr);
    const SparkleBurst& burst = *hero->burst();
    // In window coordinates, like the burst's place below, because the two have no common parent
    // nearer than that to measure from.
    const QRect card(hero->mapTo(&v, QPoint()), hero->size());
    QImage flying;
    double at = 0;
    // Times since the start of the burst, early and well under way. The loop advances by the
    // difference, so the second step is 0.3 - 0.06 = 0.24 seconds.
    for (const double when : {0.06, 0.3}) {
        SCOPED_TRACE(when);
        advance(when - at);
        at = when;
        QApplication::processEvents();
        ASSERT_TRUE(burst.fired());
        const QWidget* spill = burst.spill();
        ASSERT_NE(spill, nullptr);
        EXPECT_TRUE(spill->isVisible());
        const QRect placed(spill->mapTo(&v, QPoint()), spill->size());
        // Half the side of the burst's square frame, measured from the tile's centre. With an
        // overflow of 20 the reach would be 80 and the frame 160 by 160.
        const int reach = 60 + int(SparkleBurst::overflow());
        const QPoint tile = hero->icon()->mapTo(&v, hero->icon()->rect().center());
        EXPECT_EQ(placed.size(), QSize(2 * reach, 2 * reach));
        // Centres of whole-number rectangles round, so a distance of two points is allowed between
        // them.
        EXPECT_LE((placed.center() - tile).manhattanLength(), 2);
        // It must overlap the card and also stick out of it; a frame wholly inside the card, or
        // wholly beside it, fails.
        EXPECT_TRUE(placed.intersects(card) && !card.contains(placed)) << "it reaches past the card";
        // Nothing between it and the window cuts it at the card.
        for (const QWidget* w = spill->parentWidget(); w && w != &v; w = w->parentWidget())
            EXPECT_FALSE(hero->isAncestorOf(w) || w == hero->parentWidget()) << w->metaObject()->className();
        // One point 10 above the card's top over the tile, one 10 left of the card beside the
        // tile. Being in the visible region shows that no parent clips the burst there, which its
        // geometry alone would not tell.
        for (const QPoint past : {QPoint(tile.x(), card.top() - 10), QPoint(card.left() - 10, tile.y())})
            EXPECT_TRUE(spill->visibleRegion().contains(spill->mapFrom(&v, past))) << past.x() << "," << past.y();
        // Overwritten on each pass, so the picture used below is the one taken at 0.3 seconds.
        flying = v.grab().toImage();
    }
    test::keepPicture(flying, "hero-burst");
    // After two more seconds the burst is over, which gives a picture of the same screen without
    // stars to compare with.
    advance(2);
    QApplication::processEvents();
    const QImage after = v.grab().toImage();
    const double dpr = flying.devicePixelRatio();
    const auto scaled = [dpr](const QRect& r) { return QRect(r.topLeft() * dpr, r.size() * dpr); };
    // Both strips stop two points short of the card: this one starts 26 above it and is 24 high,
    // the next starts 20 to the left and is 18 wide. What changes on the card's own edge therefore
    // does not count as stars.
    const QRect above(card.left(), card.top() - 26, card.width() / 2, 24);
    const QRect left(card.left() - 20, card.top(), 18, card.height());
    EXPECT_GT(test::maxDifference(flying.copy(scaled(above)), after.copy(scaled(above))), 20) << "past the top edge";
    EXPECT_GT(test::maxDifference(flying.copy(scaled(left)), after.copy(scaled(left))), 20) << "past the left edge";
}

// Monitor samples change the dialog's facts in its own widgets: the buttons
// (with their hover) are the same objects after three of them.
// The note under the facts says what the desktop will do once asked: here
// no desktop is there to ask, and it says where to restart instead.
TEST_F(WindowTest, TheRestartDialogsNoteIsWhatTheDesktopWillDo) {
    MainView& v = view();
    ASSERT_TRUE(scene->apply("restart"));
    auto* dialog = qobject_cast<RestartModal*>(v.layer(MainView::Layer::restart)->card());
    ASSERT_NE(dialog, nullptr);
    // The dialog takes its note from the model, so the text and its source are compared before the
    // wording itself.
    EXPECT_EQ(dialog->note(), QString::fromStdString(model().restartNote()));
    EXPECT_EQ(dialog->note(), "Kestrova asks your desktop for its restart dialog. If none opens, restart from the "
                              "desktop's own menu.");

    // Each desktop found later: the open dialog says what that one will do,
    // naming its buttons and menus as the desktop's own programs label them.
    struct Case {
        std::optional<std::string> desktop;
        const char* says;
    };
    // Only the end of each note is listed, since the beginning varies. The empty entry stands for
    // a desktop that is not known.
    const Case cases[] = {
        {"gnome", "restarts by itself when its countdown ends: save your work first."},
        {"kde", "restarts by itself when its countdown ends: save your work first."},
        {"cinnamon", "restarts by itself when its countdown ends: save your work first."},
        {"xfce", "opens its log-out dialog, where you choose Restart. Nothing happens until you do."},
        {"lxqt", "opens its leave dialog, where you choose Reboot. Nothing happens until you do."},
        {"mate", "so Kestrova does not open it. Open System \u203A Shut Down\u2026 and choose Restart."},
        {std::nullopt, "restart from the desktop's own menu."},
    };
    for (const auto& c : cases) {
        const std::string name = c.desktop.value_or("none");
        SCOPED_TRACE(name);
        // Changes the note while the dialog is open. The card must remain the same object and show
        // the new text, and not be built again.
        model().setRestartNote(RebootPrompt::note(c.desktop));
        QApplication::processEvents();
        EXPECT_EQ(v.layer(MainView::Layer::restart)->card(), dialog);
        EXPECT_TRUE(dialog->note().endsWith(QString::fromUtf8(c.says))) << dialog->note().toStdString();
        test::keepPicture(v.grab().toImage(), ("restart-" + name).c_str());
    }
}

TEST_F(WindowTest, TheRestartDialogFollowsTheMonitorInPlace) {
    MainView& v = view();
    ASSERT_TRUE(scene->apply("restart"));
    ModalLayer* layer = v.layer(MainView::Layer::restart);
    ASSERT_NE(layer, nullptr);
    auto* dialog = qobject_cast<RestartModal*>(layer->card());
    ASSERT_NE(dialog, nullptr);
    const std::vector<QWidget*> buttons{dialog->cancelButton(), dialog->remindButton(), dialog->restartButton()};
    auto* restart = qobject_cast<StyledButton*>(dialog->restartButton());
    // Hover is state that lives in the button: were the dialog built again on a sample, the new
    // button would come without it. It is checked again after the loop.
    restart->setHovered(true);
    const QStringList first = dialog->facts();

    MonitorCore::State mon = SceneFixtures::monitor();
    std::vector<QStringList> shown;
    for (int i = 1; i <= 3; ++i) {
        // The start moves back to 4, 8 and 12 days ago, with 3 hours on top so the count of days
        // does not sit on a boundary.
        mon.vitals.boot = RenderScene::fixedNow - (i * 4 * 86400 + 3 * 3600);
        // The additions pile up over the rounds, 1 + 2 + 3 = 6 GB in use and 2 + 4 + 6 = 12 GB
        // written, so the facts differ after each sample.
        mon.vitals.swapUsed += i * GB;
        mon.vitals.swappedOut += 2 * i * GB;
        // A copy is handed over, as the state is changed further and used again in the next round
        // and after the loop.
        scene->monitor().core().restore(MonitorCore::State(mon));
        QApplication::processEvents();
        test::flushDeletes();
        // The layer, the card and the three buttons are compared by address: equal texts in new
        // widgets would not be enough.
        EXPECT_EQ(v.layer(MainView::Layer::restart), layer);
        EXPECT_EQ(layer->card(), dialog);
        EXPECT_EQ((std::vector<QWidget*>{dialog->cancelButton(), dialog->remindButton(), dialog->restartButton()}),
                  buttons);
        shown.push_back(dialog->facts());
    }
    EXPECT_TRUE(restart->hovered());
    // A layer that is being replaced would be on its way out by now, even while the lookup still
    // finds it.
    EXPECT_FALSE(Presence::leaving(layer));
    EXPECT_NE(shown[0], first);
    EXPECT_NE(shown[1], shown[0]);
    EXPECT_NE(shown[2], shown[1]);
    // The facts are read by position: 0 is the uptime line, 1 the swap in use, 4 what a restart
    // does and 5 the label of where swap is. Changing their order in the dialog means changing
    // these indices.
    EXPECT_TRUE(shown[2][0].endsWith("12 days ago.")) << shown[2][0].toStdString();
    EXPECT_EQ(shown[2][1], QString::fromStdString(Fmt::bytes(mon.vitals.swapUsed)));
    EXPECT_EQ(shown[2][4], "Apps stop waiting on it");
    EXPECT_EQ(shown[2][5], "Swap on your disk now");

    // Swap moved to zram: the labels follow, and nothing speaks of the disk.
    mon.vitals.swapPlaces = {false, true, Compressor::zram};
    scene->monitor().core().restore(MonitorCore::State(mon));
    QApplication::processEvents();
    const QStringList zram = dialog->facts();
    EXPECT_EQ(zram[5], "Swap in zram now");
    // Goes over the whole list and not just the swap label, so a text left over from swap on the
    // disk fails wherever it stands.
    for (const QString& fact : zram) {
        EXPECT_FALSE(fact.contains("disk")) << fact.toStdString();
        EXPECT_FALSE(fact.contains("back")) << fact.toStdString();
    }
}

TEST_F(WindowTest, EscClosesTheTopLayerOnly) {
    MainView& v = view();
    model().setConfirming(true);
    model().setRestartSheet(true);
    // handleKey returns whether the view took the key. One Esc must clear one flag, that of the
    // topmost layer.
    EXPECT_TRUE(v.handleKey(Qt::Key_Escape));
    EXPECT_FALSE(model().restartSheet());
    EXPECT_TRUE(model().confirming());
    flushDeletes();
    EXPECT_TRUE(v.handleKey(Qt::Key_Escape));
    EXPECT_FALSE(model().confirming());
    flushDeletes();
    EXPECT_FALSE(v.handleKey(Qt::Key_Escape)) << "nothing open, the key goes on";
}

TEST_F(WindowTest, KeysReachTheViewFromAFocusedButtonInTheCard) {
    MainView& v = view();
    model().setRestartSheet(true);
    // The event goes to the button, which leaves Esc alone; Qt then passes an ignored key event on
    // to the parents until one accepts it. The test fails if a widget between the button and the
    // view swallows it.
    QWidget* cancel = qobject_cast<RestartModal*>(v.layer(MainView::Layer::restart)->card())->cancelButton();
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(cancel, &esc);
    EXPECT_FALSE(model().restartSheet());
}

TEST_F(WindowTest, ReturnCleansFromConfirmOnly) {
    ASSERT_TRUE(scene->apply("confirm"));
    MainView& v = view();

    // Under settings the confirmation never sees Return.
    model().setSettingsOpen(true);
    // True means that the key was taken, not that it did something. Settings on top holds Return
    // back so it does not reach the confirmation below and start a clean nobody can see.
    EXPECT_TRUE(v.handleKey(Qt::Key_Return));
    EXPECT_TRUE(model().confirming());
    EXPECT_FALSE(model().isCleaning());
    model().setSettingsOpen(false);
    flushDeletes();

    // Nor under the restart dialog, where Return does nothing at all.
    model().setRestartSheet(true);
    EXPECT_TRUE(v.handleKey(Qt::Key_Return));
    EXPECT_TRUE(model().restartSheet());
    EXPECT_FALSE(model().isCleaning());
    model().setRestartSheet(false);
    flushDeletes();

    // With the confirmation on top again the same key closes it and starts the clean. The source
    // is the window, which is the one that shows the sheet.
    EXPECT_TRUE(v.handleKey(Qt::Key_Return));
    EXPECT_FALSE(model().confirming());
    ASSERT_TRUE(model().cleanProgress().has_value());
    EXPECT_EQ(model().cleanProgress()->source, CleanSource::window);
    // The scene ticks 12 findings. The next test relies on the same number when it locks one and
    // expects 11.
    EXPECT_EQ(model().cleanProgress()->total, 12);
}

TEST_F(WindowTest, ConfirmListsEveryTickedUnlockedFinding) {
    ASSERT_TRUE(scene->apply("confirm"));
    // The lock comes while the confirmation is already open, so the plan has to follow the model
    // and not keep what it held when it opened.
    model().modifyItems([](std::vector<CleanItem>& items) { items[0].lockedReason = "Firefox is open"; });
    MainView& v = view();
    auto* confirm = qobject_cast<ConfirmModal*>(v.layer(MainView::Layer::confirm)->card());
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->plan().selected.size(), 11u) << "a locked finding is left out";
    // The two groups must add up to the selection: no finding is dropped and none is listed twice.
    EXPECT_EQ(confirm->plan().deleted.size() + confirm->plan().trashed.size(), 11u);
    EXPECT_EQ(confirm->findChildren<ConfirmGroup*>().size(), 2);
}

TEST_F(WindowTest, ThirtyRowsScrollWithinTheListHeight) {
    std::vector<CleanItem> items;
    std::set<std::string> ticked;
    for (int i = 0; i < 30; ++i) {
        // Sizes run from 1000 to 1029, so no two are equal, and the default removal puts them all
        // in one group.
        items.push_back(item("f" + std::to_string(i), 1000 + i));
        ticked.insert(items.back().id);
    }
    model().setItems(items);
    model().setSelected(ticked);
    // Set last, so the dialog opens on a model that already has its findings and its ticks.
    model().setConfirming(true);
    MainView& v = view();
    auto* confirm = qobject_cast<ConfirmModal*>(v.layer(MainView::Layer::confirm)->card());
    ASSERT_NE(confirm, nullptr);
    auto groups = confirm->findChildren<ConfirmGroup*>();
    ASSERT_EQ(groups.size(), 1);
    // All 30 rows are built and only the list's height is capped; the rest is reached by
    // scrolling.
    EXPECT_EQ(groups[0]->rows(), 30);
    EXPECT_EQ(confirm->list()->height(), ConfirmModal::listMaxHeight);
}

TEST_F(WindowTest, ToastSitsByTabAndOnlyAnActionTakesTheMouse) {
    MainView& v = view();
    v.show();
    model().say("Plain", Toast::Kind::info);
    ToastView* toast = v.toast();
    ASSERT_NE(toast, nullptr);
    // A toast without an action lets clicks through to the screen it covers. One with an action
    // must take them, or its button could not be pressed.
    EXPECT_TRUE(toast->testAttribute(Qt::WA_TransparentForMouseEvents));
    const int stackBottom = v.height() - WindowToolbar::stripHeight;
    // geometry().bottom() is the last row inside the toast, hence the extra 1: with the stack
    // ending at 700 and the last row at 647, the gap is 700 - 647 - 1 = 52.
    EXPECT_EQ(stackBottom - toast->geometry().bottom() - 1, 52);
    model().go(Tab::clean);
    // The toast on show has to move with the tab; it is not said again in between.
    EXPECT_EQ(stackBottom - toast->geometry().bottom() - 1, 84);
    model().go(Tab::speed);
    EXPECT_EQ(stackBottom - toast->geometry().bottom() - 1, 22);

    bool undone = false;
    model().say("Moved", Toast::Kind::info, "Undo", [&] { undone = true; });
    // Clears the first toast out, so the one fetched next is the one with the action.
    flushDeletes();
    ToastView* withAction = v.toast();
    ASSERT_NE(withAction, nullptr);
    EXPECT_FALSE(withAction->testAttribute(Qt::WA_TransparentForMouseEvents));
    ASSERT_NE(withAction->actionButton(), nullptr);
    withAction->actionButton()->click();
    EXPECT_TRUE(undone);
    // Pressing the action runs its callback and also takes the toast down.
    EXPECT_FALSE(model().toast().has_value());
}

TEST_F(WindowTest, ToolbarFollowsModelAndMonitor) {
    MainView& v = view();
    WindowToolbar* bar = v.toolbar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->height(), WindowToolbar::stripHeight);
    EXPECT_TRUE(bar->rescanButton()->isEnabled());
    EXPECT_FALSE(bar->tabs()->dot().contains(static_cast<int>(Tab::speed)));

    ASSERT_TRUE(scene->apply("cleaning"));
    EXPECT_FALSE(bar->rescanButton()->isEnabled());
    EXPECT_EQ(bar->subtitleText(), "Cleaning now");
    EXPECT_EQ(bar->rescanHint(), "Scanning is back when the clean finishes.");

    ASSERT_TRUE(scene->apply("speed-dot"));
    EXPECT_TRUE(bar->tabs()->dot().contains(static_cast<int>(Tab::speed)));
    // A fresh state that keeps only the vitals. The dot must go out although the vitals are
    // unchanged, so it depends on something else in the monitor's state.
    MonitorCore::State quiet;
    quiet.vitals = scene->monitor().vitals();
    scene->monitor().core().restore(quiet);
    EXPECT_FALSE(bar->tabs()->dot().contains(static_cast<int>(Tab::speed)));

    model().go(Tab::week);
    // The toolbar follows a tab chosen through the model, not just a click on its own tabs.
    EXPECT_EQ(bar->tabs()->selection(), static_cast<int>(Tab::week));
}

// Starting a scan turns the arrow into the spinner: each scales from 0.6
// about the centre while it fades; stopping turns it back.
TEST_F(WindowTest, RescanArrowAndSpinnerTradePlaces) {
    Tools::rendering = false;
    MainView& v = view();
    WindowToolbar* bar = v.toolbar();
    IconButton* button = bar->rescanButton();
    Spinner* spinner = bar->rescanSpinner();
    EXPECT_EQ(button->labelOpacity(), 1);
    EXPECT_FALSE(spinner->isVisible());

    model().setScanProgress(ScanProgress{});
    // Early enough to catch both symbols halfway, which is what the strict bounds below require.
    advance(0.05);
    const Look mid = VisualEffect::of(spinner)->look("busy");
    EXPECT_TRUE(spinner->isVisible());
    EXPECT_GT(mid.opacity, 0);
    EXPECT_LT(mid.opacity, 1);
    EXPECT_GT(mid.scale, 0.6);
    EXPECT_LT(mid.scale, 1);
    // The two share one progress. When the spinner's opacity is 0.25, the arrow is at 1 - 0.25 =
    // 0.75 opacity and 1 - 0.4 * 0.25 = 0.9 scale; at the end it has shrunk to 0.6.
    EXPECT_NEAR(button->labelOpacity(), 1 - mid.opacity, 1e-9);
    EXPECT_NEAR(button->labelScale(), 1 - 0.4 * mid.opacity, 1e-9);

    // Waits for the length of the curve itself plus a margin, so the test still holds when the
    // motion is given another duration.
    advance(Curve::of(Motion::snappy()).seconds() + 0.5);
    EXPECT_TRUE(VisualEffect::of(spinner)->look("busy").identity());
    EXPECT_EQ(button->labelOpacity(), 0);

    model().setScanProgress(std::nullopt);
    advance(Curve::of(Motion::snappy()).seconds() + 0.5);
    EXPECT_FALSE(spinner->isVisible());
    EXPECT_EQ(button->labelOpacity(), 1);
    EXPECT_EQ(button->labelScale(), 1);
}

// A dialog leaves the way it came: the dim fades while the card sinks and
// shrinks.
TEST_F(WindowTest, TheCardSinksAsTheDialogLeaves) {
    Tools::rendering = false;
    MainView& v = view();
    model().setConfirming(true);
    advance(Curve::of(Motion::snappy()).seconds() + 0.5);
    // QPointer turns null when its object is destroyed. That allows the card to be checked as
    // still alive in mid-leave and the layer as gone at the end, where a plain pointer would
    // dangle.
    QPointer<ModalLayer> layer = v.layer(MainView::Layer::confirm);
    ASSERT_NE(layer, nullptr);
    QPointer<ModalCard> card = layer->card();
    model().setConfirming(false);
    advance(0.05);
    ASSERT_FALSE(card.isNull());
    const Look leaving = VisualEffect::of(card)->look("presence");
    // y grows downwards, so a positive offset means that the card is below its resting place.
    EXPECT_GT(leaving.offset.y(), 0);
    EXPECT_LT(leaving.scale, 1);
    EXPECT_LT(leaving.opacity, 1);
    advance(Curve::of(Motion::snappy()).seconds() + 0.5);
    flushDeletes();
    EXPECT_TRUE(layer.isNull());
}

TEST_F(WindowTest, MinimumSizeIncludesTheToolbar) {
    MainView& v = view();
    // The whole window, toolbar strip included. The card and footer tests above use the same 1000
    // by 700 as their smallest size.
    EXPECT_EQ(v.minimumSize(), QSize(1000, 700));
}

TEST_F(WindowTest, ASnapshotIsFullSizeAndNotBlank) {
    ASSERT_TRUE(scene->apply("restart"));
    const QImage image = scene->draw();
    // The default size of 1060 by 760 points at two pixels per point.
    EXPECT_EQ(image.size(), QSize(2120, 1520));
    const QRgb corner = image.pixel(0, 0);
    bool varied = false;
    // Samples a coarse grid and stops at the first pixel unlike the corner. The uneven steps of 37
    // and 41 keep the samples from lining up with a regular layout.
    for (int y = 0; y < image.height() && !varied; y += 37)
        for (int x = 0; x < image.width() && !varied; x += 41) varied = image.pixel(x, y) != corner;
    EXPECT_TRUE(varied);
}

}  // namespace
}  // namespace kestrova
