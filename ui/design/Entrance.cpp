#include "ui/design/Entrance.h"

#include "ui/design/Anim.h"
#include "ui/design/Env.h"
#include "ui/design/VisualEffect.h"

#include <QEvent>

#include <QWidget>
#include <algorithm>

namespace kestrova {

Entrance::Entrance(QWidget* target, double rise, const Curve& curve, double delay)
    : QObject(target),
      target_(target),
      rise_(rise),
      curve_(curve),
      delay_(delay),
      shown_(Env::rendering()),
      anim_(new Anim(shown_ ? 1 : 0, this)) {
    connect(anim_, &Anim::changed, this, &Entrance::apply);
    target->installEventFilter(this);
    apply();
    if (!shown_ && target->isVisible()) appear();
}

bool Entrance::finished() const { return anim_->value() >= 1 && !anim_->running(); }
double Entrance::progress() const { return anim_->value(); }

void Entrance::appear() {
    if (shown_) return;
    shown_ = true;
    anim_->run(0, 1, curve_, delay_);
}

void Entrance::apply() {
    double t = anim_->value();
    Look l;
    l.opacity = std::clamp(t, 0.0, 1.0);
    if (!Env::reduceMotion()) l.offset = QPointF(0, rise_ * (1 - t));
    auto* fx = VisualEffect::of(target_);
    fx->setLook("entrance", l);
}

bool Entrance::eventFilter(QObject* watched, QEvent* event) {
    if (watched == target_ && event->type() == QEvent::Show) appear();
    return false;
}

Entrance* screenEntrance(QWidget* w) { return new Entrance(w, 10, Curve::of(Motion::enter()), 0); }

Entrance* stagger(QWidget* w, int index) {
    return new Entrance(w, 12, Curve::of(Motion::smooth()), Curves::staggerDelay(index, Env::slow()));
}

}  // namespace kestrova
