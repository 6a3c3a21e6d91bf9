/*
 * Makes the soft shadow of a rounded rectangle as an image and draws it behind the shape. The
 * shape is painted as an alpha mask with a margin around it, blurred, then tinted, and the result
 * is cached for later frames. Both paint functions take their picture from image() and step back
 * from the shape by reach(), the same margin image() builds in, so the two must agree or the
 * shadow shifts.
 */
#include "ui/design/Shadow.h"

#include "ui/design/DevicePixels.h"
#include "ui/design/Shape.h"

#include <QCache>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kestrova::Shadow {

namespace {

// One box blur pass along rows (step 1) or columns (step = stride).
void boxPass(uchar* data, int count, int length, int stride, int step, int r) {
    if (r <= 0) return;
    std::vector<int> line(length);
    for (int n = 0; n < count; ++n) {
        uchar* base = data + n * stride;
        for (int i = 0; i < length; ++i) line[i] = base[i * step];
        int sum = 0;
        auto px = [&](int i) { return (i < 0 || i >= length) ? 0 : line[i]; };
        for (int i = -r; i <= r; ++i) sum += px(i);
        const int w = 2 * r + 1;
        for (int i = 0; i < length; ++i) {
            base[i * step] = uchar((sum + w / 2) / w);
            sum += px(i + r + 1) - px(i - r);
        }
    }
}

// Three box blurs approximate a Gaussian of the given sigma (in pixels).
void gaussian(QImage& img, double sigma) {
    if (sigma < 0.3) return;
    const int passes = 3;
    // Picks two odd box widths around the ideal one and how many passes use the narrower. Sigma 4
    // gives an ideal of about 8.06, so widths 7 and 9 with m = 2: radii 3, 3 and 4.
    double ideal = std::sqrt(12 * sigma * sigma / passes + 1);
    int wl = int(std::floor(ideal));
    if (wl % 2 == 0) --wl;
    int wu = wl + 2;
    double mIdeal = (12 * sigma * sigma - passes * wl * wl - 4 * passes * wl - 3 * passes) / (-4.0 * wl - 4);
    int m = int(std::round(mIdeal));
    for (int i = 0; i < passes; ++i) {
        int r = ((i < m ? wl : wu) - 1) / 2;
        boxPass(img.bits(), img.height(), img.width(), int(img.bytesPerLine()), 1, r);
        boxPass(img.bits(), img.width(), img.height(), 1, int(img.bytesPerLine()), r);
    }
}

}  // namespace

// Blur is twice sigma, so this is three sigmas plus a pixel of slack: blur 8 reaches 13.
double reach(double blur) { return std::ceil(std::max(0.0, blur) * 1.5) + 1; }

QRectF bounds(const QRectF& shape, const ShadowStyle& s) {
    double m = reach(s.blur);
    return shape.translated(s.offset).adjusted(-m, -m, m, m);
}

QImage image(const QSizeF& shape, double radius, double blur, const QColor& color, double dpr) {
    static QCache<QString, QImage> cache(64);
    QString key = QStringLiteral("%1x%2 r%3 b%4 c%5 d%6")
                      .arg(shape.width())
                      .arg(shape.height())
                      .arg(radius)
                      .arg(blur)
                      .arg(color.rgba(), 0, 16)
                      .arg(dpr);
    // Returned by value; QImage shares its pixels, so the caller's copy outlives an eviction from
    // the cache.
    if (QImage* hit = cache.object(key)) return *hit;

    double m = reach(blur);
    QSizeF logical(shape.width() + 2 * m, shape.height() + 2 * m);
    QSize px(int(std::ceil(logical.width() * dpr)), int(std::ceil(logical.height() * dpr)));
    QImage mask(px, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr, dpr);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawPath(Shape::rounded(QRectF(QPointF(m, m), shape), radius));
    }
    gaussian(mask, blur / 2 * dpr);

    QImage out(px, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    {
        QPainter p(&out);
        p.drawImage(0, 0, mask);
        // Keeps the mask's alpha and replaces its black with the colour, whose own alpha
        // multiplies in.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(out.rect(), color);
    }
    // Set only after painting, since the steps above work in raw device pixels.
    out.setDevicePixelRatio(dpr);
    cache.insert(key, new QImage(out));
    return out;
}

void paint(QPainter& p, const QRectF& shape, const ShadowStyle& s) {
    if (!s.visible() || shape.isEmpty()) return;
    QImage img = image(shape.size(), s.radius, s.blur, s.color, DevicePixels::ratio(p));
    double m = reach(s.blur);
    DevicePixels::drawPart(p, img, shape.topLeft() + s.offset - QPointF(m, m), img.rect());
}

void paintUnderOpaque(QPainter& p, const QRectF& shape, const ShadowStyle& s) {
    if (!s.visible() || shape.isEmpty()) return;
    const double dpr = DevicePixels::ratio(p);
    const QImage img = image(shape.size(), s.radius, s.blur, s.color, dpr);
    const double m = reach(s.blur);
    const QPointF origin = shape.topLeft() + s.offset - QPointF(m, m);
    // The shape hides everything inside its corners (a continuous corner
    // reaches about 1.53 radii along each edge).
    const double corner = std::min(shape.width(), shape.height()) / 2;
    // The cap stops the hidden rectangle from turning inside out on small shapes. A 100 by 60 card
    // with radius 10 gets an inset of 17; a 20 by 20 one stops at 10, leaving nothing to skip.
    const double inset = std::min(corner, s.radius * 1.6 + 1);
    DevicePixels::drawAround(p, img, origin, shape.adjusted(inset, inset, -inset, -inset).translated(-origin));
}

}  // namespace kestrova::Shadow
