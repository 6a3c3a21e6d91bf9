#pragma once

#include <QBrush>
#include <QPainterPath>
#include <QRectF>

class QPainter;

namespace kestrova::Shape {

// The radius actually drawn: never negative, never more than half the
// shorter side (which makes the shape a capsule).
double clampRadius(const QRectF& rect, double radius);

// A rounded rectangle with continuous corners: the curvature eases into the
// straight edges instead of a circular arc meeting them. When the corners
// would overlap they blend towards circular arcs, ending in a capsule.
QPainterPath rounded(const QRectF& rect, double radius);
QPainterPath capsule(const QRectF& rect);

// A circle trimmed to the fractions from..to of a full turn, fraction 0 at
// the top and running clockwise.
QPainterPath trimmedCircle(const QRectF& rect, double from, double to);

// A border of the given width kept inside the shape's edge.
void strokeInside(QPainter& p, const QRectF& rect, double radius, double width, const QBrush& brush);
// The same stroked afresh through the rasteriser, never from kept pixels.
void strokeFresh(QPainter& p, const QRectF& rect, double radius, double width, const QBrush& brush);
void fill(QPainter& p, const QRectF& rect, double radius, const QBrush& brush);
// The same filled afresh through the rasteriser, never from kept pixels.
void fillPath(QPainter& p, const QRectF& rect, double radius, const QBrush& brush);

}  // namespace kestrova::Shape
