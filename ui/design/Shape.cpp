#include "ui/design/Shape.h"

#include "ui/design/DevicePixels.h"

#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

namespace kestrova::Shape {

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double extentFactor = 1.52866483;  // how far a continuous corner reaches, in radii

struct P {
    double a, b;  // distance from the corner along the incoming edge, then along the outgoing edge
};

// Start point and three cubic segments of a continuous corner, in radii.
constexpr std::array<P, 10> continuous{{{1.52866483, 0},
                                        {1.08849323, 0},
                                        {0.86840689, 0},
                                        {0.66993427, 0.06549600},
                                        {0.37129666, 0.18501561},
                                        {0.18501591, 0.37129651},
                                        {0.06549600, 0.66993427},
                                        {0, 0.86840701},
                                        {0, 1.08849299},
                                        {0, 1.52866483}}};

// The same three segments for a quarter circle (30 degrees each).
std::array<P, 10> circular() {
    std::array<P, 10> out{};
    auto point = [](double t) { return P{1 - std::sin(t), 1 - std::cos(t)}; };
    auto tangent = [](double t) { return P{-std::cos(t), std::sin(t)}; };
    const double seg = pi / 6;
    const double h = 4.0 / 3.0 * std::tan(seg / 4);
    out[0] = point(0);
    for (int i = 0; i < 3; ++i) {
        double t0 = i * seg, t1 = (i + 1) * seg;
        P p0 = point(t0), p1 = point(t1), d0 = tangent(t0), d1 = tangent(t1);
        out[1 + 3 * i] = {p0.a + h * d0.a, p0.b + h * d0.b};
        out[2 + 3 * i] = {p1.a - h * d1.a, p1.b - h * d1.b};
        out[3 + 3 * i] = p1;
    }
    return out;
}

}  // namespace

double clampRadius(const QRectF& rect, double radius) {
    double half = std::max(0.0, std::min(rect.width(), rect.height()) / 2);
    return std::clamp(radius, 0.0, half);
}

QPainterPath rounded(const QRectF& rect, double radius) {
    QPainterPath path;
    if (rect.isEmpty()) return path;
    double r = clampRadius(rect, radius);
    if (r <= 0) {
        path.addRect(rect);
        return path;
    }
    double half = std::min(rect.width(), rect.height()) / 2;
    // 1 = fully continuous; less when the corner's reach would pass the middle.
    double s = std::clamp((half / r - 1) / (extentFactor - 1), 0.0, 1.0);
    static const auto circle = circular();
    std::array<P, 10> k{};
    for (size_t i = 0; i < k.size(); ++i)
        k[i] = {circle[i].a + (continuous[i].a - circle[i].a) * s,
                circle[i].b + (continuous[i].b - circle[i].b) * s};

    struct Corner {
        QPointF v, in,
            out;  // vertex, unit vector back along the incoming edge, unit vector along the outgoing edge
    };
    const Corner corners[4] = {
        {rect.topRight(), {-1, 0}, {0, 1}},
        {rect.bottomRight(), {0, -1}, {-1, 0}},
        {rect.bottomLeft(), {1, 0}, {0, -1}},
        {rect.topLeft(), {0, 1}, {1, 0}},
    };
    auto at = [&](const Corner& c, const P& q) { return c.v + c.in * (q.a * r) + c.out * (q.b * r); };
    path.moveTo(at(corners[3], k[9]));
    for (const auto& c : corners) {
        path.lineTo(at(c, k[0]));
        for (int i = 0; i < 3; ++i)
            path.cubicTo(at(c, k[1 + 3 * i]), at(c, k[2 + 3 * i]), at(c, k[3 + 3 * i]));
    }
    path.closeSubpath();
    return path;
}

QPainterPath capsule(const QRectF& rect) { return rounded(rect, std::min(rect.width(), rect.height()) / 2); }

QPainterPath trimmedCircle(const QRectF& rect, double from, double to) {
    QPainterPath path;
    double a = std::clamp(from, 0.0, 1.0), b = std::clamp(to, 0.0, 1.0);
    if (b <= a) return path;
    path.arcMoveTo(rect, 90 - 360 * a);
    path.arcTo(rect, 90 - 360 * a, -360 * (b - a));
    return path;
}

