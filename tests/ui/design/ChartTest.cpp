#include "core/Palette.h"
#include "tests/ui/design/DesignTestApp.h"
#include "tests/ui/design/PaintWatch.h"
#include "ui/design/Charts.h"
#include "ui/design/Colors.h"
#include "ui/design/Curve.h"
#include "ui/design/Timeline.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <memory>
#include <utility>

namespace kestrova {
namespace {

class ChartTest : public test::DesignTest {};

RingSegment seg(const char* id, double value, bool hatched = false) { return {id, value, Qt::white, hatched}; }

TEST(RingArcs, GapsScalingAndTinySegments) {
    struct Expected {
        double from, to;
    };
    struct Case {
        const char* name;
        std::vector<RingSegment> segments;
        std::vector<Expected> arcs;
    } cases[] = {
        {"under one turn", {seg("a", 0.5), seg("b", 0.3)}, {{0, 0.494}, {0.5, 0.794}}},
        {"over one turn, scaled", {seg("a", 0.9), seg("b", 0.6)}, {{0, 0.594}, {0.6, 0.994}}},
        {"smaller than the gap", {seg("a", 0.004), seg("b", 0.2)}, {{0, 0}, {0.004, 0.198}}},
        {"empty", {}, {}},
    };
    for (const auto& c : cases) {
        auto arcs = Ring::arcs(c.segments, 0.006);
        ASSERT_EQ(arcs.size(), c.arcs.size()) << c.name;
        for (std::size_t i = 0; i < arcs.size(); ++i) {
            EXPECT_NEAR(arcs[i].from, c.arcs[i].from, 1e-12) << c.name << " " << i;
            EXPECT_NEAR(arcs[i].to, c.arcs[i].to, 1e-12) << c.name << " " << i;
            EXPECT_EQ(arcs[i].id, c.segments[i].id);
        }
    }
}

TEST(RingArcs, DashesAreInPointsAlongTheCircle) {
    // Qt measures dashes in pen widths: 1.6 and 2.4 points at width 18.
    auto d = Ring::dashPattern(18);
    ASSERT_EQ(d.size(), 2);
    EXPECT_NEAR(d[0] * 18, 1.6, 1e-12);
    EXPECT_NEAR(d[1] * 18, 2.4, 1e-12);
}

// A ring drawn alike again is copied from its kept pixels: the same as
// stroking it, hatched arcs and all, but for the rounding of the layers
// (track, arc, hatching) blended in two steps: a level or two on an edge.
TEST_F(ChartTest, AKeptRingMatchesAFreshOne) {
    const std::vector<RingArc> arcs{{"a", 0, 0.4, QColor(250, 190, 60), false},
                                    {"b", 0.41, 0.62, QColor(80, 160, 250), true},
                                    {"c", 0.63, 0.9, QColor(160, 120, 250), false}};
    for (const double ratio : {1.0, 2.0}) {
        const auto draw = [&](bool kept) {
            QImage img(int(200 * ratio), int(200 * ratio), QImage::Format_ARGB32_Premultiplied);
            img.fill(QColor(18, 19, 22));
            QPainter p(&img);
            p.scale(ratio, ratio);
            const QRectF rect(12, 9, 170, 170);
            if (kept)
                Ring::paint(p, rect, arcs, 18, QColor(60, 62, 70));
            else
                Ring::paintFresh(p, rect, arcs, 18, QColor(60, 62, 70));
            return img;
        };
        const QImage fresh = draw(false);
        for (int time = 1; time <= 3; ++time)
            EXPECT_LE(test::maxDifference(draw(true), fresh), 2) << "ratio " << ratio << " time " << time;
    }
}

TEST_F(ChartTest, RingDrawsInWhenFirstShownThenSpringsToChanges) {
    Ring ring({seg("a", 0.5), seg("b", 0.3)});
    ring.resize(120, 120);
    EXPECT_FALSE(ring.drawnIn());
    ring.show();
    ASSERT_TRUE(ring.drawnIn());
    EXPECT_NEAR(ring.shownArcs()[0].to, 0, 1e-9);  // grows from the top
    advance(0.3);
    double mid = ring.shownArcs()[0].to;
    EXPECT_GT(mid, 0.05);
    EXPECT_LT(mid, 0.494);
    // Past the end, whatever frame the timeline last drew: the arcs rest.
    advance(Curves::ringDrawIn().seconds() + 0.5);
    EXPECT_NEAR(ring.shownArcs()[1].to, 0.794, 1e-9);
    ring.setSegments({seg("a", 0.2), seg("b", 0.3)});
    EXPECT_NEAR(ring.shownArcs()[0].to, 0.494, 1e-9);  // starts from the old arcs
    advance(Curves::ringChange().seconds() + 0.5);
    EXPECT_NEAR(ring.shownArcs()[0].to, 0.194, 1e-9);
}

TEST(StackedBarRule, BlockWidthsGiveUpTheGap) {
    auto w = StackedBar::blockWidths({0.5, 0.3}, 300, 1);
    EXPECT_DOUBLE_EQ(w[0], 149);
    EXPECT_DOUBLE_EQ(w[1], 89);
    // A block whose share is less than the gap is 0 wide.
    EXPECT_DOUBLE_EQ(StackedBar::blockWidths({0.002}, 300, 1)[0], 0);
    EXPECT_DOUBLE_EQ(StackedBar::blockWidths({0.003}, 300, 1)[0], 0);
}

TEST(StackedBarRule, FreedWinsOverStriped) {
    EXPECT_EQ(StackedBar::look({"a", 0.1, Qt::red, true, true}), StackedBar::Look::freed);
    EXPECT_EQ(StackedBar::look({"a", 0.1, Qt::red, false, true}), StackedBar::Look::striped);
    EXPECT_EQ(StackedBar::look({"a", 0.1, Qt::red, false, false}), StackedBar::Look::fill);
}

TEST_F(ChartTest, StackedBarPaintsBlocksOneGapApartThenTrack) {
    QWidget host;
    auto* bar = new StackedBar({{"a", 0.5, Qt::red}, {"b", 0.3, Qt::blue}}, 8, 1, Qt::green, &host);
    bar->setGeometry(0, 0, 300, 8);
    host.resize(300, 8);
    host.show();
    QImage img(300, 8, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::black);
    bar->render(&img);
    EXPECT_EQ(img.pixelColor(148, 4), QColor(Qt::red));
    EXPECT_EQ(img.pixelColor(149, 4), QColor(Qt::green));  // the gap shows the track
    EXPECT_EQ(img.pixelColor(150, 4), QColor(Qt::blue));
    EXPECT_EQ(img.pixelColor(238, 4), QColor(Qt::blue));
    EXPECT_EQ(img.pixelColor(239, 4), QColor(Qt::green));
    bar->setSegments({{"a", 0.2, Qt::red}, {"b", 0.3, Qt::blue}});
    EXPECT_DOUBLE_EQ(bar->shownFractions()[0], 0.5);
    advance(Curves::stackedBar().seconds() + 0.5);  // past the end: at rest
    EXPECT_DOUBLE_EQ(bar->shownFractions()[0], 0.2);
}

TEST_F(ChartTest, StackedBarAnimatesOnlyAVisibleMove) {
    // On a 300-point bar at one device pixel a point: 0.001 is 0.3 points,
    // 0.002 is 0.6, under a pixel; 0.004 is 1.2.
    struct Case {
        double to;
        bool animates;
    } cases[] = {{0.5, false},   {0.501, false}, {0.4991, false}, {0.502, false},
                 {0.504, true}, {0.496, true},  {0.8, true}};
    for (const auto& c : cases) {
        QWidget host;
        auto* bar = new StackedBar({{"a", 0.5, Qt::red}}, 8, 1, Qt::green, &host);
        bar->setGeometry(0, 0, 300, 8);
        host.show();
        bar->setSegments({{"a", c.to, Qt::red}});
        EXPECT_DOUBLE_EQ(bar->shownFractions()[0], c.animates ? 0.5 : c.to) << c.to;
        advance(Curves::stackedBar().seconds() + 0.5);
        EXPECT_DOUBLE_EQ(bar->shownFractions()[0], c.to) << c.to;
    }
}

// Steps the timeline frame by frame, delivering the repaints after each.
int framesUntilRest(test::PaintWatch& watch, double seconds) {
    const int frames = int(seconds * 60) + 30;
    for (int i = 0; i < frames; ++i) {
        Timeline::shared().advance(1.0 / 60);
        watch.flush();
    }
    return frames;
}

TEST_F(ChartTest, StackedBarRepaintsOnlyBetweenTheEdgesThatMove) {
    QWidget host;
    host.resize(300, 8);
    auto* bar = new StackedBar({{"a", 0.2, Qt::red}, {"b", 0.3, Qt::blue}}, 8, 1, Qt::green, &host);
    bar->setGeometry(0, 0, 300, 8);
    host.show();
    test::PaintWatch watch(bar);
    watch.settle();

    // The same sample again: nothing moves, nothing is drawn.
    bar->setSegments({{"a", 0.2, Qt::red}, {"b", 0.3, Qt::blue}});
    watch.flush();
    EXPECT_EQ(watch.paints, 0);
    EXPECT_FALSE(Timeline::shared().framing());

    // a grows by 15 points, b moves along: edges 59, 60 and 149 move to 74,
    // 75 and 164; the start of the bar and its tail stay as drawn.
    std::vector<double> lastPainted;
    watch.onPaint = [&] { lastPainted = bar->shownFractions(); };
    bar->setSegments({{"a", 0.25, Qt::red}, {"b", 0.3, Qt::blue}});
    ASSERT_TRUE(bar->moving());
    // The spring is done once what is left of the 15 points is under a
    // pixel, long before it is within 0.1 % of them.
    int ticks = 0;
    while (bar->moving() && ticks < 120) {
        Timeline::shared().advance(1.0 / 60);
        watch.flush();
        ++ticks;
    }
    EXPECT_LT(ticks, 0.6 * 60 * Curves::stackedBar().seconds());
    // Its last frame lands no further from the one before than a step.
    const double left = std::abs(Curves::stackedBar().at((ticks - 1) / 60.0) - 1) * 15;
    EXPECT_LE(left, 1.25);
    EXPECT_GT(watch.paints, 10);
    // Frames that move no edge a pixel are skipped.
    EXPECT_LT(watch.paints, ticks - 5);
    const QRect painted = watch.area.boundingRect();
    EXPECT_GE(painted.left(), 55);
    EXPECT_LE(painted.right(), 168);
    // The last frame drawn is the bar at rest.
    ASSERT_EQ(lastPainted.size(), 2u);
    EXPECT_DOUBLE_EQ(lastPainted[0], 0.25);

    // A hair's move of the last edge lands at once and repaints a few
    // points about it.
    watch.reset();
    bar->setSegments({{"a", 0.25, Qt::red}, {"b", 0.3005, Qt::blue}});
    EXPECT_FALSE(bar->moving());
    watch.flush();
    EXPECT_LE(watch.area.boundingRect().width(), 8);
}

// At rest a bar is drawn again only once an edge is a device pixel from
// where it was last drawn: samples that move it less ask no repaint and no
// frames, until their moves add up to a pixel.
TEST_F(ChartTest, ABarRepaintsOnlyForAMoveOfADevicePixel) {
    QWidget host;
    host.resize(300, 8);
    auto* bar = new StackedBar({{"a", 0.5, Qt::red}, {"b", 0.2, Qt::blue}}, 8, 1, Qt::green, &host);
    bar->setGeometry(0, 0, 300, 8);
    host.show();
    ASSERT_EQ(bar->devicePixelRatioF(), 1);
    test::PaintWatch watch(bar);
    watch.settle();
    // On the 300-point bar, 0.001 moves the end of a and all of b by 0.3
    // points; a's end was drawn at 149.
    struct Case {
        const char* name;
        double a;
        bool repaints;
    } cases[] = {{"a third of a pixel", 0.501, false},
                 {"two thirds of a pixel from where it was drawn", 0.5022, false},
                 {"over a pixel from where it was drawn", 0.5036, true},
                 {"back within a pixel of that", 0.5026, false},
                 {"two pixels", 0.5093, true}};
    for (const auto& c : cases) {
        watch.reset();
        bar->setSegments({{"a", c.a, Qt::red}, {"b", 0.2, Qt::blue}});
        EXPECT_TRUE(c.repaints || !Timeline::shared().framing()) << c.name;
        framesUntilRest(watch, Curves::stackedBar().seconds());
        EXPECT_EQ(watch.paints > 0, c.repaints) << c.name;
        EXPECT_DOUBLE_EQ(bar->shownFractions()[0], c.a) << c.name;
    }
}

// Bars moving in one window at once share their frames: a frame one bar
// asks for also carries what the others moved since their last.
TEST_F(ChartTest, BarsMovingTogetherShareTheirFrames) {
    QWidget host;
    host.resize(300, 30);
    auto* slow = new StackedBar({{"a", 0.2, Qt::red}}, 8, 1, Qt::green, &host);
    auto* fast = new StackedBar({{"a", 0.2, Qt::red}}, 8, 1, Qt::green, &host);
    slow->setGeometry(0, 0, 300, 8);
    fast->setGeometry(0, 20, 300, 8);
    host.show();
    test::PaintWatch frames(&host), slowPaints(slow), fastPaints(fast);
    frames.settle();
    slowPaints.reset();
    fastPaints.reset();
    // 6 and 10 points: each alone would step on frames of its own.
    slow->setSegments({{"a", 0.2 + 6.0 / 300, Qt::red}});
    fast->setSegments({{"a", 0.2 + 10.0 / 300, Qt::red}});
    for (int i = 0; i < 120 && (slow->moving() || fast->moving()); ++i) {
        Timeline::shared().advance(1.0 / 60);
        frames.flush();
    }
    EXPECT_GE(slowPaints.paints, 4);
    EXPECT_LE(frames.paints, fastPaints.paints + 1);
    EXPECT_DOUBLE_EQ(slow->shownFractions()[0], 0.2 + 6.0 / 300);
    // A bar at rest or gone no longer joins.
    delete slow;
    fast->setSegments({{"a", 0.5, Qt::red}});
    for (int i = 0; i < 120 && fast->moving(); ++i) Timeline::shared().advance(1.0 / 60);
    EXPECT_FALSE(fast->moving());
}

// What counts is the distance from what the bar shows, not from its last
// target: a sample that takes a moving block back to where it stands, or
// to within half a point of it, ends the spring there and asks no frames.
TEST_F(ChartTest, ANewTargetWhereTheBarStandsStartsNoFrames) {
    struct Case {
        const char* name;
        double wait;   // seconds of the first spring before the new target
        double nudge;  // the new target's distance from the shown fraction
    } cases[] = {{"back at once", 0, 0}, {"a third point away at once", 0, 0.001},
                 {"midway, where it stands", 0.15, 0}, {"midway, a third point on", 0.15, -0.001}};
    for (const auto& c : cases) {
        QWidget host;
        host.resize(300, 8);
        auto* bar = new StackedBar({{"a", 0.5, Qt::red}}, 8, 1, Qt::green, &host);
        bar->setGeometry(0, 0, 300, 8);
        host.show();
        test::PaintWatch watch(bar);
        watch.settle();
        bar->setSegments({{"a", 0.6, Qt::red}});
        ASSERT_TRUE(bar->moving()) << c.name;
        if (c.wait > 0) advance(c.wait);
        const double shown = bar->shownFractions()[0];
        watch.flush();
        watch.reset();
        bar->setSegments({{"a", shown + c.nudge, Qt::red}});
        EXPECT_FALSE(bar->moving()) << c.name;
        EXPECT_FALSE(Timeline::shared().framing()) << c.name;
        EXPECT_DOUBLE_EQ(bar->shownFractions()[0], shown + c.nudge) << c.name;
        watch.flush();
        // At most the hair it moved, drawn exactly.
        EXPECT_LE(watch.area.boundingRect().width(), 8) << c.name;
    }
}

// A bar given the plain fill it sits on draws the same pixels, at rest and
// mid-change, and its frames repaint it alone.
TEST_F(ChartTest, ABarOnItsBackdropLooksTheSameAndSparesWhatIsBehind) {
    const QColor fill(0x1D, 0x1E, 0x23);
    auto makeHost = [&](bool backdrop) {
        auto* host = new QWidget;
        host->setAutoFillBackground(true);
        QPalette pal = host->palette();
        pal.setColor(QPalette::Window, fill);
        host->setPalette(pal);
        host->resize(300, 12);
        // Fractional edges: the rounded ends and block edges are antialiased.
        auto* bar = new StackedBar({{"a", 0.2113, Qt::red}, {"b", 0.3071, Qt::blue}}, 6, 1, Qt::green, host);
        bar->setGeometry(0, 3, 300, 6);
        if (backdrop) bar->setBackdrop(fill);
        host->show();
        return std::pair{std::unique_ptr<QWidget>(host), bar};
    };
    auto [seeThrough, plainBar] = makeHost(false);
    auto [opaque, backedBar] = makeHost(true);
    auto picture = [](QWidget& w) {
        QImage img(w.size(), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::black);
        w.render(&img);
        return img;
    };
    EXPECT_EQ(picture(*seeThrough), picture(*opaque));

    test::PaintWatch behind(opaque.get()), bar(backedBar);
    behind.settle();
    bar.reset();
    for (StackedBar* b : {plainBar, backedBar})
        b->setSegments({{"a", 0.2813, Qt::red}, {"b", 0.3071, Qt::blue}});
    for (int i = 0; i < 6; ++i) {
        Timeline::shared().advance(1.0 / 60);
        behind.flush();
    }
    EXPECT_GT(bar.paints, 3);
    EXPECT_EQ(behind.paints, 0);
    ASSERT_TRUE(backedBar->moving());
    EXPECT_EQ(picture(*seeThrough), picture(*opaque));
    for (int i = 0; i < 120 && backedBar->moving(); ++i) Timeline::shared().advance(1.0 / 60);
    EXPECT_EQ(picture(*seeThrough), picture(*opaque));

    // A see-through colour is no backdrop: the bar stays see-through.
    backedBar->setBackdrop(QColor(0, 0, 0, 128));
    EXPECT_FALSE(backedBar->testAttribute(Qt::WA_OpaquePaintEvent));
}

TEST_F(ChartTest, ChartsInAHiddenWindowTakeTheirPlaceWithoutFrames) {
    QWidget host;
    host.resize(300, 140);
    auto* bar = new StackedBar({{"a", 0.2, Qt::red}}, 8, 1, Qt::green, &host);
    bar->setGeometry(0, 0, 300, 8);
    auto* ring = new Ring({seg("a", 0.5)}, 18, 0.006, Qt::gray, &host);
    ring->setGeometry(0, 10, 120, 120);
    host.show();
    advance(Curves::ringDrawIn().seconds() + 0.5);
    bar->setSegments({{"a", 0.6, Qt::red}});
    ring->setSegments({seg("a", 0.2)});
    ASSERT_TRUE(bar->moving() && ring->moving());
    // Closing the window mid-change ends the change at the next sample.
    host.hide();
    bar->setSegments({{"a", 0.7, Qt::red}});
    ring->setSegments({seg("a", 0.3)});
    EXPECT_FALSE(bar->moving());
    EXPECT_FALSE(ring->moving());
    EXPECT_FALSE(Timeline::shared().framing());
    EXPECT_DOUBLE_EQ(bar->shownFractions()[0], 0.7);
    EXPECT_NEAR(ring->shownArcs()[0].to, 0.294, 1e-9);
}

TEST_F(ChartTest, RingStandsStillForAWobbleAndSkipsFramesThatShowNothing) {
    QWidget host;
    host.resize(120, 120);
    auto* ring = new Ring({seg("a", 0.5), seg("b", 0.3)}, 18, 0.006, Qt::gray, &host);
    ring->setGeometry(0, 0, 120, 120);
    host.show();
    test::PaintWatch watch(ring);
    framesUntilRest(watch, Curves::ringDrawIn().seconds());
    watch.reset();
    // 0.0005 of a turn on a 120-point ring is 0.19 points along it.
    ring->setSegments({seg("a", 0.5005), seg("b", 0.3)});
    watch.flush();
    EXPECT_FALSE(ring->moving());
    EXPECT_EQ(watch.paints, 0);
    ring->setSegments({seg("a", 0.4), seg("b", 0.3)});
    ASSERT_TRUE(ring->moving());
    const int frames = framesUntilRest(watch, Curves::ringChange().seconds());
    EXPECT_FALSE(ring->moving());
    EXPECT_GT(watch.paints, 10);
    EXPECT_LT(watch.paints, frames - 30);
}

TEST(StripesRule, FirstStripeLeftOfTheCanvasEveryStep) {
    auto xs = Stripes::starts(40, 8, 3, 3);
    ASSERT_GE(xs.size(), 2u);
    EXPECT_DOUBLE_EQ(xs[0], -8);
    EXPECT_DOUBLE_EQ(xs[1] - xs[0], 7.5);
    EXPECT_LT(xs.back(), 48);
    EXPECT_GE(xs.back() + 7.5, 48);
    EXPECT_DOUBLE_EQ(Stripes::step(2.2, 2.2), 5.9);
}

}  // namespace
}  // namespace kestrova
