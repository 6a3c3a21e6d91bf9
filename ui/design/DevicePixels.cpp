/*
 * Copies finished pixels in place of painting the same thing again. copy() and fillPixels() switch
 * the painter to device pixels, so no scaling takes part. FrameImage keeps the rim of a shape and
 * leaves its middle to a plain fill; FrameCache hands such images out, OpaqueCache keeps whole
 * pictures painted over an opaque colour, and ResultCache records what a drawing made of the
 * pixels under it. Each cache turns down painters it cannot copy to pixel for pixel, and the
 * drawing is then painted as usual.
 */
#include "ui/design/DevicePixels.h"

#include <QPaintEngine>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace kestrova::DevicePixels {

namespace {

// Whether `key` was asked for before; remembers it if not. The caches keep a
// picture from its second asking on, so one painted once costs no copy.
template <typename Key>
bool seenBefore(QCache<Key, char>& seen, const Key& key) {
    if (seen.contains(key)) return true;
    // Each key costs 1, so the cache's limit is a number of keys. A key pushed out by newer ones
    // counts as new when it comes again.
    seen.insert(key, new char(0));
    return false;
}

}  // namespace

double ratio(const QPainter& p) {
    const double scale = std::sqrt(std::abs(p.deviceTransform().determinant()));
    // Rounded up to the next half step: a scale of 1.25 gives 1.5. matches() then fails for that
    // painter, so the caches leave it alone.
    return std::clamp(std::ceil(std::max(scale, 1.0) * 2) / 2, 1.0, 4.0);
}

bool matches(const QPainter& p, double scale) {
    const QTransform device = p.deviceTransform();
    // Turned and sheared painters fail on the type, mirrored ones on the sign of m11 or m22, as
    // the scale asked for is positive.
    return device.type() <= QTransform::TxScale && device.m11() == scale && device.m22() == scale;
}

namespace {

constexpr int bandRows = 64;

// Draws in device pixels until restored.
void inDevicePixels(QPainter& p) {
    p.save();
    // The device transform is the world transform followed by whatever else the painter applies.
    // Putting its inverse in front cancels the whole chain, so one unit is one device pixel. This
    // needs a transform that can be inverted, and the caller has to restore the painter.
    p.setWorldTransform(p.deviceTransform().inverted() * p.worldTransform());
}

// `draw` for each band of up to bandRows of the rows of `area`.
template <typename Draw>
void inBands(const QRect& area, Draw draw) {
    // QRect::bottom() is the last row inside, hence the + 1 in the height: 150 rows from 0 come
    // out as bands of 64, 64 and 22, with no row drawn twice.
    for (int y = area.top(); y <= area.bottom(); y += bandRows)
        draw(QRect(area.left(), y, area.width(), std::min(bandRows, area.bottom() + 1 - y)));
}

}  // namespace

// `pixel` is where the image's own corner lands, not the corner of `source`: a source starting at
// x = 10 is drawn 10 pixels right of it.
void copy(QPainter& p, const QImage& img, QPoint pixel, const QRect& source) {
    if (source.isEmpty()) return;
    inDevicePixels(p);
    inBands(source,
            [&](const QRect& band) { p.drawImage(QRect(pixel + band.topLeft(), band.size()), img, band); });
    p.restore();
}

void fill(QPainter& p, const QRect& rect, const QColor& color) {
    const QTransform device = p.deviceTransform();
    const QRectF mapped = device.mapRect(QRectF(rect));
    const QRect whole = mapped.toRect();
    // Between pixels or turned, the fill is Qt's own to round.
    if (device.type() > QTransform::TxScale || QRectF(whole) != mapped || whole.height() <= bandRows) {
        p.fillRect(rect, color);
        return;
    }
    // A rectangle 40 points high at scale 2 maps to 80 whole rows and gets here, to be filled as
    // bands of 64 and 16; at scale 1 it has been filled in one go above.
    fillPixels(p, whole, color);
}

void fillPixels(QPainter& p, const QRect& pixels, const QColor& color) {
    if (pixels.isEmpty()) return;
    inDevicePixels(p);
    inBands(pixels, [&](const QRect& band) { p.fillRect(band, color); });
    p.restore();
}

// `origin` is the image's corner in the painter's units, `source` a part of the image in its own
// pixels. When the scales agree the part is copied pixel for pixel, with the corner rounded to the
// nearest pixel; otherwise Qt scales it into place.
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