void strokeFresh(QPainter& p, const QRectF& rect, double radius, double width, const QBrush& brush) {
    if (width <= 0 || rect.isEmpty()) return;
    double r = clampRadius(rect, radius);
    QRectF inner = rect.adjusted(width / 2, width / 2, -width / 2, -width / 2);
    QPen pen(brush, width);
    pen.setJoinStyle(Qt::MiterJoin);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(rounded(inner, std::max(0.0, r - width / 2)));
    p.restore();
}

void fillPath(QPainter& p, const QRectF& rect, double radius, const QBrush& brush) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(brush);
    p.drawPath(rounded(rect, radius));
    p.restore();
}

namespace {

// The kept pixels of the rim of a solid rounded shape (`width` 0: a fill),
// made by `paint` on a rectangle at the origin.
std::optional<DevicePixels::FrameCache::Placed> keptRim(DevicePixels::FrameCache& kept, const QPainter& p,
                                                        const QRectF& rect, double r, double width,
                                                        const QBrush& brush,
                                                        const std::function<void(QPainter&, const QRectF&)>& paint) {
    if (brush.style() != Qt::SolidPattern) return std::nullopt;
    return kept.findAt(p, rect,
                       QStringLiteral("%1x%2 r%3 w%4 %5")
                           .arg(rect.width())
                           .arg(rect.height())
                           .arg(r)
                           .arg(width)
                           .arg(brush.color().rgba(), 0, 16),
                       r + width + 2, paint);
}

}  // namespace

void strokeInside(QPainter& p, const QRectF& rect, double radius, double width, const QBrush& brush) {
    if (width <= 0 || rect.isEmpty()) return;
    // A border's pixels are kept per size, corner, width and colour and
    // copied while the painter only moves.
    static DevicePixels::FrameCache kept(8 << 20);
    const double r = clampRadius(rect, radius);
    const auto placed = keptRim(kept, p, rect, r, width, brush,
                                [&](QPainter& q, const QRectF& at) { strokeFresh(q, at, r, width, brush); });
    if (placed)
        placed->frame->draw(p, placed->pixel);
    else
        strokeFresh(p, rect, radius, width, brush);
}

namespace {

// A repaint that touches none of a shape's rim (a bar moving on a card, a
// figure rolling by its edge) is the middle's colour alone, as the kept
// rim's middle or the full shape would draw it. The rim is the rounded
// corners and the antialiased pixel along each straight edge.
bool fillMiddleOnly(QPainter& p, const QRectF& rect, double radius, const QBrush& brush) {
    QPaintEngine* engine = p.paintEngine();
    if (!engine || brush.style() != Qt::SolidPattern || p.opacity() < 1 || p.hasClipping() ||
        p.compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    const double scale = DevicePixels::ratio(p);
    if (!DevicePixels::matches(p, scale)) return false;
    const QRegion clip = engine->systemClip();
    if (clip.isEmpty()) return false;
    const double corner = std::ceil((radius + 2) * scale) + 1, edge = 2;
    const QRectF shape = p.deviceTransform().mapRect(rect);
    const QRect bound = clip.boundingRect();
    if (!shape.adjusted(edge, corner, -edge, -corner).contains(QRectF(bound)) &&
        !shape.adjusted(corner, edge, -corner, -edge).contains(QRectF(bound)))
        return false;
    DevicePixels::fillPixels(p, bound, brush.color());
    return true;
}

}  // namespace

void fill(QPainter& p, const QRectF& rect, double radius, const QBrush& brush) {
    // The rasteriser covers every pixel of a large shape; only its rim needs
    // it. The rim's pixels are kept per size, corner and colour and copied,
    // and the middle is filled as a plain rectangle.
    static DevicePixels::FrameCache kept(12 << 20);
    const double r = clampRadius(rect, radius);
    if (fillMiddleOnly(p, rect, r, brush)) return;
    const auto placed =
        keptRim(kept, p, rect, r, 0, brush, [&](QPainter& q, const QRectF& at) { fillPath(q, at, r, brush); });
    if (!placed) {
        fillPath(p, rect, radius, brush);
        return;
    }
    placed->frame->drawFilled(p, placed->pixel, brush.color());
}

}  // namespace kestrova::Shape
