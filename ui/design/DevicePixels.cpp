#include "ui/design/DevicePixels.h"

#include <QPaintEngine>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <bit>
#include <cmath>

namespace kestrova::DevicePixels {

double ratio(const QPainter& p) {
    const double scale = std::sqrt(std::abs(p.deviceTransform().determinant()));
    return std::clamp(std::ceil(std::max(scale, 1.0) * 2) / 2, 1.0, 4.0);
}

bool matches(const QPainter& p, double scale) {
    const QTransform device = p.deviceTransform();
    return device.type() <= QTransform::TxScale && device.m11() == scale && device.m22() == scale;
}

void copy(QPainter& p, const QImage& img, QPoint pixel, const QRect& source) {
    if (source.isEmpty()) return;
    p.save();
    // Draw in device pixels.
    p.setWorldTransform(p.deviceTransform().inverted() * p.worldTransform());
    p.drawImage(QRect(pixel + source.topLeft(), source.size()), img, source);
    p.restore();
}

void drawPart(QPainter& p, const QImage& img, const QPointF& origin, const QRect& source) {
    if (source.isEmpty()) return;
    const double dpr = img.devicePixelRatio();
    if (matches(p, dpr)) {
        const QPointF at = p.deviceTransform().map(origin);
        copy(p, img, QPoint(int(std::lround(at.x())), int(std::lround(at.y()))), source);
        return;
    }
    p.drawImage(QRectF(origin + QPointF(source.x() / dpr, source.y() / dpr),
                       QSizeF(source.width() / dpr, source.height() / dpr)),
                img, QRectF(source));
}

void drawAround(QPainter& p, const QImage& img, const QPointF& origin, const QRectF& hidden) {
    const double dpr = img.devicePixelRatio();
    const int w = img.width(), h = img.height();
    const int x0 = std::clamp(int(std::ceil(hidden.left() * dpr)), 0, w);
    const int x1 = std::clamp(int(std::floor(hidden.right() * dpr)), x0, w);
    const int y0 = std::clamp(int(std::ceil(hidden.top() * dpr)), 0, h);
    const int y1 = std::clamp(int(std::floor(hidden.bottom() * dpr)), y0, h);
    if (x1 <= x0 || y1 <= y0) {
        drawPart(p, img, origin, img.rect());
        return;
    }
    const auto piece = [&](int x, int y, int pw, int ph) { drawPart(p, img, origin, QRect(x, y, pw, ph)); };
    piece(0, 0, w, y0);              // above
    piece(0, y1, w, h - y1);         // below
    piece(0, y0, x0, y1 - y0);       // left
    piece(x1, y0, w - x1, y1 - y0);  // right
}

FrameImage::FrameImage(QSizeF size, double scale, double inset, const std::function<void(QPainter&)>& paint)
    : FrameImage(size, scale, inset, paint, QTransform::fromScale(scale, scale), {}) {}

FrameImage::FrameImage(QSizeF size, double scale, double inset, const std::function<void(QPainter&)>& paint,
                       const QTransform& place, QPointF phase) {
    const int w = int(std::ceil(phase.x() + size.width() * scale));
    const int h = int(std::ceil(phase.y() + size.height() * scale));
    const QRect whole(0, 0, w, h);
    // A corner between pixels moves the rim by up to one.
    const int band = int(std::ceil(inset * scale + (phase.isNull() ? 0 : 1)));
    std::array<QRect, 4> parts{whole, {}, {}, {}};
    if (2 * band < std::min(w, h)) {
        parts = {QRect(0, 0, w, band), QRect(0, h - band, w, band), QRect(0, band, band, h - 2 * band),
                 QRect(w - band, band, band, h - 2 * band)};
        middle_ = whole.adjusted(band, band, -band, -band);
    }
    for (int i = 0; i < 4; ++i) {
        const QRect part = parts[i];
        strips_[i].at = part.topLeft();
        if (part.isEmpty()) continue;
        // Painted with a margin: the rasteriser treats the rows at an
        // image's border apart, so a strip's own border rows would differ
        // from the painting's.
        const QRect painted = part.adjusted(-4, -4, 4, 4);
        QImage img(painted.size(), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter q(&img);
        q.translate(-painted.x(), -painted.y());
        q.setWorldTransform(place, true);
        paint(q);
        q.end();
        strips_[i].image = img.copy(part.translated(-painted.topLeft()));
    }
}

void FrameImage::draw(QPainter& p, QPoint pixel) const {
    for (const Strip& s : strips_)
        if (!s.image.isNull()) copy(p, s.image, pixel + s.at, s.image.rect());
}

void FrameImage::drawFilled(QPainter& p, QPoint pixel, const QColor& color) const {
    draw(p, pixel);
    if (middle_.isEmpty()) return;
    p.save();
    p.setWorldTransform(p.deviceTransform().inverted() * p.worldTransform());
    p.fillRect(middle_.translated(pixel), color);
    p.restore();
}

qsizetype FrameImage::bytes() const {
    qsizetype n = 0;
    for (const Strip& s : strips_) n += s.image.sizeInBytes();
    return n;
}

FrameCache::FrameCache(qsizetype maxBytes) : kept_(maxBytes), seen_(2048) {}

bool FrameCache::seenBefore(const QString& scaled) {
    if (seen_.contains(scaled)) return true;
    seen_.insert(scaled, new char(0));
    return false;
}

std::optional<FrameCache::Placed> FrameCache::keep(const QString& scaled, FrameImage* made, QPoint pixel) {
    const qsizetype cost = made->bytes();
    // One too big to keep is dropped at once: paint it as usual.
    if (cost > kept_.maxCost()) {
        delete made;
        return std::nullopt;
    }
    kept_.insert(scaled, made, cost);
    return Placed{made, pixel};
}

std::optional<FrameCache::Placed> FrameCache::find(const QPainter& p, QPointF corner, const QString& key, QSizeF size,
                                                   double inset, const std::function<void(QPainter&)>& paint) {
    const double scale = ratio(p);
    if (size.isEmpty() || !matches(p, scale) || p.compositionMode() != QPainter::CompositionMode_SourceOver)
        return std::nullopt;
    const QPointF at = p.deviceTransform().map(corner);
    const QPoint pixel(int(std::lround(at.x())), int(std::lround(at.y())));
    if (QPointF(pixel) != at) return std::nullopt;
    const QString scaled = key + QStringLiteral(" @%1").arg(scale);
    if (const FrameImage* hit = kept_.object(scaled)) return Placed{hit, pixel};
    if (!seenBefore(scaled)) return std::nullopt;
    return keep(scaled, new FrameImage(size, scale, inset, paint), pixel);
}

std::optional<FrameCache::Placed> FrameCache::findAt(const QPainter& p, const QRectF& rect, const QString& key,
                                                     double inset,
                                                     const std::function<void(QPainter&, const QRectF&)>& paint) {
    const QRectF local(QPointF(0, 0), rect.size());
    const auto atCorner = [&](QPainter& q) { paint(q, local); };
    if (const auto placed = find(p, rect.topLeft(), key, rect.size(), inset, atCorner)) return placed;
    const double scale = ratio(p);
    const QTransform device = p.deviceTransform();
    const QPointF at = device.map(rect.topLeft());
    // Copied through an opacity, a painting lands a level off here and
    // there from one painted in place.
    if (rect.isEmpty() || !matches(p, scale) || p.compositionMode() != QPainter::CompositionMode_SourceOver ||
        p.opacity() < 1 || at == QPointF(QPoint(int(std::lround(at.x())), int(std::lround(at.y())))))
        return std::nullopt;
    // Painted in its own place, a shape between pixels lands exactly as it
    // would there; moved there from its corner it can land a level off.
    const QPoint pixel(int(std::floor(at.x())), int(std::floor(at.y())));
    const auto exact = [](double v) { return QString::number(v, 'g', 17); };
    const QString scaled = key + QStringLiteral(" @%1 in %2,%3 at %4,%5")
                                     .arg(scale)
                                     .arg(exact(device.dx()), exact(device.dy()), exact(rect.x()), exact(rect.y()));
    if (const FrameImage* hit = kept_.object(scaled)) return Placed{hit, pixel};
    if (!seenBefore(scaled)) return std::nullopt;
    const QTransform place = device * QTransform::fromTranslate(-pixel.x(), -pixel.y());
    return keep(scaled,
                new FrameImage(rect.size(), scale, inset, [&](QPainter& q) { paint(q, rect); }, place,
                               at - QPointF(pixel)),
                pixel);
}

OpaqueCache::OpaqueCache(qsizetype maxBytes) : kept_(maxBytes), seen_(2048) {}

bool OpaqueCache::draw(QPainter& p, const QRectF& rect, const QString& key, const QColor& under,
                       const std::function<void(QPainter&)>& paint) {
    const double scale = ratio(p);
    if (rect.isEmpty() || under.alpha() != 255 || !matches(p, scale) || p.opacity() < 1 ||
        p.compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    const QPointF at = p.deviceTransform().map(rect.topLeft());
    const QPoint pixel(int(std::lround(at.x())), int(std::lround(at.y())));
    if (QPointF(pixel) != at) return false;
    const QString scaled = key + QStringLiteral(" %1x%2@%3").arg(rect.width()).arg(rect.height()).arg(scale);
    const QImage* hit = kept_.object(scaled);
    if (!hit) {
        if (!seen_.contains(scaled)) {
            seen_.insert(scaled, new char(0));
            return false;
        }
        const QSize size(int(std::ceil(rect.width() * scale)), int(std::ceil(rect.height() * scale)));
        if (qsizetype(size.width()) * size.height() * 4 > kept_.maxCost()) return false;
        QImage img(size, QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(scale);
        img.fill(under);
        {
            QPainter q(&img);
            q.setRenderHints(p.renderHints());
            q.translate(-rect.topLeft());
            paint(q);
        }
        // Everything painted over an opaque fill stays opaque: without the
        // alpha the copy is a plain one.
        auto* made = new QImage(img.convertToFormat(QImage::Format_RGB32));
        hit = made;
        kept_.insert(scaled, made, made->sizeInBytes());
    }
    copy(p, *hit, pixel, hit->rect());
    return true;
}

namespace {

// The picture a raster painter writes into, when it is one it can read.
const QImage* paintedImage(const QPainter& p) {
    QPaintEngine* engine = p.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster) return nullptr;
    const QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image) return nullptr;
    const auto* image = static_cast<const QImage*>(device);
    const auto format = image->format();
    return format == QImage::Format_ARGB32_Premultiplied || format == QImage::Format_RGB32 ? image : nullptr;
}

// The one opaque colour all of `area` holds, if it does.
std::optional<QRgb> plainGround(const QImage& image, const QRect& area) {
    const QRgb first = reinterpret_cast<const QRgb*>(image.constScanLine(area.top()))[area.left()];
    if (qAlpha(first) != 255) return std::nullopt;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y)) + area.left();
        QRgb differ = 0;  // a whole row at a time, which vectorises
        for (int x = 0; x < area.width(); ++x) differ |= line[x] ^ first;
        if (differ) return std::nullopt;
    }
    return first;
}