// `hidden` is measured from the image's corner in points. Its edges are rounded inwards, so a
// pixel hidden in part is still drawn: 10.3 to 50.7 at a ratio of 2 leaves out pixels 21 to 100.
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
    // The pieces do not overlap, so a see-through pixel is not blended twice: the first two take
    // the full width, the sides just the rows between them.
    piece(0, 0, w, y0);              // above
    piece(0, y1, w, h - y1);         // below
    piece(0, y0, x0, y1 - y0);       // left
    piece(x1, y0, w - x1, y1 - y0);  // right
}

FrameImage::FrameImage(QSizeF size, double scale, double inset, const std::function<void(QPainter&)>& paint)
    : FrameImage(size, scale, inset, paint, QTransform::fromScale(scale, scale), {}) {}

// `place` maps what `paint` draws to the image's pixels, and `phase` is how far the shape's corner
// lies past the image's. `paint` runs once for each strip that is not empty, so it has to draw the
// same thing each time.
FrameImage::FrameImage(QSizeF size, double scale, double inset, const std::function<void(QPainter&)>& paint,
                       const QTransform& place, QPointF phase) {
    const int w = int(std::ceil(phase.x() + size.width() * scale));
    const int h = int(std::ceil(phase.y() + size.height() * scale));
    const QRect whole(0, 0, w, h);
    // A corner between pixels moves the rim by up to one.
    const int band = int(std::ceil(inset * scale + (phase.isNull() ? 0 : 1)));
    // A shape too small to have a middle is kept whole as the first strip; the other three stay
    // empty.
    std::array<QRect, 4> parts{whole, {}, {}, {}};
    if (2 * band < std::min(w, h)) {
        // At 200 by 100 pixels with a band of 10, the top and bottom strips are 200 by 10, the
        // sides 10 by 80, and the middle left out is 180 by 80.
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
        // The shift comes before `place` is combined in front of it, so it counts in pixels, not
        // in scaled points.
        q.translate(-painted.x(), -painted.y());
        q.setWorldTransform(place, true);
        paint(q);
        q.end();
        strips_[i].image = img.copy(part.translated(-painted.topLeft()));
    }
}

// Leaves the middle untouched when there is one; the caller has to fill it or use drawFilled().
void FrameImage::draw(QPainter& p, QPoint pixel) const {
    for (const Strip& s : strips_)
        if (!s.image.isNull()) copy(p, s.image, pixel + s.at, s.image.rect());
}

// Matches the full painting only if everything deeper than the inset is plainly `color`.
void FrameImage::drawFilled(QPainter& p, QPoint pixel, const QColor& color) const {
    draw(p, pixel);
    fillPixels(p, middle_.translated(pixel), color);
}

qsizetype FrameImage::bytes() const {
    qsizetype n = 0;
    for (const Strip& s : strips_) n += s.image.sizeInBytes();
    return n;
}

// kept_ is limited in bytes, seen_ in keys.
FrameCache::FrameCache(qsizetype maxBytes) : kept_(maxBytes), seen_(2048) {}

// Takes ownership of `made`. The pointer handed back belongs to the cache and lasts until a later
// insert pushes the image out, so it is for drawing at once, not for keeping.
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

// Without a result the caller paints for itself. That is so on the first asking; the second makes
// the image, and later ones find it.
std::optional<FrameCache::Placed> FrameCache::find(const QPainter& p, QPointF corner, const QString& key, QSizeF size,
                                                   double inset, const std::function<void(QPainter&)>& paint) {
    const double scale = ratio(p);
    if (size.isEmpty() || !matches(p, scale) || p.compositionMode() != QPainter::CompositionMode_SourceOver)
        return std::nullopt;
    const QPointF at = p.deviceTransform().map(corner);
    const QPoint pixel(int(std::lround(at.x())), int(std::lround(at.y())));
    // The corner has to fall on a whole pixel: at scale 1.5 an x of 4 lands on 6 and passes, an x
    // of 3 lands on 4.5 and does not.
    if (QPointF(pixel) != at) return std::nullopt;
    // Only the scale is added, so `key` has to tell apart whatever else changes the pixels, size
    // and inset included.
    const QString scaled = key + QStringLiteral(" @%1").arg(scale);
    if (const FrameImage* hit = kept_.object(scaled)) return Placed{hit, pixel};
    if (!seenBefore(seen_, scaled)) return std::nullopt;
    return keep(scaled, new FrameImage(size, scale, inset, paint), pixel);
}

