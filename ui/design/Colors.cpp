/*
 * Turns palette colours into QColor and derives variants of them; each function returns a new
 * colour and leaves the caller's as it was.
 */
#include "ui/design/Colors.h"

#include <algorithm>

namespace kestrova::Colors {

QColor q(const Color& c) { return QColor::fromRgbF(float(c.r), float(c.g), float(c.b), float(c.a)); }
QColor q(const Color& c, double opacity) {
    return QColor::fromRgbF(float(c.r), float(c.g), float(c.b), float(opacity));
}
QColor hex(unsigned rgb, double alpha) { return q(Color::hex(rgb, alpha)); }

QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

// t itself is not limited, so a spring passing 1 overshoots b; the clamps keep the channels in
// range.
QColor mix(const QColor& a, const QColor& b, double t) {
    auto l = [t](float x, float y) { return float(x + (y - x) * t); };
    return QColor::fromRgbF(
        std::clamp(l(a.redF(), b.redF()), 0.f, 1.f), std::clamp(l(a.greenF(), b.greenF()), 0.f, 1.f),
        std::clamp(l(a.blueF(), b.blueF()), 0.f, 1.f), std::clamp(l(a.alphaF(), b.alphaF()), 0.f, 1.f));
}

QColor brighten(const QColor& c, double dx) {
    auto f = [dx](float v) { return std::clamp(float(v + dx), 0.f, 1.f); };
    // Alpha passes through unchanged; a channel of 0.97 brightened by 0.06 stops at 1.
    return QColor::fromRgbF(f(c.redF()), f(c.greenF()), f(c.blueF()), c.alphaF());
}

}  // namespace kestrova::Colors
