/*
 * Paints a symbol and a line of uppercase text side by side. The size hint and the painting take
 * the symbol box, the gap and the text style from the same definitions, so a change to one of them
 * moves both. New text or colour goes through set(), which asks for layout and repaint when either
 * differs.
 */
#include "ui/design/Eyebrow.h"

#include "ui/design/Accessible.h"
#include "ui/design/Glyphs.h"
#include "ui/design/Typeset.h"

#include <QPainter>

#include <cmath>

namespace kestrova {

namespace {

constexpr double symbolSize = 9 / 0.82;  // a 9-point symbol's box
constexpr double spacing = 7;

TextStyle eyebrowStyle() {
    TextStyle s;
    s.size = 10.5;
    s.weight = Weight::bold;
    s.uppercase = true;
    s.tracking = 0.9;
    s.color = Colors::q(Palette::text3);
    return s;
}

}  // namespace

Eyebrow::Eyebrow(const QString& text, QColor color, QWidget* parent)
    : QWidget(parent), text_(text), color_(color) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    Accessible::setText(this, text);
}

void Eyebrow::set(const QString& text, QColor color) {
    if (text == text_ && color == color_) return;
    text_ = text;
    color_ = color;
    setAccessibleName(text);
    updateGeometry();
    update();
}

QSize Eyebrow::sizeHint() const {
    const TextStyle s = eyebrowStyle();
    const double w = symbolSize + spacing + Typeset::width(s, text_);
    const double h = std::max(symbolSize, Typeset::lineHeight(s));
    // Rounds up so a fractional width is not cut, plus one spare pixel: text 60 wide gives 77.98,
    // then 78, then 79.
    return {int(std::ceil(w)) + 1, int(std::ceil(h))};
}

void Eyebrow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const double mid = height() / 2.0;
    Glyphs::paint(p, QRectF(0, mid - symbolSize / 2, symbolSize, symbolSize), QStringLiteral("sparkle"), color_,
                  Weight::bold);
    Typeset::draw(p, QRectF(symbolSize + spacing, 0, width() - symbolSize - spacing, height()), eyebrowStyle(),
                  text_);
}

}  // namespace kestrova
