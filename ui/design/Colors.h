#pragma once

#include "core/Palette.h"

#include <QColor>

namespace kestrova::Colors {

QColor q(const Color& c);
QColor q(const Color& c, double opacity);  // replaces the colour's own alpha
QColor hex(unsigned rgb, double alpha = 1);
QColor withAlpha(QColor c, double alpha);
// Linear mix in sRGB, t = 0 gives a, 1 gives b (alpha mixed too).
QColor mix(const QColor& a, const QColor& b, double t);
// Adds dx to each channel (0..1 scale), clamped, like a brightness filter.
QColor brighten(const QColor& c, double dx);

}  // namespace kestrova::Colors
