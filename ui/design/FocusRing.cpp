#include "ui/design/FocusRing.h"

#include "core/Palette.h"
#include "ui/design/Colors.h"
#include "ui/design/Shape.h"

#include <QPainter>
#include <QWidget>

#include <algorithm>

namespace kestrova {

namespace FocusRing {

bool shows(const QWidget* w) {
    // A widget's focus policy without the click keeps clicks from taking
    // focus, so focus here came by Tab, an arrow or the program itself.
    return w->hasFocus() && !(w->focusPolicy() & Qt::ClickFocus);
}

void paint(QPainter& p, const QRectF& rect, double radius) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double in = width / 2;
    p.setPen(QPen(Colors::q(Palette::amber), width));
    p.setBrush(Qt::NoBrush);
    p.drawPath(Shape::rounded(rect.adjusted(in, in, -in, -in), std::max(0.0, radius - in)));
    p.restore();
}

}  // namespace FocusRing

}  // namespace kestrova
