/*
 * Turns a button's pressed and released signals into an animated scale, and hands each value of
 * that animation to the button's visual effect.
 */
#include "ui/window/PressScale.h"

#include "ui/design/Anim.h"
#include "ui/design/Curve.h"
#include "ui/design/VisualEffect.h"

#include <QAbstractButton>

namespace kestrova {

PressScale::PressScale(QAbstractButton* button) : QObject(button), button_(button), anim_(new Anim(1, this)) {
    connect(button, &QAbstractButton::pressed, this, [this] { setPressed(true); });
    connect(button, &QAbstractButton::released, this, [this] { setPressed(false); });
    connect(anim_, &Anim::changed, this, &PressScale::apply);
}

double PressScale::scale() const { return anim_->value(); }

void PressScale::setPressed(bool on) {
    // A repeated call with the same state ends here, so it does not start the animation towards
    // the same target again.
    if (on == down_) return;
    down_ = on;
    anim_->to(on ? pressed : 1, Curves::pressScale());
}

void PressScale::apply() {
    Look l;
    l.scale = scale();
    VisualEffect::of(button_)->setLook(QStringLiteral("press"), l);
}

PressScale* pressScale(QAbstractButton* button) { return new PressScale(button); }

}  // namespace kestrova
