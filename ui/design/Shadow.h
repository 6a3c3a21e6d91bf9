#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>

class QPainter;

namespace kestrova {

// A soft shadow cast by a rounded rectangle; blur is the radius the views
// name (a Gaussian of sigma blur / 2).
struct ShadowStyle {
    QColor color = Qt::transparent;
    double blur = 0;
    QPointF offset;
    double radius = 0;  // corner radius of the casting shape
    bool visible() const { return color.alpha() > 0 && (blur > 0.01 || !offset.isNull()); }
    bool operator==(const ShadowStyle&) const = default;
};

namespace Shadow {
// How far a shadow of this blur reaches past its shape.
double reach(double blur);
// The area a shadow paints for a shape rectangle.
QRectF bounds(const QRectF& shape, const ShadowStyle& s);
// Paints the shadow of the shape; blurred images are cached by size, radius,
// blur, colour and pixel ratio, so repeated frames cost one image draw.
void paint(QPainter& p, const QRectF& shape, const ShadowStyle& s);
// The same shadow for a shape that is then filled opaque over it: the part
// the shape hides is left out, which spares a large card most of its blend.
void paintUnderOpaque(QPainter& p, const QRectF& shape, const ShadowStyle& s);
// The cached image (exposed for tests): logical size = bounds size.
QImage image(const QSizeF& shape, double radius, double blur, const QColor& color, double dpr);
}  // namespace Shadow

}  // namespace kestrova
