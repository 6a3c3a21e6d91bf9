/*
 * Drives the Clean screen's widgets against a real AppModel and checks what they show, where
 * things lie and what a click does. Tests put findings or scan progress into the model and then
 * read rows, rectangles, hit targets or pixels back from the widgets. Clicks travel the other way,
 * from the list into the model's selection, expanded tiers and toast. Animations run on one shared
 * Timeline that tests move by hand, and scans stay pending until the test completes or stops them.
 * A check of a final state therefore has to settle the animations first, and flush pending deletes
 * where a view goes away.
 */
#include "ui/design/RevealText.h"
#include "tests/ui/clean/CleanModel.h"
#include "tests/ui/design/DesignTestApp.h"
#include "ui/clean/CheckBox.h"
#include "ui/clean/CleanView.h"
#include "ui/clean/FindingRows.h"
#include "ui/clean/FindingsList.h"
#include "ui/clean/ScanViews.h"
#include "ui/design/Buttons.h"
#include "ui/design/Colors.h"
#include "ui/design/Entrance.h"
#include "ui/design/Icons.h"
#include "ui/design/Indicators.h"
#include "ui/design/Tooltip.h"
#include "ui/design/Typeset.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <tuple>

namespace kestrova {
namespace {

using test::finding;
using Kind = FindingsList::RowKind;

class CleanTest : public test::CleanModelTest {
protected:
    void SetUp() override { test::designApp(); }
    // Tools::rendering and pending deletes outlive a single test, so both are cleared here to keep
    // one test from affecting the next.
    void TearDown() override {
        Tools::rendering = false;
        test::flushDeletes();
    }
    // Moves the shared Timeline far enough for the animations in these tests to reach their end
    // values, without waiting in real time.
    static void settle() { Timeline::shared().advance(3); }

    std::vector<CleanItem> tier(Tier t, int n, std::int64_t size = 100 * MB, const std::string& prefix = "") {
        std::vector<CleanItem> out;
        for (int k = 0; k < n; ++k) {
            // Ids are the prefix, the tier's short name and a number, such as "safe0". Each size
            // is one byte smaller than the one before, so no two findings tie and an order by size
            // is fixed.
            auto i = finding(prefix + TierInfo::shortName(t).data() + std::to_string(k), t, size - k);
            // The path is built from the id, so a reveal can be traced back to its finding.
            // Nothing needs to exist there, since the test that reveals installs its own handler.
            i.reveal = {"/nowhere/" + i.id};
            out.push_back(i);
        }
        return out;
    }

    // A list the size of the window's body, laid out.
    std::unique_ptr<FindingsList> list(AppModel& m, int height = 600) {
        // The list follows the model it is given: later setItems and setExpanded calls show up in
        // rows() without building it again.
        auto l = std::make_unique<FindingsList>(m);
        l->resize(1000, height);
        l->show();
        // Delivers the pending show and resize events, so row rectangles are final before a test
        // measures them.
        QApplication::processEvents();
        return l;
    }