// The pixels of `image` that differ from `ground`.
QRect inkOf(const QImage& image, QRgb ground) {
    int top = image.height(), bottom = -1, left = image.width(), right = -1;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (line[x] == ground) continue;
            top = std::min(top, y);
            bottom = y;
            left = std::min(left, x);
            right = std::max(right, x);
        }
    }
    return bottom < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// A double's exact value, quickly written.
QString exact(double v) { return QString::number(std::bit_cast<quint64>(v), 36); }

}  // namespace

GroundCache::GroundCache(qsizetype maxBytes) : kept_(maxBytes), seen_(2048) {}

bool GroundCache::draw(QPainter& p, const QRectF& rect, const QString& key,
                       const std::function<void(QPainter&)>& paint) {
    const double scale = ratio(p);
    if (rect.isEmpty() || !matches(p, scale) || p.opacity() < 1 || p.hasClipping() ||
        p.compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    const QImage* target = paintedImage(p);
    if (!target) return false;
    const QTransform device = p.deviceTransform();
    const QRect whole = device.mapRect(rect).toAlignedRect();
    // Only what the painter may write: the system clip, when it is one
    // rectangle over the piece. Unclipped, a glyph across the picture's
    // edge is blended another way: such a piece is painted as usual.
    QRect area = whole & target->rect();
    if (const QRegion clip = p.paintEngine()->systemClip(); !clip.isEmpty()) {
        area &= clip.boundingRect();
        if (clip.intersected(area) != QRegion(area)) return false;
    } else if (area != whole) {
        return false;
    }
    if (area.isEmpty() || qsizetype(whole.width()) * whole.height() * 4 > kept_.maxCost()) return false;
    const auto ground = plainGround(*target, area);
    if (!ground) return false;
    const QString placed = key + QLatin1Char(' ') + exact(scale) + QLatin1Char(' ') + exact(device.dx()) +
                           QLatin1Char(' ') + exact(device.dy()) + QLatin1Char(' ') + exact(rect.x()) +
                           QLatin1Char(' ') + exact(rect.y()) + QLatin1Char(' ') + QString::number(*ground, 16) +
                           QLatin1Char(' ') + QString::number(int(target->format()));
    const Kept* hit = kept_.object(placed);
    if (!hit) {
        if (!seen_.contains(placed)) {
            seen_.insert(placed, new char(0));
            return false;
        }
        // Painted with a margin as wide as the piece is tall, so that no
        // glyph crosses the picture's edge (which blends it another way).
        const int margin = std::max(8, whole.height());
        const QRect painted = whole.adjusted(-margin, -margin, margin, margin);
        QImage made(painted.size(), target->format());
        made.fill(*ground);
        {
            QPainter q(&made);
            q.setRenderHints(p.renderHints());
            q.setWorldTransform(device * QTransform::fromTranslate(-painted.x(), -painted.y()));
            paint(q);
        }
        // Outside its ink the picture is the ground the target already
        // holds there: only the ink is copied. Ink past the piece's rectangle
        // (which the target was not checked for) is painted as usual.
        const QRect ink = inkOf(made, *ground).translated(painted.topLeft());
        auto* kept = new Kept{made.copy(whole.translated(-painted.topLeft())), ink.translated(-whole.topLeft()),
                              !whole.contains(ink) && !ink.isEmpty()};
        hit = kept;
        kept_.insert(placed, kept, kept->image.sizeInBytes());
    }
    if (hit->spills) return false;
    copy(p, hit->image, whole.topLeft(), hit->ink & area.translated(-whole.topLeft()));
    return true;
}

}  // namespace kestrova::DevicePixels
