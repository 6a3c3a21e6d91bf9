/*
 * Draws named symbols in a given colour and weight, either as paths built in code or as SVG
 * resources tinted to the colour. paint() centres a square in the box and picks the route by name:
 * the figures made here are stroked or filled directly, a known resource goes through
 * symbolImage(), and anything else becomes the placeholder. Tinted images and name lookups are
 * kept in function statics without a lock, so drawing has to stay on one thread.
 */
#include "ui/design/Glyphs.h"

#include "ui/design/Colors.h"
#include "ui/design/Shape.h"

#include <QCache>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>

// The resource is compiled into the static ui library; make sure its
// registration is linked in and run before the first glyph is drawn.
static void initGlyphResource() { Q_INIT_RESOURCE(glyphs); }

namespace kestrova::Glyphs {

namespace {

const QString ghostName = QStringLiteral("custom.ghost");
const QString broomName = QStringLiteral("custom.broom");

void ensureResource() {
    static const bool done = [] {
        initGlyphResource();
        return true;
    }();
    (void)done;
}

QString resourcePath(const QString& name) {
    return QStringLiteral(":/glyphs/") + name + QStringLiteral(".svg");
}

// Maps a point of the 24-unit grid hanging from rect's top-left corner.
struct Grid {
    QPointF origin;
    double u;
    // The unit comes from the shorter side, so a figure keeps its proportions but is not centred
    // in an oblong rect. In a 48 × 48 rect u is 2, and (12, 4) lands 24 right of and 8 below the
    // corner.
    explicit Grid(const QRectF& r) : origin(r.topLeft()), u(std::min(r.width(), r.height()) / 24) {}
    QPointF operator()(double a, double b) const { return origin + QPointF(a * u, b * u); }
};

QPen roundPen(const QColor& c, double width) {
    QPen pen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    return pen;
}

void strokePath(QPainter& p, const QPainterPath& path, const QColor& c, double width) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(roundPen(c, width));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.restore();
}

void fillPath(QPainter& p, const QPainterPath& path, const QColor& c) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPath(path);
    p.restore();
}

// Extra outline (in points per point of size) that stands in for heavier
// weights of the symbol font.
double weightGrow(Weight w) {
    switch (w) {
        case Weight::regular: return 0.0;
        case Weight::medium: return 0.006;
        case Weight::semibold: return 0.014;
        case Weight::bold: return 0.022;
        case Weight::heavy: return 0.03;
    }
    return 0;
}

// Stroke width as a share of the box's width, for the figures whose pen follows the weight: medium
// in a 20-point box gives 1.7.
double weightPen(Weight w) {
    switch (w) {
        case Weight::regular: return 0.075;
        case Weight::medium: return 0.085;
        case Weight::semibold: return 0.095;
        case Weight::bold: return 0.105;
        case Weight::heavy: return 0.12;
    }
    return 0.085;
}