    static int rowOf(const FindingsList& l, Kind kind, Tier t, std::size_t index = 0) {
        for (int i = 0; i < int(l.rows().size()); ++i) {
            const auto& r = l.rows()[std::size_t(i)];
            // The index counts only when a finding is looked for, as the other kinds are matched
            // by kind and tier alone. The result is -1 when no row matches.
            if (r.kind == kind && r.tier == t && (kind != Kind::finding || r.index == index)) return i;
        }
        return -1;
    }
    // The middle of a finding row lies clear of its Finder button, so a click there acts on the
    // row itself.
    static QPointF middleOf(const FindingsList& l, int row) { return l.rowRect(row).center(); }
};

// Lists one tier's row kinds from top to bottom, so a test can compare a section's shape without
// looking at its findings.
std::vector<Kind> kinds(const FindingsList& l, Tier t) {
    std::vector<Kind> out;
    for (const auto& r : l.rows())
        if (r.tier == t) out.push_back(r.kind);
    return out;
}

// ---- sections in the list

TEST_F(CleanTest, SectionsInTierOrderWithTheirRows) {
    auto& m = make();
    // The tiers go in as yourCall, safe, rebuildable, so the expected header order cannot come
    // from the input order.
    auto items = tier(Tier::yourCall, 2);
    auto safe = tier(Tier::safe, 8);
    items.insert(items.end(), safe.begin(), safe.end());
    auto seven = tier(Tier::rebuildable, 7);
    items.insert(items.end(), seven.begin(), seven.end());
    m.setItems(items);
    auto l = list(m);
    std::vector<Tier> headers;
    for (const auto& r : l->rows())
        if (r.kind == Kind::header) headers.push_back(r.tier);
    EXPECT_EQ(headers, (std::vector<Tier>{Tier::safe, Tier::rebuildable, Tier::yourCall}));
    std::vector<Kind> eight{Kind::header};
    eight.insert(eight.end(), 6, Kind::finding);
    eight.push_back(Kind::more);
    EXPECT_EQ(kinds(*l, Tier::safe), eight);
    EXPECT_EQ(kinds(*l, Tier::rebuildable).size(), 8u) << "header and all seven";
    // Three headers of 44, fifteen findings of 56, one More row of 46 and 12 besides: 132 + 840 +
    // 46 + 12 = 1030.
    EXPECT_EQ(l->contentHeight(), 44 * 3 + 56 * (6 + 7 + 2) + 46 + 12);

    // More expands through the model; Show fewer folds back.
    l->click(middleOf(*l, rowOf(*l, Kind::more, Tier::safe)));
    EXPECT_EQ(m.expanded(), std::set<Tier>{Tier::safe});
    EXPECT_EQ(kinds(*l, Tier::safe).back(), Kind::showFewer);
    // The header, all eight findings and the Show fewer row make ten.
    EXPECT_EQ(kinds(*l, Tier::safe).size(), 10u);
    l->click(middleOf(*l, rowOf(*l, Kind::showFewer, Tier::safe)));
    EXPECT_TRUE(m.expanded().empty());

    // Expanded, then a rescan leaves seven: all rows, no Show fewer; past seven again it is back.
    m.setExpanded({Tier::safe});
    m.setItems(tier(Tier::safe, 7));
    EXPECT_EQ(kinds(*l, Tier::safe).size(), 8u);
    // The tier stays marked as expanded although seven findings leave nothing to fold. That is why
    // nine findings open unfolded below, with no new click.
    EXPECT_EQ(m.expanded(), std::set<Tier>{Tier::safe});
    m.setItems(tier(Tier::safe, 9));
    EXPECT_EQ(kinds(*l, Tier::safe).back(), Kind::showFewer);
}

TEST_F(CleanTest, EmptyTiersSayMeasuringUntilAScanFinished) {
    auto& m = make();
    auto l = list(m);
    // A tier without findings keeps its header and gets one message row in place of findings.
    EXPECT_EQ(kinds(*l, Tier::safe), (std::vector<Kind>{Kind::header, Kind::message}));
    EXPECT_FALSE(m.lastScan());
    EXPECT_EQ(CleanText::emptyMessage(m.lastScan().has_value()), QString::fromUtf8("Measuring\u2026"));
    // The row kinds are the same before and after this scan. What changes is lastScan, which picks
    // the wording of the message.
    scanFinding({});
    EXPECT_TRUE(m.lastScan());
    EXPECT_EQ(kinds(*l, Tier::yourCall), (std::vector<Kind>{Kind::header, Kind::message}));
}

TEST_F(CleanTest, HeaderCountsLockedFindingsTotalLeavesThemOutLinkTicksUnlocked) {
    auto& m = make();
    auto items = tier(Tier::rebuildable, 3, 100 * MB);
    // The locked finding is the third, of 100 MB less 2 bytes. The other two are 100 MB and 100 MB
    // less 1 byte, which gives the 200 MB less 1 expected as the total.
    items[2].lockedReason = "in use";
    m.setItems(items);
    auto l = list(m);
    const int header = rowOf(*l, Kind::header, Tier::rebuildable);
    const QRectF rect = l->rowRect(header);
    // The link's place is computed from the header's look, so this look has to match what the list
    // draws for the same tier.
    TierHeader::Look look;
    look.tier = Tier::rebuildable;
    look.count = 3;
    look.hasUnlocked = true;
    EXPECT_EQ(m.total(Tier::rebuildable), 2 * 100 * MB - 1);
    const auto link = TierHeader::linkRect(rect, look);
    ASSERT_TRUE(link);
    EXPECT_EQ(l->hitAt(link->center()).target, FindingsList::Target::link);
    l->click(link->center());
    EXPECT_EQ(m.selected(), (std::set<std::string>{items[0].id, items[1].id}));
    // The locked finding is not selected, yet the tier counts as fully selected. Otherwise the
    // link could never turn to "Deselect all" while something is in use.
    EXPECT_TRUE(m.allSelected(Tier::rebuildable));
    EXPECT_EQ(TierHeader::linkText(m.allSelected(Tier::rebuildable)), "Deselect all");
    l->click(link->center());
    EXPECT_TRUE(m.selected().empty());

    // All locked: no link to click.
    items[0].lockedReason = items[1].lockedReason = "in use";
    m.setItems(items);
    // With nothing left to tick, linkRect returns no rectangle, and the total falls to 0 because
    // locked sizes are left out.
    look.hasUnlocked = false;
    EXPECT_FALSE(TierHeader::linkRect(rect, look));
    EXPECT_EQ(m.total(Tier::rebuildable), 0);
}

// ---- rows

TEST_F(CleanTest, TheHeaderCountRollsAsACountBadgeDoes) {
    auto& m = make();
    m.setLastScan(t0);
    m.setItems(tier(Tier::safe, 2));
    auto l = list(m);
    // 1.0 means that the roll is over and the digits are in place; a change of count starts it
    // again from 0.
    EXPECT_EQ(l->countRoll(Tier::safe), 1.0);
    // The rectangle is worked out for a count of 3 before the change, so both pictures cover the
    // badge as it will be after the roll. toAlignedRect rounds outwards to whole pixels, so no
    // edge is cut off.
    TierHeader::Look three;
    three.count = 3;
    const QRect badge = TierHeader::countRect(l->rowRect(rowOf(*l, Kind::header, Tier::safe)), three).toAlignedRect();
    auto picture = [&] { return l->viewport()->grab(badge).toImage(); };
    m.setItems(tier(Tier::safe, 3));
    EXPECT_EQ(l->countRoll(Tier::safe), 0.0);
    // Stops part of the way through the roll, where the progress must follow the countBadge curve
    // and lie strictly between 0 and 1.
    Timeline::shared().advance(0.08);
    const double part = l->countRoll(Tier::safe);
    EXPECT_NEAR(part, Curves::countBadge().at(0.08), 1e-6);
    EXPECT_GT(part, 0.0);
    EXPECT_LT(part, 1.0);
    // Has to be taken before settle(), which ends the roll.
    const QImage mid = picture();
    settle();
    EXPECT_EQ(l->countRoll(Tier::safe), 1.0);
    EXPECT_NE(mid, picture());  // mid-roll the digits are on their way, not in place
    // The same number of findings again, other sizes: nothing rolls.
    m.setItems(tier(Tier::safe, 3, 200 * MB));
    EXPECT_EQ(l->countRoll(Tier::safe), 1.0);
    // The roll is kept per tier, so a change among the safe findings leaves this one at rest.
    EXPECT_EQ(l->countRoll(Tier::rebuildable), 1.0);
}

TEST_F(CleanTest, RowClickTicksThroughTheModelFinderButtonRevealsOnly) {
    auto& m = make();
    m.setItems(tier(Tier::safe, 3));
    auto l = list(m);
    std::vector<std::vector<std::string>> revealed;
    // Records the paths in place of opening a file manager, so the test can compare exactly what
    // was asked for.
    l->setRevealer([&](const std::vector<std::string>& paths) { revealed.push_back(paths); });
    const int row = rowOf(*l, Kind::finding, Tier::safe, 1);
    // A copy, so the id, name and paths stay usable whatever the clicks make the list do with its
    // own items.
    const CleanItem item = *l->finding(l->rows()[std::size_t(row)]);

    l->click(middleOf(*l, row));
    EXPECT_EQ(m.selected(), std::set<std::string>{item.id});
    // The selection changes at once, but the tick box and the bar animate towards it and reach 1
    // only after the Timeline has moved.
    settle();
    EXPECT_DOUBLE_EQ(l->ticked(item.id), 1);
    EXPECT_DOUBLE_EQ(l->barTicked(item.id), 1);

    const QPointF finder = ItemRow::finderRect(l->rowRect(row)).center();
    EXPECT_EQ(l->hitAt(finder).target, FindingsList::Target::finder);
    EXPECT_EQ(l->tooltipAt(finder), RevealText::tip());
    EXPECT_EQ(ItemRow::finderLabel(item), RevealText::action(QString::fromStdString(item.name)));
    l->click(finder);
    EXPECT_EQ(revealed, std::vector<std::vector<std::string>>{item.reveal});
    EXPECT_EQ(m.selected(), std::set<std::string>{item.id}) << "the button does not tick";

    // A real press and release on the row unticks it.
    const QPoint at = middleOf(*l, row).toPoint();
    for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // The button state lists what is still held down after the event, so it holds the left
        // button on the press and nothing on the release. The events go to the viewport, which is
        // where a scroll area receives its mouse input.
        QMouseEvent e(type, QPointF(at), l->viewport()->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, {});
        QApplication::sendEvent(l->viewport(), &e);
    }
    EXPECT_TRUE(m.selected().empty());
}

TEST_F(CleanTest, LockedRowKeepsItsTickAndExplainsInAToast) {
    auto& m = make();
    auto items = tier(Tier::safe, 2);
    m.setItems(items);
    // The tick must come before the lock, to reach the state under test: a finding that is
    // selected and in use at the same time.
    m.setSelected({items[0].id});
    // A rescan finds it in use while it is still ticked.
    items[0].lockedReason = "cargo is building in it \u00B7 pid 4121";
    m.setItems(items);
    auto l = list(m);
    const int row = rowOf(*l, Kind::finding, Tier::safe, 1);  // locked ones sort last
    const CleanItem* locked = l->finding(l->rows()[std::size_t(row)]);
    ASSERT_TRUE(locked->isLocked());

    l->click(middleOf(*l, row));
    EXPECT_EQ(m.selected(), std::set<std::string>{items[0].id}) << "a click changes nothing";
    ASSERT_TRUE(m.toast());
    // The toast stops at the middle dot and leaves the pid out. The badge tooltip checked below
    // gives both parts.
    EXPECT_EQ(m.toast()->text, items[0].name + " is kept. cargo is building in it.");
    EXPECT_EQ(m.toast()->kind, Toast::Kind::lock);
    EXPECT_EQ(CleanText::accessibilityValue(m.selected().count(locked->id) > 0, locked->isLocked()), "kept");

    // The badge's tooltip holds both parts of the reason.
    ItemRow::Look look;
    look.item = locked;
    look.badge = CleanText::badge(*locked, std::nullopt);
    const auto badge = ItemRow::badgeRect(l->rowRect(row), look);
    ASSERT_TRUE(badge);
    EXPECT_EQ(l->tooltipAt(badge->center()),
              "Cargo is building in it. Pid 4121. Kestrova never touches a folder something is running in.");

    // Drawn with the lock, a dim bar and at 0.72: no tick comes through.
    QImage img(1000, 56, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::black);
    QPainter p(&img);
    // Full tick and bar values are forced in, so the picture shows that the lock overrides them
    // and not merely that they were 0.
    look.ticked = look.barTicked = 1;
    ItemRow::paint(p, QRectF(0, 0, 1000, 56), look);
    p.end();
    // The bar's track and fill lie in the size column's last points; amber would be bright red there.
    double reddest = 0;
    // Scans one column at x = 977 through the lower half of the row and keeps the strongest red.
    // The lower bound below proves that the bar was drawn, so the upper bound cannot pass on an
    // empty black strip.
    for (int y = 28; y < 50; ++y) reddest = std::max(reddest, double(img.pixelColor(1000 - 20 - 3, y).redF()));
    EXPECT_GT(reddest, 0.1) << "the bar is drawn";
    EXPECT_LT(reddest, 0.4) << "no tier colour on the bar of a locked row";
}

TEST_F(CleanTest, TickBoxFillsWithTheTintAndShowsTheLockInstead) {
    auto draw = [](double ticked, bool partial, bool locked) {
        QImage img(36, 36, QImage::Format_ARGB32_Premultiplied);
        // Starting from transparent, an alpha of 0 at a pixel proves that nothing was painted
        // there.
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        CheckBox::paint(p, QRectF(0, 0, 36, 36), ticked, partial, locked, QColor(255, 0, 0));
        return img;
    };
    // The point at x = 3 lies just inside the left edge of the box, clear of the tick mark, so it
    // shows the plain fill.
    EXPECT_EQ(draw(1, false, false).pixelColor(3, 18), QColor(255, 0, 0)) << "filled with the tint";
    EXPECT_EQ(draw(0, false, false).pixelColor(10, 18).alpha(), 0) << "empty inside";
    EXPECT_EQ(draw(0, true, false).pixelColor(3, 18), QColor(255, 0, 0)) << "partial fills too";
    EXPECT_EQ(draw(1, false, true).pixelColor(3, 18).alpha(), 0) << "locked: no box";
    CheckBox box(false, false, false, QColor(255, 0, 0));
    box.setOn(true);
    // setOn starts an animation, so the ticked value is read after the Timeline has moved past its
    // end.
    Timeline::shared().advance(2);
    EXPECT_DOUBLE_EQ(box.ticked(), 1);
}

// ---- the list paints what is in view and pins its header

TEST_F(CleanTest, PaintsVisibleRowsAndPinsTheSectionHeader) {
    auto& m = make();
    auto items = tier(Tier::safe, 40);
    auto more = tier(Tier::rebuildable, 5);
    items.insert(items.end(), more.begin(), more.end());
    m.setItems(items);
    m.setExpanded({Tier::safe});
    auto l = list(m, 400);
    QImage img(l->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    l->viewport()->render(&img);
    // In 400 points the 44-point header leaves 356, enough for six findings of 56 and part of a
    // seventh, so about eight rows are in view. The bound fails if the list paints rows that are
    // out of sight.
    EXPECT_LE(l->paintedRows(), 9) << "of " << l->rows().size();
    EXPECT_EQ(l->pinnedRow(), -1);

    // 44 + 560 + 7 = 611 scrolls past the header and ten findings, and 7 points into the eleventh.
    l->scrollTo(44 + 56 * 10 + 7);
    l->viewport()->render(&img);
    const int pinned = l->pinnedRow();
    ASSERT_EQ(pinned, rowOf(*l, Kind::header, Tier::safe));
    EXPECT_EQ(l->rowRect(pinned).top(), 0);
    // A finding lies under this point as well. The pinned header covers it and must take the hit.
    const auto hit = l->hitAt(QPointF(300, 20));
    EXPECT_TRUE(hit.pinned);
    EXPECT_EQ(hit.row, pinned);

    // The next header pushes it up as it arrives.
    const int next = rowOf(*l, Kind::header, Tier::rebuildable);
    // Puts the next header 20 points below the top. The pinned one is 44 high and has to end where
    // the next begins, so its top moves to 20 - 44 = -24. The point at y = 30 then belongs to the
    // next header.
    l->scrollTo(l->rows()[std::size_t(next)].y - 20);
    EXPECT_EQ(l->rowRect(l->pinnedRow()).top(), -24);
    EXPECT_EQ(l->hitAt(QPointF(300, 30)).row, next);
}

// What the window holds after the screen's entrance, read back from its
// backing store, is what a fresh render draws: the line above the list and
// the pinned header under it, with no row of pixels left from before.
TEST_F(CleanTest, TheWindowShowsTheLineAboveThePinnedHeaderAfterTheScreenEnters) {
    auto& m = make();
    m.setItems(tier(Tier::safe, 30));
    m.setExpanded({Tier::safe});
    QWidget window;
    window.setAutoFillBackground(true);
    QPalette pal = window.palette();
    pal.setColor(QPalette::Window, Colors::q(Palette::window));
    window.setPalette(pal);
    window.resize(1000, 700);
    window.show();
    // The window is the parent and deletes the view, so there is no delete here.
    auto* view = new CleanView(m, &window);
    view->setGeometry(window.rect());
    screenEntrance(view);
    view->show();
    // Frame by frame, as on a screen.
    for (int frame = 0; frame < 40; ++frame) {
        Timeline::shared().advance(0.05);
        // Lets the repaints of each step reach the window before the next step. Moving the
        // Timeline in one jump would skip the partial updates that could leave old pixels behind.
        QApplication::processEvents();
    }
    settle();
    QApplication::processEvents();
    FindingsList* l = view->list();
    l->scrollTo(44 + 56 * 5 + 7);
    ASSERT_GE(l->pinnedRow(), 0);
    window.repaint();
    // This reads what the window already holds on the screen, while grab() below draws the widgets
    // again. Comparing the two reveals pixels that were not repainted.
    const QImage shown = window.screen()->grabWindow(window.winId()).toImage();
    const QImage fresh = window.grab().toImage();
    const int top = l->mapTo(&window, QPoint()).y();
    EXPECT_EQ(QColor(fresh.pixel(500, top - 1)), Colors::q(Palette::line));
    // Covers three rows of pixels on either side of the list's top edge, near the left, in the
    // middle and near the right.
    for (int y = top - 3; y < top + 3; ++y)
        for (int x : {20, 500, 980}) EXPECT_EQ(shown.pixel(x, y), fresh.pixel(x, y)) << x << "," << y;
}

TEST_F(CleanTest, HoverWashesTheRowAndAsksForTheTierTip) {
    auto& m = make();
    m.setItems(tier(Tier::yourCall, 2));
    auto l = list(m);
    const int header = rowOf(*l, Kind::header, Tier::yourCall);
    TierHeader::Look look;
    look.tier = Tier::yourCall;
    look.count = 2;
    const QPointF info = TierHeader::infoRect(l->rowRect(header), look).center();
    EXPECT_EQ(l->hitAt(info).target, FindingsList::Target::info);
    EXPECT_EQ(l->tooltipAt(info),
              "Big things only you can judge. They go to the Trash, so you can still get them back.");
    l->hover(info);
    // The tip may still be waiting out its delay or may already be up, and both count as asked
    // for.
    EXPECT_TRUE(TipController::shared().waiting() || TipController::shared().showing());
    // No position means that the pointer has left the list, which must cancel a waiting tip.
    l->hover(std::nullopt);
    EXPECT_FALSE(TipController::shared().waiting());
}

// ---- scan views

TEST_F(CleanTest, FirstScanEverSpinsAndDrawsTheLineAtThreePercent) {
    auto& m = make();
    // The scan stays pending because nothing here tells the executor to finish, so the views can
    // be checked in the middle of it.
    m.scan();
    ASSERT_TRUE(m.isScanning());
    EXPECT_FALSE(m.scanFraction()) << "no folder count stored";
    UpdatingBar bar(m, *m.scanProgress());
    ScanningView view(m, *m.scanProgress());
    EXPECT_NE(bar.ring()->spinner(), nullptr);
    EXPECT_DOUBLE_EQ(bar.line(), 0.03);
    EXPECT_FALSE(view.arc()) << "the spinner turns instead of the arc";
    // The view itself is not shown in this test, so isVisible() would be false for its children in
    // any case. isHidden() tells whether the child itself was hidden.
    EXPECT_FALSE(view.spinner()->isHidden());
    EXPECT_FALSE(view.broom()->isHidden()) << "nothing found yet";
    EXPECT_TRUE(view.found()->parentWidget()->isHidden());
}

TEST_F(CleanTest, ASmallFractionDrawsTwoPercentOfArcAndThreeOfLine) {
    auto& m = make();
    // Stored before the scan starts, this folder count gives the model something to measure
    // progress against. Without one there is no fraction, as in the test before.
    defaults->set("scanFolders", std::int64_t(15'000));
    m.scan();
    ScanProgress p = *m.scanProgress();
    p.checked = 1'000;  // 1000 × 0.15 / 15000 = 1 %
    p.found = 0;
    m.setScanProgress(p);
    ASSERT_NEAR(*m.scanFraction(), 0.01, 1e-12);
    UpdatingBar bar(m, p);
    ScanningView view(m, p);
    // The same 1 % is raised to two different minimums, 0.02 for the arc and 0.03 for the line.
    EXPECT_DOUBLE_EQ(*view.arc(), 0.02);
    EXPECT_DOUBLE_EQ(bar.line(), 0.03);
    EXPECT_TRUE(view.spinner()->isHidden());
    EXPECT_EQ(bar.detail()->text(), "Looking through 1,000 folders");

    // Once something has been found, the amount takes the broom's place. The new progress goes
    // straight to the view, and the model keeps the old one.
    p.found = 3 * GB;
    view.setProgress(p);
    EXPECT_TRUE(view.broom()->isHidden());
    EXPECT_EQ(view.found()->text(), "3.0 GB");
}

TEST_F(CleanTest, TheArcGradientStartsAtTwelveAndRunsClockwise) {
    // A conical gradient runs counter-clockwise from its angle, so a point a quarter turn
    // clockwise from 12 o'clock has position 0.75. The arc therefore begins at the last stop,
    // amberBottom, and moves towards amberTop as it grows.
    const auto g = ScanningView::arcGradient(QPointF(64, 64));
    EXPECT_EQ(g.angle(), 90) << "Qt's angle 90 is 12 o'clock";
    // Qt runs counter-clockwise: just clockwise of 12 is the end of its stops.
    EXPECT_EQ(g.stops().front().second, Colors::q(Palette::amberTop));
    EXPECT_EQ(g.stops().back().second, Colors::q(Palette::amberBottom));
}

TEST_F(CleanTest, StopKeepsTheListAndItsTicks) {
    auto& m = make();
    scanFinding(tier(Tier::safe, 3));
    m.setSelected({"safe0"});
    CleanView view(m);
    view.resize(1000, 700);
    view.show();
    // This second scan is left pending, so Stop interrupts a running scan while the earlier list
    // is still in place.
    m.scan();
    ASSERT_TRUE(view.updatingBar());
    view.updatingBar()->stop()->click();
    EXPECT_FALSE(m.isScanning());
    // The bar animates out and is deleted later, so the pointer becomes null only after both
    // steps.
    settle();
    test::flushDeletes();
    EXPECT_FALSE(view.updatingBar());
    EXPECT_EQ(view.body(), CleanView::Body::list);
    EXPECT_EQ(m.items().size(), 3u);
    EXPECT_EQ(m.selected(), std::set<std::string>{"safe0"});
    EXPECT_EQ(view.updatingBar(), nullptr);
}

// ---- the tab's states

TEST_F(CleanTest, RegionsFollowTheModelState) {
    auto& m = make();
    CleanView view(m);
    view.resize(1000, 700);
    view.show();
    const auto state = [&] {
        // In order: the updating bar exists, the scanning view exists, the list is visible. The
        // last one needs the view to be shown, which is why show() comes first.
        return std::make_tuple(view.updatingBar() != nullptr, view.scanningView() != nullptr,
                               view.list()->isVisible());
    };
    // No scan yet: the three tier sections.
    EXPECT_EQ(state(), std::make_tuple(false, false, true));
    // First scan: the scanning view alone.
    m.scan();
    EXPECT_EQ(state(), std::make_tuple(false, true, false));
    // It finishes with findings: the list takes over.
    scanner.scripts.push_back({tier(Tier::safe, 2), 10});
    executor.finishAll();
    // The scanning view leaves with an animation and a deferred delete, so both must be over
    // before its pointer reads as null.
    settle();
    test::flushDeletes();
    EXPECT_EQ(state(), std::make_tuple(false, false, true));
    // A rescan over the list: the bar above it, the list stays.
    m.scan();
    EXPECT_EQ(state(), std::make_tuple(true, false, true));
    // A report and a rescan together: the banner's place stays first.
    CleanReport report;
    report.freed = GB;
    m.setReport(report);
    EXPECT_EQ(state(), std::make_tuple(true, false, true));
    // From the top: header, banner, updating bar, list. Equal positions are accepted for the first
    // pairs, since a place without height shares its y with the next. The bar has height, so the
    // list must lie strictly below it.
    EXPECT_LE(view.headerPlace()->y(), view.bannerPlace()->y());
    EXPECT_LE(view.bannerPlace()->y(), view.updatingBar()->parentWidget()->y());
    EXPECT_LT(view.updatingBar()->parentWidget()->y(), view.list()->parentWidget()->y());
    // Idle again.
    scanner.scripts.push_back({tier(Tier::safe, 2), 10});
    executor.finishAll();
    settle();
    test::flushDeletes();
    EXPECT_EQ(state(), std::make_tuple(false, false, true));
    // A scan that finds nothing leaves empty sections, never the scanning view.
    scanFinding({});
    EXPECT_EQ(state(), std::make_tuple(false, false, true));

    // The first argument says whether there is a list to keep and the second whether a scan is
    // running. The scanning view needs a running scan and no list, and the updating bar needs
    // both.
    EXPECT_EQ(CleanView::bodyFor(false, false), CleanView::Body::list);
    EXPECT_EQ(CleanView::bodyFor(false, true), CleanView::Body::scanning);
    EXPECT_EQ(CleanView::bodyFor(true, true), CleanView::Body::list);
    EXPECT_FALSE(CleanView::showsUpdatingBar(false, true));
    EXPECT_TRUE(CleanView::showsUpdatingBar(true, true));
}

}  // namespace
}  // namespace kestrova
