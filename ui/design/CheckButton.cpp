/*
 * A checkable button that takes its size from its label and its look from the static paint(),
 * which works on plain values rather than on the widget. paintEvent() hands it the checked and
 * hovered state; the enter and leave handlers keep the hover flag and ask for a repaint.
 * labelStyle() serves both measuring and painting, so the size and the drawn text agree.
 */
#include "ui/design/CheckButton.h"

#include "core/Palette.h"
#include "ui/design/Colors.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kestrova {

CheckButton::CheckButton(const QString& text, QColor tint, double size, QWidget* parent)
    : QAbstractButton(parent), tint_(tint), size_(size) {
    setText(text);
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text);
}

TextStyle CheckButton::labelStyle() const { return textStyle(size_, Weight::regular, Colors::q(Palette::text)); }

QSize CheckButton::sizeHint() const {
    const TextStyle s = labelStyle();
    const double w = box + gap + Typeset::width(s, text());
    const double h = std::max(box, Typeset::lineHeight(s));
    return QSize(static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(h)));
}

void CheckButton::paint(QPainter& p, const QRectF& rect, const QString& text, const TextStyle& style, QColor tint,
                     bool on, bool hovered) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half a point so that the 1-point outline of the off state stays inside the box:
    // with box at 14 the path runs from 0.5 to 13.5 and the stroke covers 0 to 14.
    const QRectF square(rect.left() + 0.5, rect.center().y() - box / 2 + 0.5, box - 1, box - 1);
    if (on) {
        p.setPen(Qt::NoPen);
        p.setBrush(hovered ? Colors::brighten(tint, 0.06) : tint);
        // With no pen the fill ends at its path, so the half point is given back and both states
        // cover the same 14 points.
        p.drawRoundedRect(square.adjusted(-0.5, -0.5, 0.5, 0.5), 4, 4);
        QPainterPath check;
        check.moveTo(square.left() + 3.2, square.center().y() + 0.2);
        check.lineTo(square.left() + 5.8, square.bottom() - 3.6);
        check.lineTo(square.right() - 3, square.top() + 3.6);
        p.setPen(QPen(Colors::q(Palette::onAmber), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(check);
    } else {
        p.setPen(QPen(hovered ? Colors::q(Palette::panelStrokeHover) : Colors::hex(0x4A4D57), 1));
        p.setBrush(Colors::q(Palette::track));
        p.drawRoundedRect(square, 4, 4);
    }
    p.restore();
    Typeset::draw(p, QRectF(rect.left() + box + gap, rect.top(), rect.width() - box - gap, rect.height()), style,
                  text);
}

void CheckButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, QRectF(rect()), text(), labelStyle(), tint_, isChecked(), hover_);
}

void CheckButton::enterEvent(QEnterEvent* e) {
    QAbstractButton::enterEvent(e);
    hover_ = true;
    update();
}

void CheckButton::leaveEvent(QEvent* e) {
    QAbstractButton::leaveEvent(e);
    hover_ = false;
    update();
}

}  // namespace kestrova