// Renders the SVG once per name, side, colour, weight and pixel ratio, and keeps up to 400
// results. Whatever changes the pixels must be part of the key, or a stale image is returned. The
// result is a QImage copy sharing its data, so it outlives its cache entry.
QImage symbolImage(const QString& name, double side, const QColor& color, Weight weight, double dpr) {
    static QCache<QString, QImage> cache(400);
    QString key = QStringLiteral("%1|%2|%3|%4|%5")
                      .arg(name)
                      .arg(side)
                      .arg(color.rgba(), 0, 16)
                      .arg(int(weight))
                      .arg(dpr);
    if (QImage* hit = cache.object(key)) return *hit;

    QSvgRenderer svg(resourcePath(name));
    int px = std::max(1, int(std::ceil(side * dpr)));
    QImage mask(px, px, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    // In device pixels, not points: bold at side 20 and ratio 2 gives 0.022 × 20 × 2 = 0.88.
    double grow = weightGrow(weight) * side * dpr;
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        // The icons fill their 16-unit box edge to edge; leave room for the
        // extra outline of heavier weights.
        QRectF target(grow, grow, px - 2 * grow, px - 2 * grow);
        svg.render(&p, target);
    }
    QImage out(px, px, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    {
        QPainter p(&out);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Below a fifth of a pixel the extra outline would hardly show, so the twelve stamps are
        // skipped: at side 18.4 and ratio 1, medium grows 0.11 and is drawn once, bold grows 0.40
        // and is stamped.
        if (grow >= 0.2) {
            // Thicken by stamping the mask around a small circle.
            const int steps = 12;
            for (int i = 0; i < steps; ++i) {
                double a = 2 * 3.14159265358979323846 * i / steps;
                p.drawImage(QPointF(grow * std::cos(a), grow * std::sin(a)), mask);
            }
        }
        p.drawImage(0, 0, mask);
        // SourceIn keeps the alpha gathered so far and replaces the colour. Tinting after the
        // stamping keeps a translucent colour even, where stamps already tinted would add up as
        // they overlap.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(out.rect(), color);
    }
    // Set only now, because the painter above worked in raw pixels.
    out.setDevicePixelRatio(dpr);
    cache.insert(key, new QImage(out));
    return out;
}

double deviceRatio(const QPainter& p) {
    // The root of the determinant is the scale whatever the rotation. Rounding up to half steps,
    // 1.3 to 1.5 for example, avoids enlarging a smaller image and keeps a gradual zoom from
    // filling the cache with a new size each frame.
    const double scale = std::sqrt(std::abs(p.deviceTransform().determinant()));
    return std::clamp(std::ceil(std::max(scale, 1.0) * 2) / 2, 1.0, 8.0);
}

void paintBubbles(QPainter& p, const QRectF& box, const QColor& c, Weight w) {
    Grid g(box);
    // The floor keeps small glyphs legible: medium at 10 points would be 0.85 wide and is drawn at
    // 1.1.
    double lw = std::max(weightPen(w) * box.width(), 1.1);
    QPainterPath bubbles;
    bubbles.addEllipse(g(8.5, 15.5), 6 * g.u, 6 * g.u);
    bubbles.addEllipse(g(18.5, 19.5), 2.8 * g.u, 2.8 * g.u);
    strokePath(p, bubbles, c, lw);
    fillPath(p, sparkle(QRectF(g(12.5, 1.5), g(22.5, 11.5))), c);
    fillPath(p, sparkle(QRectF(g(4, 1.5), g(9.5, 7))), c);
}

void paintDashedApp(QPainter& p, const QRectF& box, const QColor& c, Weight w) {
    Grid g(box);
    double lw = std::max(weightPen(w) * box.width(), 1.1);
    QPen pen(c, lw, Qt::CustomDashLine, Qt::RoundCap, Qt::RoundJoin);
    // Lengths count in pen widths, and the round caps add half a width to both ends of a dash, so
    // 1.6 on and 2.2 off look like 2.6 on and 1.2 off.
    pen.setDashPattern({1.6, 2.2});
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(Shape::rounded(QRectF(g(3.5, 3.5), g(20.5, 20.5)), 4.5 * g.u));
    p.restore();
}

}  // namespace

// Each name here needs its own branch in paint(): has() accepts the list without looking for a
// resource, so a name lacking a branch would go on to the SVG route instead of the placeholder.
QStringList drawnNames() {
    return {ghostName, broomName, QStringLiteral("sparkle"), QStringLiteral("bubbles.and.sparkles"),
            QStringLiteral("app.dashed")};
}

QStringList names() {
    ensureResource();
    QStringList out = drawnNames();
    for (const QString& f : QDir(QStringLiteral(":/glyphs")).entryList(QDir::Files, QDir::Name))
        if (f.endsWith(QStringLiteral(".svg"))) out << f.chopped(4);
    out.sort();
    // An SVG may share its name with a drawn figure; sorting has no part in this, it only orders
    // the result.
    out.removeDuplicates();
    return out;
}

bool has(const QString& name) {
    // Asked on every paint of a row; the resources never change.
    static QHash<QString, bool> known;
    // Misses are kept as well as hits, so an unknown name costs one resource lookup.
    if (const auto hit = known.constFind(name); hit != known.cend()) return *hit;
    bool found = drawnNames().contains(name);
    if (!found) {
        ensureResource();
        found = QFile::exists(resourcePath(name));
    }
    known.insert(name, found);
    return found;
}

QPainterPath ghost(const QRectF& rect) {
    Grid g(rect);
    QPainterPath path;
    path.moveTo(g(6, 20.5));
    path.lineTo(g(6, 10));
    // Two quarter circles of radius 6 around (12, 10) form the head; the control points lie 0.55 ×
    // 6 = 3.31 units along the tangents, hence 10 - 3.31 = 6.69.
    path.cubicTo(g(6, 6.69), g(8.69, 4), g(12, 4));
    path.cubicTo(g(15.31, 4), g(18, 6.69), g(18, 10));
    path.lineTo(g(18, 20.5));
    path.lineTo(g(16, 19));
    path.lineTo(g(14, 20.5));
    path.lineTo(g(12, 19));
    path.lineTo(g(10, 20.5));
    path.lineTo(g(8, 19));
    path.closeSubpath();
    // The eyes are bare line segments with no area, so they appear only when the path is stroked.
    path.moveTo(g(9.5, 10.5));
    path.lineTo(g(9.5, 11.5));
    path.moveTo(g(14.5, 10.5));
    path.lineTo(g(14.5, 11.5));
    return path;
}

