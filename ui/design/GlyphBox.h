#pragma once

#include <QPointF>
#include <QRectF>

namespace kestrova::Glyphs {

// A symbol given at a font size of `points` is drawn in a box this wide
// (Glyphs::paint sets it at 0.82 × the box).
inline double box(double points) { return points / 0.82; }
// That box centred on a point.
inline QRectF boxAt(QPointF centre, double points) {
    const double side = box(points);
    return {centre.x() - side / 2, centre.y() - side / 2, side, side};
}

}  // namespace kestrova::Glyphs
