/*
 * Paints a rounded card in three layers, the panel, a glow from the top left corner and an inner
 * border, with one tint at two strengths.
 */
#include "ui/window/GlowCard.h"

#include "core/Palette.h"
#include "ui/design/Colors.h"
#include "ui/design/Shape.h"

#include <QPainter>
#include <QRadialGradient>

namespace kestrova {

namespace {
constexpr double radius = 16;
}

GlowCard::GlowCard(QColor tint, double glow, double border, QWidget* parent)
    : QWidget(parent), tint_(tint), glow_(glow), border_(border) {
    setMinimumHeight(146);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
}

void GlowCard::setTint(QColor tint) {
    // An unchanged tint returns early and costs no repaint.
    if (tint == tint_) return;
    tint_ = tint;
    update();
}

void GlowCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    Shape::fill(p, r, radius, Colors::q(Palette::panel));
    QRadialGradient g(r.topLeft(), 520);
    g.setColorAt(0, Colors::withAlpha(tint_, glow_));
    // The glow fades to the same tint at zero alpha, so its hue holds until it ends 520 from the
    // corner.
    g.setColorAt(1, Colors::withAlpha(tint_, 0));
    Shape::fill(p, r, radius, g);
    Shape::strokeInside(p, r, radius, 1, Colors::withAlpha(tint_, border_));
}

}  // namespace kestrova