// Tries the copy that can be used at any whole pixel first, painted with its corner at zero.
// Failing that, a shape between pixels gets an image tied to its exact position.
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
    // 17 significant digits tell any two different doubles apart, so positions that differ by a
    // hair do not share an image.
    const auto exact = [](double v) { return QString::number(v, 'g', 17); };
    const QString scaled = key + QStringLiteral(" @%1 in %2,%3 at %4,%5")
                                     .arg(scale)
                                     .arg(exact(device.dx()), exact(device.dy()), exact(rect.x()), exact(rect.y()));
    if (const FrameImage* hit = kept_.object(scaled)) return Placed{hit, pixel};
    if (!seenBefore(seen_, scaled)) return std::nullopt;
    // The painter's own transform, then a shift by whole pixels, which leaves the fractions of the
    // position as they were.
    const QTransform place = device * QTransform::fromTranslate(-pixel.x(), -pixel.y());
    return keep(scaled,
                new FrameImage(rect.size(), scale, inset, [&](QPainter& q) { paint(q, rect); }, place,
                               at - QPointF(pixel)),
                pixel);
}

OpaqueCache::OpaqueCache(qsizetype maxBytes) : kept_(maxBytes), seen_(2048) {}

// Returns false when nothing was drawn and the caller has to paint. The copy replaces what is
// there, so `under` has to be the colour already beneath the rectangle.
bool OpaqueCache::draw(QPainter& p, const QRectF& rect, const QString& key, const QColor& under,
                       const std::function<void(QPainter&)>& paint) {
    const double scale = ratio(p);
    if (rect.isEmpty() || under.alpha() != 255 || !matches(p, scale) || p.opacity() < 1 ||
        p.compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    const QPointF at = p.deviceTransform().map(rect.topLeft());
    const QPoint pixel(int(std::lround(at.x())), int(std::lround(at.y())));
    if (QPointF(pixel) != at) return false;
    // The size and scale are in the key, but `under` and the render hints are not: if they can
    // change, `key` has to say so.
    const QString scaled = key + QStringLiteral(" %1x%2@%3").arg(rect.width()).arg(rect.height()).arg(scale);
    const QImage* hit = kept_.object(scaled);
    if (!hit) {
        if (!seenBefore(seen_, scaled)) return false;
        const QSize size(int(std::ceil(rect.width() * scale)), int(std::ceil(rect.height() * scale)));
        // Four bytes a pixel, tested before painting. A picture over the limit would be deleted by
        // the insert below while `hit` still pointed at it.
        if (qsizetype(size.width()) * size.height() * 4 > kept_.maxCost()) return false;
        QImage img(size, QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(scale);
        img.fill(under);
        {
            // The inner block ends this painter before the image is converted.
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

ResultCache::ResultCache(qsizetype maxBytes) : kept_(maxBytes), seen_(4096) {}

namespace {

// The painter's image when a copy of device pixels there is exact, with
// `area` cut to a rectangular system clip (the pixels outside it are never
// touched), and inside the image and any other system clip.
QImage* plainImage(QPainter& p, QRect& area) {
    QPaintEngine* engine = p.paintEngine();
    // Rows are written straight to memory, which would ignore a clip set on the painter or a
    // blending mode.
    if (!engine || engine->type() != QPaintEngine::Raster || p.hasClipping() ||
        p.compositionMode() != QPainter::CompositionMode_SourceOver)
        return nullptr;
    QPaintDevice* device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image) return nullptr;
    auto* img = static_cast<QImage*>(device);
    const QRegion clip = engine->systemClip();
    // This changes the caller's area, so the key and the kept pixels cover just the part that can
    // be drawn.
    if (clip.rectCount() == 1) area &= clip.boundingRect();
    else if (!clip.isEmpty() && !QRegion(area).subtracted(clip).isEmpty()) return nullptr;
    // The copies count four bytes a pixel. Writing to an image that shares its data would first
    // split it off into a new buffer, away from the one being painted on.
    if (area.isEmpty() || img->depth() != 32 || !img->isDetached() || !img->rect().contains(area)) return nullptr;
    return img;
}

// Packs the rows without the padding a scan line may have, so row y starts at y × width × 4.
QByteArray pixelsOf(const QImage& img, const QRect& area) {
    const qsizetype row = qsizetype(area.width()) * 4;
    QByteArray out(row * area.height(), Qt::Uninitialized);
    for (int y = 0; y < area.height(); ++y)
        std::memcpy(out.data() + row * y, img.constScanLine(area.top() + y) + qsizetype(area.left()) * 4, std::size_t(row));
    return out;
}

// What lay under a drawing: one pixel when the patch was all one colour
// (text on a plain card, most of the time), the whole patch otherwise.
QByteArray underOf(const QImage& img, const QRect& area) {
    const quint32 first = *reinterpret_cast<const quint32*>(img.constScanLine(area.top()) + qsizetype(area.left()) * 4);
    for (int y = 0; y < area.height(); ++y) {
        const auto* line = reinterpret_cast<const quint32*>(img.constScanLine(area.top() + y)) + area.left();
        for (int x = 0; x < area.width(); ++x)
            if (line[x] != first) return pixelsOf(img, area);
    }
    return QByteArray(reinterpret_cast<const char*>(&first), 4);
}

bool sameUnder(const QImage& img, const QRect& area, const QByteArray& under) {
    const qsizetype row = qsizetype(area.width()) * 4;
    // Four bytes stand for one colour throughout. A patch of a single pixel has that length too
    // and reads the same either way.
    if (under.size() == 4) {
        const quint32 only = *reinterpret_cast<const quint32*>(under.constData());
        for (int y = 0; y < area.height(); ++y) {
            const auto* line = reinterpret_cast<const quint32*>(img.constScanLine(area.top() + y)) + area.left();
            for (int x = 0; x < area.width(); ++x)
                if (line[x] != only) return false;
        }
        return true;
    }
    for (int y = 0; y < area.height(); ++y)
        if (std::memcmp(under.constData() + row * y, img.constScanLine(area.top() + y) + qsizetype(area.left()) * 4,
                        std::size_t(row)) != 0)
            return false;
    return true;
}

}  // namespace

void ResultCache::draw(QPainter& p, QRect area, const QByteArray& key, const std::function<void()>& draw) {
    // The parameter `draw` hides the method of that name, hence `this->`.
    this->draw(p, area, key, QImage(), draw);
}

// Puts back the pixels a drawing left last time if the same pixels lie under it now. `area` is in
// device pixels and has to hold all that `draw` touches, since nothing outside it is put back.
// `key` has to cover what `draw` depends on beyond `source`, the transform, the opacity and the
// render hints.
void ResultCache::draw(QPainter& p, QRect area, const QByteArray& key, const QImage& source,
                       const std::function<void()>& draw) {
    QImage* img = plainImage(p, area);
    if (!img) return draw();
    QByteArray full = key;
    const QTransform t = p.deviceTransform();
    const double state[] = {t.m11(), t.m12(), t.m13(), t.m21(), t.m22(), t.m23(), t.m31(), t.m32(), t.m33(),
                            p.opacity(), double(p.renderHints().toInt()), double(area.x()), double(area.y()),
                            double(area.width()), double(area.height())};
    full.append(reinterpret_cast<const char*>(state), sizeof state);
    // A changed source or background under a known key is a miss; the drawing is then recorded
    // again in place of the old entry.
    if (const Kept* hit = kept_.object(full); hit && hit->source == source && sameUnder(*img, area, hit->before)) {
        const qsizetype row = qsizetype(area.width()) * 4;
        uchar* bits = img->bits();
        for (int y = 0; y < area.height(); ++y)
            std::memcpy(bits + img->bytesPerLine() * (area.top() + y) + qsizetype(area.left()) * 4,
                        hit->after.constData() + row * y, std::size_t(row));
        return;
    }
    // Kept from the second time on: a line drawn once (a counting figure)
    // costs no copies.
    if (!kept_.contains(full) && !seenBefore(seen_, full)) return draw();
    // What lies under has to be read before draw() runs and the result after it; the other way
    // round the entry would never match a fresh background.
    auto* made = new Kept{area, underOf(*img, area), {}, source};
    draw();
    made->after = pixelsOf(*img, area);
    // An entry over the limit is deleted by this insert. The drawing is already on the image and
    // `made` is not used again, so nothing is lost but the copy.
    kept_.insert(full, made, made->before.size() + made->after.size() + source.sizeInBytes());
}

}  // namespace kestrova::DevicePixels
