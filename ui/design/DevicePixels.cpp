#include "ui/design/DevicePixels.h"

#include <QPainter>

#include <algorithm>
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

FrameImage::FrameImage(QSizeF size, double scale, double inset, const std::function<void(QPainter&)>& paint) {
    const int w = int(std::ceil(size.width() * scale)), h = int(std::ceil(size.height() * scale));
    const QRect whole(0, 0, w, h);
    const int band = int(std::ceil(inset * scale));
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
        q.scale(scale, scale);
        paint(q);
        q.end();
        strips_[i].image = img.copy(part.translated(-painted.topLeft()));
    }
}

void FrameImage::draw(QPainter& p, QPoint pixel) const {
    for (const Strip& s : strips_)
        if (!s.image.isNull()) copy(p, s.image, pixel + s.at, s.image.rect());
}

qsizetype FrameImage::bytes() const {
    qsizetype n = 0;
    for (const Strip& s : strips_) n += s.image.sizeInBytes();
    return n;
}

FrameCache::FrameCache(qsizetype maxBytes) : kept_(maxBytes), seen_(2048) {}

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
    if (!seen_.contains(scaled)) {
        seen_.insert(scaled, new char(0));
        return std::nullopt;
    }
    auto* made = new FrameImage(size, scale, inset, paint);
    const qsizetype cost = made->bytes();
    // One too big to keep is dropped at once: paint it as usual.
    if (cost > kept_.maxCost()) {
        delete made;
        return std::nullopt;
    }
    kept_.insert(scaled, made, cost);
    return Placed{made, pixel};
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

}  // namespace kestrova::DevicePixels
