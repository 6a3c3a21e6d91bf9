/*
 * Draws a tick box and animates its tick. The setters store the state; `on` alone moves through
 * the spring, whose changes request repaints, while the other two switch at once. paintEvent hands
 * the spring's current value and the flags to the static paint, which needs no widget and can draw
 * the same box elsewhere.
 */
#include "ui/clean/CheckBox.h"

#include "core/Palette.h"
#include "ui/design/Anim.h"
#include "ui/design/Colors.h"
#include "ui/design/Glyphs.h"
#include "ui/design/Shape.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kestrova {

namespace {

const Curve tickSpring = Curve::spring(0.24, 0.55);
const QColor markColor = Colors::hex(0x17181C);
const QColor emptyBorder = Colors::hex(0x4C5059);

// A symbol drawn as if set in a font of `points`: the glyph box is points / 0.82.
QRectF markBox(const QRectF& box, double points, double scale = 1) {
    // For a box of 18 the mark is 18 * 0.55 = 9.9 points, which gives a glyph box about 12.1 wide.
    const double side = points / 0.82 * scale;
    return QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
}

}  // namespace

// The animation starts at its final value, so a box created as ticked appears ticked without
// springing in.
CheckBox::CheckBox(bool on, bool partial, bool locked, QColor tint, double size, QWidget* parent)
    : QWidget(parent), on_(on), partial_(partial), locked_(locked), tint_(tint), size_(size),
      tick_(new Anim(on ? 1 : 0, this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(tick_, &Anim::changed, this, qOverload<>(&QWidget::update));
}

void CheckBox::paint(QPainter& p, const QRectF& box, double ticked, bool partial, bool locked, const QColor& tint) {
    const double size = box.width();
    // Locked wins over both other states: no box is drawn, just the lock.
    if (locked) {
        Glyphs::paint(p, markBox(box, size * markShare), "lock.fill", Colors::q(Palette::blueText),
                      Weight::semibold);
        return;
    }
    // Opacity and colour need 0..1, so they use the clamped value. The scale further down takes
    // the raw one: at 1.1 the check is opaque and drawn at 0.3 + 0.7 * 1.1 = 1.07 of its size.
    const double t = std::clamp(ticked, 0.0, 1.0);
    const double filled = partial ? 1.0 : t;
    const double radius = size * radiusShare;
    if (filled > 0) Shape::fill(p, box, radius, Colors::withAlpha(tint, tint.alphaF() * filled));
    Shape::strokeInside(p, box, radius, 1.5, Colors::mix(emptyBorder, tint, filled));
    // The check goes before the minus, so a box that turns from ticked to partial shows its check
    // fading out first and the minus once the value is at 0.001 or below.
    if (ticked > 0.001) {
        // The check grows from 30 % as it fades in; a spring past 1 overshoots the scale only.
        const double scale = 0.3 + 0.7 * std::max(ticked, 0.0);
        p.save();
        // Multiplied with the painter's own opacity, so a caller that draws the box faded keeps
        // its fade. The restore keeps this from reaching later drawing.
        p.setOpacity(p.opacity() * t);
        Glyphs::paint(p, markBox(box, size * markShare, scale), "checkmark", markColor, Weight::heavy);
        p.restore();
    } else if (partial) {
        Glyphs::paint(p, markBox(box, size * markShare), "minus", markColor, Weight::heavy);
    }
}

void CheckBox::setOn(bool on) {
    // Setting the same value again leaves a running spring alone.
    if (on == on_) return;
    on_ = on;
    tick_->to(on ? 1 : 0, tickSpring);
}

void CheckBox::setPartial(bool partial) {
    partial_ = partial;
    update();
}

void CheckBox::setLocked(bool locked) {
    locked_ = locked;
    update();
}

double CheckBox::ticked() const { return tick_->value(); }

QSize CheckBox::sizeHint() const {
    // Rounded up, so a size such as 18.5 gets 19 pixels and is not cut at the edge.
    const int s = int(std::ceil(size_));
    return {s, s};
}

void CheckBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p, QRectF((width() - size_) / 2, (height() - size_) / 2, size_, size_), tick_->value(), partial_, locked_,
          tint_);
}

}  // namespace kestrova
