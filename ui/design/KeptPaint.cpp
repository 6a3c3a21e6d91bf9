/*
 * Lets a painter skip work by comparing the pixels it is about to cover with those it covered last
 * time. A caller runs replay() first and, when that returns false, paints and then calls keep().
 * Between the two calls the pending fields hold the place, the key and the pixels underneath,
 * which can't be recovered once the painting has begun. A background of one colour is stored as
 * that colour instead of as an image.
 */
#include "ui/design/KeptPaint.h"

#include "ui/design/DevicePixels.h"

#include <QPaintEngine>

#include <cstring>
#include <utility>

namespace kestrova {

namespace {

// Whether every pixel of `r` holds the same value, and which.
bool uniform(const QImage& img, const QRect& r, QRgb& colour) {
    // Reads the first pixel unchecked, so `r` must be non-empty and inside a 32-bit image;
    // deviceOf() and placeOf() see to both.
    colour = reinterpret_cast<const QRgb*>(img.constScanLine(r.top()))[r.left()];
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y)) + r.left();
        // Whole rows at a time, which the compiler vectorises.
        QRgb differs = 0;
        // XOR leaves zero for an equal pixel and OR gathers any difference, so the row is uniform
        // exactly when the result is zero.
        for (int x = 0; x < r.width(); ++x) differs |= line[x] ^ colour;
        if (differs) return false;
    }
    return true;
}

}  // namespace

// The length goes in before the characters, so that "ab" then "c" gives other bytes than "a" then
// "bc".
KeptPaint::Key& KeptPaint::Key::operator<<(const QString& s) {
    *this << s.size();
    bytes_.append(reinterpret_cast<const char*>(s.utf16()), s.size() * qsizetype(sizeof(char16_t)));
    return *this;
}

// The pixel ratio joins the bytes, so the same pixels at another ratio make a different key.
KeptPaint::Key& KeptPaint::Key::operator<<(const QImage& image) {
    *this << image.devicePixelRatio();
    images_.append(image);
    return *this;
}

const QImage* KeptPaint::deviceOf(const QPainter& p) {
    QPaintEngine* engine = p.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster) return nullptr;
    const auto* device = dynamic_cast<const QImage*>(engine->paintDevice());
    // Rows are read as QRgb elsewhere, which needs 32 bits a pixel.
    return device && device->depth() == 32 ? device : nullptr;
}

bool KeptPaint::placeOf(const QPainter& p, const QRectF& rect, Place& place) {
    const QImage* device = deviceOf(p);
    if (!device || p.hasClipping()) return false;
    const QTransform t = p.deviceTransform();
    // Rotation, shear, uneven scaling and mirroring are refused.
    if (t.type() > QTransform::TxScale || t.m11() != t.m22() || t.m11() <= 0) return false;
    const QRectF mapped = t.mapRect(rect);
    const QRect whole = mapped.toAlignedRect();
    // Edges must fall on whole pixels. At scale 1.5 a rectangle at 10 and 21 wide ends at 46.5, is
    // rounded out to 47 and so is refused.
    if (QRectF(whole) != mapped) return false;
    place.format = device->format();
    place.pixels = whole & device->rect();
    // The painting can reach no pixel outside the clip, which must lie
    // within the kept rectangle.
    place.clip = p.paintEngine()->systemClip();
    if (place.pixels.isEmpty() || place.clip.isEmpty() || !place.pixels.contains(place.clip.boundingRect()))
        return false;
    place.scale = t.m11();
    place.hints = p.renderHints();
    place.opacity = p.opacity();
    return p.compositionMode() == QPainter::CompositionMode_SourceOver;
}

// Called after the places compared equal, so place_ is known to fit this device and its format.
bool KeptPaint::underMatches(const QImage& device) const {
    const QRect r = place_.pixels;
    if (under_.isNull()) {
        QRgb colour = 0;
        return uniform(device, r, colour) && colour == underColour_;
    }
    // Compared row by row because the copy's rows may be spaced differently from the device's.
    const size_t row = size_t(r.width()) * sizeof(QRgb);
    for (int y = 0; y < r.height(); ++y) {
        const auto* now = reinterpret_cast<const QRgb*>(device.constScanLine(r.top() + y)) + r.left();
        if (std::memcmp(now, under_.constScanLine(y), row) != 0) return false;
    }
    return true;
}

bool KeptPaint::replay(QPainter& p, const QRectF& rect, const Key& key) {
    // Cleared first, so that after a hit or an unsuitable painter a call to keep() does nothing.
    pending_ = false;
    Place place;
    if (!placeOf(p, rect, place)) return false;
    const QImage& device = *deviceOf(p);
    if (kept_ && key == key_ && place == place_ && underMatches(device)) {
        p.save();
        // The kept pixels already include the background; blending them over it again would apply
        // translucent parts twice.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        DevicePixels::copy(p, over_, place.pixels.topLeft(), over_.rect());
        p.restore();
        return true;
    }
    pending_ = true;
    pendingPlace_ = place;
    pendingKey_ = key;
    // Must be read now, before the caller paints over these pixels.
    if (uniform(device, place.pixels, pendingColour_))
        pendingUnder_ = QImage();
    else
        pendingUnder_ = device.copy(place.pixels);
    return false;
}

void KeptPaint::keep(QPainter& p) {
    if (!pending_) return;
    pending_ = false;
    const QImage* device = deviceOf(p);
    // The pixels noted earlier can't be paired with a result in another format, so the old result
    // is dropped too.
    if (!device || device->format() != pendingPlace_.format) {
        kept_ = false;
        return;
    }
    place_ = pendingPlace_;
    key_ = pendingKey_;
    under_ = std::exchange(pendingUnder_, QImage());
    underColour_ = pendingColour_;
    over_ = device->copy(place_.pixels);
    kept_ = true;
}

}  // namespace kestrova
