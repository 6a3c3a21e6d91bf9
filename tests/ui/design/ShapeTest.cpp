/*
 * Checks the outlines Shape builds and the pixels that Shape and Shadow paint. The path tests
 * probe geometry alone, through bounds and points known to lie just inside or outside a curve. The
 * pixel tests start with designApp() and mostly draw one thing by two routes over the same
 * background, then compare the pictures. Kept pixels outlive a single draw within the process, so
 * the fill tests repeat each draw to reach the kept route as well as the first one.
 */
#include "tests/ui/design/DesignTestApp.h"
#include "ui/design/Shadow.h"
#include "ui/design/Shape.h"

#include <QPaintEngine>
#include <QPainter>

#include <cmath>

namespace kestrova {
namespace {

TEST(Shape, CornerRadiusIsClampedToHalfTheShorterSide) {
    struct Case {
        QRectF rect;
        double radius, drawn;
    };
    // Half the shorter side of the 100 by 40 rectangle is 20, so a radius of 20 passes unchanged
    // and 30 comes back as 20. The upright 40 by 100 case makes the width the limit. A negative
    // radius and an empty rectangle both give 0.
    const Case cases[] = {
        {{0, 0, 100, 40}, 10, 10}, {{0, 0, 100, 40}, 20, 20}, {{0, 0, 100, 40}, 30, 20},
        {{0, 0, 40, 100}, 25, 20}, {{0, 0, 100, 40}, -4, 0},  {{0, 0, 0, 0}, 8, 0},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(Shape::clampRadius(c.rect, c.radius), c.drawn);
}

TEST(Shape, RoundedRectangleKeepsItsBoundsAndCutsItsCorners) {
    QRectF r(10, 20, 100, 40);
    for (double radius : {0.0, 4.0, 10.0, 14.0, 20.0, 60.0}) {
        SCOPED_TRACE(radius);
        QPainterPath path = Shape::rounded(r, radius);
        QRectF b = path.boundingRect();
        EXPECT_NEAR(b.left(), r.left(), 1e-6);
        EXPECT_NEAR(b.top(), r.top(), 1e-6);
        EXPECT_NEAR(b.right(), r.right(), 1e-6);
        EXPECT_NEAR(b.bottom(), r.bottom(), 1e-6);
        EXPECT_TRUE(path.contains(r.center()));
        // Half a point in from the corner is cut off even at the smallest rounding: with radius 4
        // the probe is 4.95 from the circle's centre. Only radius 0 keeps it.
        EXPECT_EQ(path.contains(r.topLeft() + QPointF(0.5, 0.5)), radius == 0);
    }
    // A continuous corner starts bending 1.53 radii from the corner (a
    // circular one at 1 radius) and stays close to the circle in between.
    QPainterPath c = Shape::rounded(QRectF(0, 0, 200, 200), 20);
    // Starts far to the right so that the first point found replaces it. With no point at y = 0
    // the huge value would stay and fail the check, which expects about 30.57.
    double straightFrom = 1e9;  // leftmost point still on the top edge
    for (const auto& poly : c.toSubpathPolygons())
        for (QPointF pt : poly)
            if (std::abs(pt.y()) < 1e-9) straightFrom = std::min(straightFrom, pt.x());
    EXPECT_NEAR(straightFrom, 20 * 1.52866483, 1e-6);
    // A circle of radius 20 here has its centre at (20, 20): (5, 5) is 21.2 away from it and (7,
    // 7) is 18.4, so the two probes hold the curve to a narrow band on the diagonal.
    EXPECT_FALSE(c.contains(QPointF(5, 5)));
    EXPECT_TRUE(c.contains(QPointF(7, 7)));
    // Past half the shorter side the corners blend into circles: a square of
    // side 40 with radius 20 is a circle.
    QPainterPath round = Shape::rounded(QRectF(0, 0, 40, 40), 20);
    for (double a = 0; a < 6.28; a += 0.3) {
        EXPECT_TRUE(round.contains(QPointF(20 + 19.5 * std::cos(a), 20 + 19.5 * std::sin(a))));
        EXPECT_FALSE(round.contains(QPointF(20 + 20.5 * std::cos(a), 20 + 20.5 * std::sin(a))));
    }
}

TEST(Shape, OversizedRadiusGivesACapsule) {
    QRectF r(0, 0, 100, 40);
    QPainterPath capsule = Shape::capsule(r);
    QPainterPath huge = Shape::rounded(r, 999);
    // The paths are compared by what they contain, so they may be built from different elements.
    // (3, 8) is a close call, 20.8 from the end circle's centre at (20, 20).
    for (QPointF p : {QPointF(1, 20), QPointF(20, 1), QPointF(50, 0.5), QPointF(99, 20), QPointF(3, 8)})
        EXPECT_EQ(capsule.contains(p), huge.contains(p)) << p.x() << "," << p.y();
    EXPECT_TRUE(capsule.contains(QPointF(1, 20)));  // round ends reach the sides at mid-height
    EXPECT_FALSE(capsule.contains(QPointF(3, 5)));  // and cut the corners away
}

TEST(Shape, TrimmedCircleStartsAtTheTopAndRunsClockwise) {
    QRectF r(0, 0, 100, 100);
    QPainterPath quarter = Shape::trimmedCircle(r, 0, 0.25);
    EXPECT_NEAR(quarter.pointAtPercent(0).x(), 50, 1e-6);
    EXPECT_NEAR(quarter.pointAtPercent(0).y(), 0, 1e-6);
    EXPECT_NEAR(quarter.pointAtPercent(1).x(), 100, 1e-6);
    EXPECT_NEAR(quarter.pointAtPercent(1).y(), 50, 1e-6);
    EXPECT_TRUE(Shape::trimmedCircle(r, 0.5, 0.5).isEmpty());
}

// A fill or border drawn alike a second time is made from kept rim pixels
// (and a plain middle), and copied from them after: each must match the
// rasteriser's at any size and ratio, pixel for pixel but for the rounding
// of a translucent colour blended in two steps. A gradient always goes
// through the rasteriser.
TEST(Shape, KeptFillsAndBordersMatchTheRasterisedOnes) {
    test::designApp();
    struct Case {
        QSizeF size;
        double radius;
        double ratio;
        QPointF at;
        QBrush brush;
    };
    QLinearGradient ramp(0, 0, 0, 60);
    ramp.setColorAt(0, Qt::red);
    ramp.setColorAt(1, Qt::blue);
    const Case cases[] = {
        {{400, 220}, 14, 2, {10, 6}, QColor(30, 32, 38)},
        {{300.5, 80}, 22, 2, {2.5, 3}, QColor(255, 255, 255, 18)},
        {{120, 26}, 13, 2, {4, 4}, QColor(61, 63, 72)},
        {{90, 60}, 8, 1, {1, 2}, QColor(200, 80, 40, 128)},
        {{64, 64}, 10, 3, {1, 1}, QColor(10, 200, 120)},
        {{200, 60}, 12, 2, {5, 5}, QBrush(ramp)},
    };
    for (const Case& c : cases) {
        const QSize px(int((c.size.width() + 20) * c.ratio), int((c.size.height() + 20) * c.ratio));
        for (const double border : {0.0, 1.0, 1.5}) {
            // Each call draws once on a new picture, so translucent colours do not build up
            // between rounds. A border of 0 selects the pair of fill routes, any other the pair of
            // stroke routes.
            const auto draw = [&](bool kept) {
                QImage img(px, QImage::Format_ARGB32_Premultiplied);
                img.fill(QColor(12, 13, 15));
                QPainter p(&img);
                p.scale(c.ratio, c.ratio);
                const QRectF rect(c.at, c.size);
                if (border > 0 && kept)
                    Shape::strokeInside(p, rect, c.radius, border, c.brush);
                else if (border > 0)
                    Shape::strokeFresh(p, rect, c.radius, border, c.brush);
                else if (kept)
                    Shape::fill(p, rect, c.radius, c.brush);
                else
                    Shape::fillPath(p, rect, c.radius, c.brush);
                return img;
            };
            const QImage fresh = draw(false);
            // The gradient runs between two opaque colours, so its brush counts as opaque and gets
            // no tolerance either; only the colours with alpha 18 and 128 may be one level off.
            for (int time = 1; time <= 3; ++time)
                EXPECT_LE(test::maxDifference(draw(true), fresh), c.brush.isOpaque() ? 0 : 1)
                    << c.size.width() << "x" << c.size.height() << " border " << border << " time " << time;
        }
    }
}

// A repaint of a patch of a filled shape (a bar moving on a card) leaves
// every pixel as a repaint of the whole shape would, whether the patch lies
// in its plain middle or reaches its rim.
TEST(Shape, AFillRepaintedInAPatchMatchesTheWholeFill) {
    test::designApp();
    // The patches are placed by hand against the shape's edges in device pixels. At 2x an offset
    // of 10 puts the left edge at pixel 20, so a patch from 23 lies inside it and one from 19
    // crosses it. Changing an offset, the size or the radius moves the edges, and the patches must
    // move with them.
    struct Case {
        const char* name;
        double ratio;
        QPointF at;
        QColor color;
        QRect patch;  // device pixels
    } cases[] = {
        {"middle at 2x", 2, {10, 6}, QColor(30, 32, 38), QRect(300, 120, 210, 14)},
        {"translucent middle at 1x", 1, {2.5, 3}, QColor(255, 255, 255, 18), QRect(100, 30, 90, 8)},
        {"middle between pixels at 2x", 2, {4.25, 5.5}, QColor(200, 80, 40, 128), QRect(60, 60, 200, 20)},
        {"over a rounded corner", 2, {10, 6}, QColor(30, 32, 38), QRect(18, 10, 40, 30)},
        {"over the straight top edge", 1, {10, 6}, QColor(255, 255, 255, 18), QRect(100, 4, 60, 8)},
        {"by the left edge below the corner at 2x", 2, {10, 6}, QColor(30, 32, 38), QRect(23, 50, 40, 30)},
        {"on the left edge below the corner at 2x", 2, {10, 6}, QColor(30, 32, 38), QRect(19, 50, 40, 30)},
        {"by the bottom edge between pixels",
         2,
         {4.25, 5.5},
         QColor(200, 80, 40, 128),
         QRect(80, 242, 300, 6)},
        {"by the right edge, translucent at 1x",
         1,
         {2.5, 3},
         QColor(255, 255, 255, 18),
         QRect(390, 40, 10, 40)},
        {"inside the corner's square", 2, {10, 6}, QColor(30, 32, 38), QRect(22, 14, 12, 12)},
    };
    const QSizeF size(400, 120);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QSize px(int((size.width() + 20) * c.ratio), int((size.height() + 20) * c.ratio));
        const auto draw = [&](QImage& img, const QRegion& clip) {
            // The clip is set on the paint engine before the painter starts and counts device
            // pixels, so the scale below does not touch it. An empty region leaves the drawing
            // unclipped.
            img.paintEngine()->setSystemClip(clip);
            QPainter p(&img);
            p.scale(c.ratio, c.ratio);
            Shape::fill(p, QRectF(c.at, size), 14, c.color);
        };
        QImage whole(px, QImage::Format_ARGB32_Premultiplied);
        whole.fill(QColor(12, 13, 15));
        // Only the third picture becomes the reference, when the fill has been drawn often enough
        // to come from kept pixels. Each round needs its own picture, or a translucent fill would
        // build up over the last one.
        for (int time = 0; time < 3; ++time) {
            QImage once(px, QImage::Format_ARGB32_Premultiplied);
            once.fill(QColor(12, 13, 15));
            draw(once, {});
            if (time == 2) whole = once;
        }
        QImage patched(px, QImage::Format_ARGB32_Premultiplied);
        patched.fill(QColor(12, 13, 15));
        draw(patched, c.patch);
        // Compared exactly, even for the translucent colours.
        EXPECT_EQ(patched.copy(c.patch), whole.copy(c.patch));
        // Nothing outside the patch is touched.
        QImage bare(px, QImage::Format_ARGB32_Premultiplied);
        bare.fill(QColor(12, 13, 15));
        // Painting the background back over the patch undoes the draw, so any pixel that still
        // differs from the bare picture was changed outside the clip.
        QPainter wipe(&patched);
        wipe.setCompositionMode(QPainter::CompositionMode_Source);
        wipe.fillRect(c.patch, QColor(12, 13, 15));
        wipe.end();
        EXPECT_EQ(patched, bare);
    }
}

TEST(Shape, ShadowsAreCachedAndSoft) {
    test::designApp();
    QImage a = Shadow::image(QSizeF(60, 30), 10, 12, QColor(0, 0, 0, 120), 2);
    QImage b = Shadow::image(QSizeF(60, 30), 10, 12, QColor(0, 0, 0, 120), 2);
    // Equal cache keys mean that both images share the same pixel data, so the second call made no
    // new picture.
    EXPECT_EQ(a.cacheKey(), b.cacheKey());
    // The picture extends past the shape by the reach on each side, at two pixels a point. That
    // puts the shape's left edge at pixel m * 2, where the edge value is read.
    double m = Shadow::reach(12);
    EXPECT_EQ(a.size(), QSize(int((60 + 2 * m) * 2), int((30 + 2 * m) * 2)));
    int centre = qAlpha(a.pixel(a.width() / 2, a.height() / 2));
    int edge = qAlpha(a.pixel(int(m * 2), a.height() / 2));
    int outside = qAlpha(a.pixel(2, 2));
    EXPECT_NEAR(centre, 120, 6);
    EXPECT_LT(edge, centre);
    EXPECT_GT(edge, outside);
    EXPECT_EQ(outside, 0);
}

// Draws a shadow onto a grey 2x picture, the whole way or around an opaque
// shape, under a painter transform.
QImage shadowPicture(bool underOpaque, const QTransform& world) {
    QImage img(240, 200, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(2);
    img.fill(QColor(40, 40, 40));
    QPainter p(&img);
    p.setWorldTransform(world);
    const QRectF card(20.25, 15.5, 70, 50);
    const ShadowStyle style{QColor(0, 0, 0, 150), 12, {0, 8}, 10};
    if (underOpaque)
        Shadow::paintUnderOpaque(p, card, style);
    else
        Shadow::paint(p, card, style);
    return img;
}

TEST(Shape, AShadowUnderAnOpaqueShapeLeavesOutOnlyWhatTheShapeHides) {
    test::designApp();
    for (const QTransform& world : {QTransform(), QTransform::fromTranslate(3.5, 1), QTransform::fromScale(1.2, 1.2)}) {
        const QImage whole = shadowPicture(false, world);
        const QImage around = shadowPicture(true, world);
        // Inset by 17 on each side, the 70 by 50 card leaves a middle of 36 by 16 points. Shape
        // pixels outside that middle are not checked either way, so the shadow may run some
        // distance in under the rim.
        const QRectF hidden = world.mapRect(QRectF(20.25, 15.5, 70, 50).adjusted(17, 17, -17, -17));
        const QRectF shape = world.mapRect(QRectF(20.25, 15.5, 70, 50));
        int left = 0;
        for (int y = 0; y < whole.height(); ++y)
            for (int x = 0; x < whole.width(); ++x) {
                const QPointF at(x / 2.0, y / 2.0);
                if (!shape.contains(at)) {
                    // Stops at the first mismatch, as a wrong shadow could otherwise report
                    // thousands of pixels.
                    ASSERT_EQ(whole.pixel(x, y), around.pixel(x, y)) << x << "," << y;
                } else if (hidden.contains(at) && around.pixel(x, y) == qRgb(40, 40, 40)) {
                    ++left;
                }
            }
        EXPECT_GT(left, 0) << "the hidden middle is not drawn";
    }
}

}  // namespace
}  // namespace kestrova
