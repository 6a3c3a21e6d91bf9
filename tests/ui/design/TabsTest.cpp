#include "core/Palette.h"
#include "tests/ui/design/DesignTestApp.h"
#include "tests/ui/design/PaintWatch.h"
#include "ui/design/Colors.h"
#include "ui/design/Tabs.h"

#include <QImage>
#include <QMouseEvent>

#include <cmath>
#include <functional>

namespace kestrova {
namespace {

class TabsTest : public test::DesignTest {};

void click(QWidget& w, QPointF at) {
    QMouseEvent press(QEvent::MouseButtonPress, at, w.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w.mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &press);
    QCoreApplication::sendEvent(&w, &release);
}

TEST_F(TabsTest, BarSizeAndMissingWidths) {
    SegmentedTabs bar;
    EXPECT_EQ(bar.sizeHint(), QSize(446, 32));
    QMap<int, double> widths = SegmentedTabs::defaultWidths();
    widths.remove(4);
    widths[0] = 100;
    SegmentedTabs other(0, {}, widths);
    EXPECT_DOUBLE_EQ(other.widthOf(4), 70);
    EXPECT_EQ(other.sizeHint(), QSize(446 + 36, 32));
    EXPECT_EQ(other.segmentRect(1), QRectF(103, 3, 76, 26));
}

TEST_F(TabsTest, ClickAsksToSelectEvenTheSelectedTab) {
    SegmentedTabs bar(2);
    std::vector<int> asked;
    QObject::connect(&bar, &SegmentedTabs::select, [&](int t) { asked.push_back(t); });
    click(bar, bar.segmentRect(2).center());
    click(bar, bar.segmentRect(5).topLeft() + QPointF(2, 2));  // the empty corner of a segment counts
    EXPECT_EQ(asked, (std::vector<int>{2, 5}));
    EXPECT_EQ(bar.selection(), 2);  // the bar never selects on its own
}

TEST_F(TabsTest, PillSlidesWhoeverChangesTheSelection) {
    SegmentedTabs bar(0);
    EXPECT_EQ(bar.pillRect(), bar.segmentRect(0));
    bar.setSelection(4);
    advance(0.05);
    QRectF mid = bar.pillRect();
    EXPECT_GT(mid.left(), bar.segmentRect(0).left());
    EXPECT_LT(mid.left(), bar.segmentRect(4).left());
    advance(2);
    EXPECT_EQ(bar.pillRect(), bar.segmentRect(4));
    EXPECT_EQ(bar.titleColor(4), QColor(Qt::white));
    EXPECT_EQ(bar.titleColor(0), Colors::q(Palette::text2));
}

// A second change in mid-slide carries on from where the pill is drawn,
// never from a segment it had not reached.
TEST_F(TabsTest, ASecondChangeMidSlideStartsFromTheDrawnPill) {
    SegmentedTabs bar(0);
    MiniTabs mini({{"a", "A", 60}, {"b", "B", 60}, {"c", "C", 60}}, "a");
    struct Case {
        const char* name;
        std::function<void(int)> select;
        std::function<QRectF()> pill;
        std::function<QRectF(int)> segment;
    };
    const std::vector<Case> cases{
        {"tab bar", [&](int i) { bar.setSelection(i); }, [&] { return bar.pillRect(); },
         [&](int i) { return bar.segmentRect(i); }},
        {"mini tabs", [&](int i) { mini.setSelection(QString(QChar('a' + i))); }, [&] { return *mini.pillRect(); },
         [&](int i) { return mini.segmentRect(i); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.select(2);
        advance(0.06);
        const QRectF drawn = c.pill();
        ASSERT_GT(drawn.left(), c.segment(0).left());
        ASSERT_LT(drawn.left(), c.segment(2).left());
        c.select(1);  // back towards where it came from
        EXPECT_EQ(c.pill(), drawn);
        advance(0.03);
        // On its way from the drawn place to segment 1, never from segment 2.
        const QRectF next = c.pill();
        const double target = c.segment(1).left();
        EXPECT_GT(next.left(), std::min(drawn.left(), target));
        EXPECT_LT(next.left(), std::max(drawn.left(), target));
        advance(2);
        EXPECT_EQ(c.pill(), c.segment(1));
    }
    // The titles carry on from their drawn colours too: the tab that was
    // half lit does not flash fully white or go dark at once.
    bar.setSelection(4);
    advance(0.06);
    const QColor half = bar.titleColor(4);
    ASSERT_NE(half, QColor(Qt::white));
    bar.setSelection(1);
    EXPECT_EQ(bar.titleColor(4), half);
    advance(2);
    EXPECT_EQ(bar.titleColor(4), Colors::q(Palette::text2));
    EXPECT_EQ(bar.titleColor(1), QColor(Qt::white));
}

TEST_F(TabsTest, HoverBrightensOtherTitlesButTheSelectedStaysWhite) {
    SegmentedTabs bar(1, {1});
    bar.setHoveredTab(1);
    advance(0.25);
    EXPECT_EQ(bar.titleColor(1), QColor(Qt::white));
    bar.setHoveredTab(3);
    advance(0.19);
    EXPECT_NE(bar.titleColor(3), Colors::hex(0xE4E6EA));  // 0.2 s, not yet
    advance(0.02);
    EXPECT_EQ(bar.titleColor(3), Colors::hex(0xE4E6EA));
    // The selected tab carries both the pill and the dot.
    EXPECT_EQ(bar.pillRect(), bar.segmentRect(1));
    EXPECT_TRUE(bar.dot().contains(1));
}

// The toolbar sets the dots again on every monitor sample.
TEST_F(TabsTest, TheSameDotsAgainRepaintNothing) {
    SegmentedTabs bar(0, {1});
    bar.show();
    test::PaintWatch watch(&bar);
    advance(1);
    watch.settle();
    bar.setDot({1});
    watch.flush();
    EXPECT_EQ(watch.paints, 0);
    bar.setDot({1, 4});
    watch.flush();
    EXPECT_GT(watch.paints, 0);
}

// A dot at rest is copied back from the bar's second paint on; each paint
// must match the first, drawn by the stroker, on a pixel or between two.
TEST_F(TabsTest, AKeptDotMatchesTheStrokedOne) {
    for (const double ratio : {1.0, 2.0, 1.5}) {
        SCOPED_TRACE(ratio);
        const auto paint = [&](SegmentedTabs& bar) {
            QImage img(bar.size() * ratio, QImage::Format_ARGB32_Premultiplied);
            img.setDevicePixelRatio(ratio);
            img.fill(QColor(20, 21, 24));
            bar.render(&img);
            return img;
        };
        // The bar's own fills and borders come from kept pixels already,
        // which land a level off here and there: only the dot is new.
        SegmentedTabs plain(0);
        plain.resize(plain.sizeHint());
        for (int time = 0; time < 3; ++time) (void)paint(plain);
        SegmentedTabs bar(0, {1, 4});
        bar.resize(bar.sizeHint());
        advance(2);
        const QImage fresh = paint(bar);
        for (int time = 2; time <= 3; ++time)
            EXPECT_EQ(test::maxDifference(paint(bar), fresh), 0) << "paint " << time;
    }
}

TEST_F(TabsTest, MiniTabsSelectOnClickAndShowNoPillWithoutAMatch) {
    MiniTabs mini({{"cpu", "Processor", 84}, {"memory", "Memory", 72}}, "cpu");
    EXPECT_EQ(mini.sizeHint(), QSize(84 + 72 + 4, 26));
    std::vector<QString> changes;
    QObject::connect(&mini, &MiniTabs::selectionChanged, [&](const QString& v) { changes.push_back(v); });
    click(mini, mini.segmentRect(1).center());
    EXPECT_EQ(mini.selection(), "memory");
    EXPECT_EQ(changes, (std::vector<QString>{"memory"}));
    advance(1);
    EXPECT_EQ(*mini.pillRect(), mini.segmentRect(1));

    MiniTabs none({{"cpu", "Processor", 84}, {"memory", "Memory", 72}}, "disk");
    EXPECT_FALSE(none.pillRect());
    EXPECT_EQ(none.titleColor(0), Colors::q(Palette::text2));
    EXPECT_EQ(none.titleColor(1), Colors::q(Palette::text2));
}

}  // namespace
}  // namespace kestrova