QPainterPath broom(const QRectF& rect) {
    Grid g(rect);
    QPainterPath path;
    path.moveTo(g(15.5, 3.5));
    path.lineTo(g(12.5, 11));
    // A new subpath, so that closing it joins the head's corners and leaves the handle open.
    path.moveTo(g(8, 11));
    path.lineTo(g(17, 11));
    path.lineTo(g(18.5, 20.5));
    path.lineTo(g(6.5, 20.5));
    path.closeSubpath();
    path.moveTo(g(10.5, 14.5));
    path.lineTo(g(10, 20.5));
    path.moveTo(g(14.5, 14.5));
    path.lineTo(g(15, 20.5));
    return path;
}

QPainterPath sparkle(const QRectF& rect) {
    // The particle star: four points joined by inward-bending curves.
    double s = std::min(rect.width(), rect.height()) / 24;
    QPointF o = rect.topLeft();
    auto at = [&](double x, double y) { return o + QPointF(x * s, y * s); };
    QPainterPath path;
    path.moveTo(at(12, 24));
    // The control points sit 2.88 units from the centre on both axes; moving them closer to 12
    // makes the points thinner, moving them away fattens the star.
    path.quadTo(at(14.88, 14.88), at(24, 12));
    path.quadTo(at(14.88, 9.12), at(12, 0));
    path.quadTo(at(9.12, 9.12), at(0, 12));
    path.quadTo(at(9.12, 14.88), at(12, 24));
    path.closeSubpath();
    return path;
}

// Takes no weight, so the ghost and broom look the same at every weight. The 1.3 floor applies
// below about 15 points, or 14.4 for the broom.
double lineWidth(const QString& name, double size) {
    if (name == broomName) return std::max(0.09 * size, 1.3);
    return std::max(0.085 * size, 1.3);
}

void paintPlaceholder(QPainter& p, const QRectF& box) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QColor red = Colors::q(Palette::red);
    QPen pen(red, std::max(1.0, box.width() * 0.07), Qt::DashLine);
    p.setPen(pen);
    p.setBrush(Colors::withAlpha(red, 0.15));
    QRectF r = box.adjusted(box.width() * 0.1, box.width() * 0.1, -box.width() * 0.1, -box.width() * 0.1);
    p.drawRoundedRect(r, r.width() * 0.2, r.width() * 0.2);
    QFont f = Fonts::font(box.width() * 0.55, Weight::bold, Design::sans, p.device());
    p.setFont(f);
    p.setPen(red);
    p.drawText(r, Qt::AlignCenter, QStringLiteral("?"));
    p.restore();
}

void paint(QPainter& p, const QRectF& box, const QString& name, const QColor& color, Weight weight) {
    double size = std::min(box.width(), box.height());
    // A box that is not square gets the glyph in its middle, sized by the shorter side.
    QRectF square(box.center() - QPointF(size / 2, size / 2), QSizeF(size, size));
    if (name == ghostName) return strokePath(p, ghost(square), color, lineWidth(name, size));
    if (name == broomName) return strokePath(p, broom(square), color, lineWidth(name, size));
    if (name == QLatin1String("sparkle")) {
        double side = size * 0.82;
        return fillPath(p, sparkle(QRectF(square.center() - QPointF(side / 2, side / 2), QSizeF(side, side))),
                        color);
    }
    if (name == QLatin1String("bubbles.and.sparkles")) return paintBubbles(p, square, color, weight);
    if (name == QLatin1String("app.dashed")) return paintDashedApp(p, square, color, weight);
    // For a name not drawn here, has() also registers the resources on its first lookup, which
    // symbolImage() relies on.
    if (!has(name)) return paintPlaceholder(p, square);
    // A symbol set at 0.82 × size points stands a little taller than that;
    // the icons leave a small margin in their box, hence 0.92.
    double side = size * 0.92;
    QImage img = symbolImage(name, side, color, weight, deviceRatio(p));
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The image's pixel size was rounded up, so an explicit target keeps the exact size: 18.4
    // points at ratio 2 is 37 pixels, drawn into 36.8.
    p.drawImage(QRectF(square.center() - QPointF(side / 2, side / 2), QSizeF(side, side)), img);
    p.restore();
}

}  // namespace kestrova::Glyphs
