/*
 * Checks the waiting and progress indicators in two ways. Plain tests call static functions that
 * turn sizes, times and fractions into geometry, so they need no widget. The fixture tests build
 * widgets, step time with advance and read back state or rendered pixels. Tools::rendering and the
 * reduce-motion setting are shared by the whole process, so a widget's lifetime relative to a
 * change of either matters here.
 */
#include "core/Palette.h"
#include "core/Rendering.h"
#include "tests/ui/design/DesignTestApp.h"
#include "ui/design/Colors.h"
#include "ui/design/Indicators.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <cmath>

namespace kestrova {
namespace {

using Colors::q;

class IndicatorTest : public test::DesignTest {};

TEST(SpinnerRule, LineWidthFollowsTheSizeUnlessGiven) {
    // The width is 0.17 of the size, but at least 1.4: 12 gives 2.04, while 6 would give 1.02 and
    // is raised. A given width is taken as it is, even 0.5, below that floor.
    EXPECT_NEAR(Spinner::lineWidthFor(12, std::nullopt), 2.04, 1e-12);
    EXPECT_DOUBLE_EQ(Spinner::lineWidthFor(6, std::nullopt), 1.4);
    EXPECT_DOUBLE_EQ(Spinner::lineWidthFor(12, 3.0), 3.0);
    EXPECT_DOUBLE_EQ(Spinner::lineWidthFor(6, 0.5), 0.5);
    EXPECT_DOUBLE_EQ(Spinner::turnSeconds(1), 0.85);
}

// Counts pixels that are clearly the spinner's colour or its faint track.
struct Picture {
    int solid = 0, faint = 0;
};
Picture look(QWidget& w) {
    // Four pixels per point make a 24-point spinner a 96 by 96 image, enough for stable counts. It
    // starts transparent, so alpha tells the strong arc from the weak track; values from 70 to 200
    // count as neither.
    QImage img(w.size() * 4, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(4);
    img.fill(Qt::transparent);
    w.render(&img);
    Picture p;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            int a = qAlpha(img.pixel(x, y));
            if (a > 200) ++p.solid;
            else if (a > 20 && a < 70) ++p.faint;
        }
    return p;
}

TEST_F(IndicatorTest, SpinnerTurnsAndIsAStillArcWithoutTrackWhileRendering) {
    {
        Spinner s(24);
        s.show();
        EXPECT_FALSE(s.still());
        double before = s.angle();
        advance(0.2);
        // One turn takes 0.85 s, so 0.2 s is about 84.7 degrees; the 6 degrees of slack allow for
        // how time is stepped.
        EXPECT_NEAR(s.angle() - before, 0.2 / 0.85 * 360, 6);
        EXPECT_GT(look(s).faint, 40);  // the track shows
        // A new colour keeps the turn going from where it is.
        double turned = s.angle();
        s.setColor(q(Palette::green));
        EXPECT_EQ(s.angle(), turned);
        EXPECT_EQ(s.color(), q(Palette::green));
    }
    Tools::rendering = true;
    Spinner s(24);
    s.show();
    EXPECT_TRUE(s.still());
    advance(0.3);
    EXPECT_EQ(s.angle(), 0);
    Picture p = look(s);
    EXPECT_GT(p.solid, 100);
    EXPECT_LT(p.faint, p.solid / 4);  // antialiased edges only, no track
    // The still arc runs clockwise from 3 o'clock over 72 %: the top-right
    // quarter (its last part) stays empty.
    QImage img(96, 96, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(4);
    img.fill(Qt::transparent);
    s.render(&img);
    // 72 % of a turn is about 259 degrees, so the arc ends just short of the top at 270. Both
    // points lie 44 to 46 pixels from the centre (48, 48), so the angle, not the distance, decides
    // which one is painted.
    EXPECT_EQ(qAlpha(img.pixel(70, 8)), 0);   // top right
    EXPECT_GT(qAlpha(img.pixel(48, 92)), 200);  // bottom, a quarter in
}

TEST_F(IndicatorTest, SpinnerTakesNoMouse) {
    Spinner s;
    EXPECT_TRUE(s.testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(IndicatorTest, CheckDrawsInOnceAfterItsDelay) {
    DrawnCheck c;
    EXPECT_EQ(c.drawn(), 0);
    c.show();
    advance(DrawnCheck::delay - 0.01);
    EXPECT_EQ(c.drawn(), 0);
    // This is 0.19 s past the delay, in the middle of the stroke; the next step reaches 0.49 s,
    // when it is complete. Showing the check again must not restart it.
    advance(0.2);
    EXPECT_GT(c.drawn(), 0.3);
    EXPECT_LT(c.drawn(), 1);
    advance(0.3);
    EXPECT_EQ(c.drawn(), 1);
    c.hide();
    c.show();
    EXPECT_EQ(c.drawn(), 1);
}

TEST(CheckShape, TrimsFromTheShortLeg) {
    QRectF r(0, 0, 100, 100);
    EXPECT_TRUE(DrawnCheck::trimmed(r, 0).isEmpty());
    QPainterPath whole = DrawnCheck::path(r);
    EXPECT_EQ(QPointF(whole.elementAt(0)), QPointF(20, 53));
    EXPECT_EQ(QPointF(whole.elementAt(2)), QPointF(80, 30));
    // The trim goes by length along both legs, not by point count, so half the amount is half the
    // path's length.
    QPainterPath half = DrawnCheck::trimmed(r, 0.5);
    EXPECT_NEAR(half.length(), whole.length() / 2, 1e-6);
    EXPECT_NEAR(DrawnCheck::trimmed(r, 1).length(), whole.length(), 1e-6);
}

TEST(SkeletonRule, RadiusAndBand) {
    EXPECT_DOUBLE_EQ(Skeleton::radiusFor(12, std::nullopt), 6);
    EXPECT_DOUBLE_EQ(Skeleton::radiusFor(6, 2.0), 2);
    // The band is 0.6 of the width but at least 60: a width of 50 would give 30 and gets 60, and
    // 200 gives 120.
    EXPECT_DOUBLE_EQ(Skeleton::bandWidth(50), 60);
    EXPECT_DOUBLE_EQ(Skeleton::bandWidth(200), 120);
    EXPECT_DOUBLE_EQ(Skeleton::bandCentre(200, 0, 1), -60);  // starts just outside the left edge
    // Just before the 1.5 s sweep ends, the centre is half a band past the right edge: 200 + 60 =
    // 260.
    EXPECT_NEAR(Skeleton::bandCentre(200, 1.5 - 1e-9, 1), 260, 1e-3);
    EXPECT_DOUBLE_EQ(Skeleton::sweepSeconds(2), 3);
}

TEST_F(IndicatorTest, SkeletonShimmersOnlyWhenShownWideAndAllowed) {
    {
        Skeleton s(140.0, 6);
        EXPECT_EQ(s.accessibleName(), "Measuring");
        EXPECT_FALSE(s.shimmers());  // no window yet
        s.show();
        EXPECT_TRUE(s.shimmers());
        EXPECT_EQ(s.size(), QSize(140, 6));
        EXPECT_DOUBLE_EQ(s.radius(), 3);
    }
    // Each round turns on one condition alone, and both are reset at its end, so the second round
    // cannot pass because of the first. EXPECT rather than ASSERT lets a failure still reach the
    // resets.
    for (int mode = 0; mode < 2; ++mode) {
        if (mode == 0) Env::setReduceMotion(true);
        if (mode == 1) Tools::rendering = true;
        Skeleton s(140.0);
        s.show();
        EXPECT_FALSE(s.shimmers()) << mode;
        EXPECT_EQ(s.accessibleName(), "Measuring");
        Env::setReduceMotion(false);
        Tools::rendering = false;
    }
}

TEST(ProgressRingRule, ClampsTheArc) {
    struct Case {
        // NAN and INFINITY both give the minimum of 0.02; a plain clamp would turn INFINITY into
        // 1.
        double fraction, shown;
    } cases[] = {{0, 0.02}, {0.01, 0.02}, {-0.5, 0.02}, {0.02, 0.02}, {0.5, 0.5}, {1.2, 1}, {NAN, 0.02}, {INFINITY, 0.02}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(ProgressRing::shownFraction(c.fraction), c.shown) << c.fraction;
}

TEST_F(IndicatorTest, ProgressRingWithoutAFractionIsTheSpinner) {
    ProgressRing ring(std::nullopt, 13, 2);
    ASSERT_TRUE(ring.spinner());
    EXPECT_NEAR(ring.spinner()->lineWidth(), Spinner::lineWidthFor(13, std::nullopt), 1e-12);  // not 2
    ring.setFraction(0.25);
    EXPECT_FALSE(ring.spinner());
    // Coming from no fraction, the arc stands at its value at once; from one fraction to another
    // it moves there over time.
    EXPECT_DOUBLE_EQ(ring.arc(), 0.25);
    ring.setFraction(0.75);
    advance(0.05);
    EXPECT_GT(ring.arc(), 0.25);
    EXPECT_LT(ring.arc(), 0.75);
    advance(2);
    EXPECT_DOUBLE_EQ(ring.arc(), 0.75);
    ring.setFraction(std::nullopt);
    EXPECT_TRUE(ring.spinner());
}

// A ring's whole circles are copied from kept pixels from its second paint
// on: each paint must match the first, drawn by the stroker, at any ratio
// and with the ring on a pixel or between two.
TEST_F(IndicatorTest, AKeptRingMatchesTheStrokedOne) {
    struct Case {
        const char* name;
        // Size, ratio and side decide where the edge falls: 16 in 20 leaves 2 points, 4 whole
        // pixels at 2x, while 18.5 in 24 leaves 2.75, between pixels at 1x.
        double size, lineWidth, ratio;
        int side;  // the widget's, points: the ring lies centred in it
        double fraction;
    } cases[] = {
        {"track and arc at 2x", 16, 2.2, 2, 20, 0.4},  {"full at 2x", 17, 2.2, 2, 20, 1},
        {"between pixels at 1x", 18.5, 3, 1, 24, 0.6}, {"full between pixels at 1x", 19.5, 3, 1, 24, 1},
        {"track at 3x", 21.5, 2.5, 3, 24, 0.02},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgressRing ring(c.fraction, c.size, c.lineWidth);
        ring.setFixedSize(c.side, c.side);
        advance(2);
        const auto paint = [&] {
            QImage img(QSize(c.side, c.side) * c.ratio, QImage::Format_ARGB32_Premultiplied);
            img.setDevicePixelRatio(c.ratio);
            img.fill(QColor(20, 21, 24));
            ring.render(&img);
            return img;
        };
        // The same ring must be painted throughout: this first image is the reference, and the
        // loop counts from 2 because it was paint 1.
        const QImage fresh = paint();
        for (int time = 2; time <= 3; ++time)
            EXPECT_EQ(test::maxDifference(paint(), fresh), 0) << "paint " << time;
    }
}

}  // namespace
}  // namespace kestrova
