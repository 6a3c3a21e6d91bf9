/*
 * Turns a count of failures into sideways motion. Each matching failure moves the animation's
 * target up by one, and every change of the animated value becomes an offset in the widget's
 * "shake" look.
 */
#include "ui/design/FailShake.h"

#include "ui/design/Anim.h"
#include "ui/design/VisualEffect.h"

#include <QWidget>

#include <cmath>

namespace kestrova {

FailShake::FailShake(QWidget* target, QString id, std::optional<QString> initial)
    : QObject(target),
      target_(target),
      id_(std::move(id)),
      last_(std::move(initial)),
      anim_(new Anim(0, this)) {
    connect(anim_, &Anim::changed, this, &FailShake::apply);
}

double FailShake::offsetAt(double value, double amount) {
    // One unit spans two sine periods: 0.125 gives +5, 0.375 gives -5, 0.5 is back at 0.
    double x = amount * std::sin(value * 3.14159265358979323846 * 4);
    // Whole values are the resting place; keep them exactly there.
    if (std::abs(value - std::round(value)) < 1e-9) return 0;
    return x;
}

double FailShake::offset() const { return offsetAt(anim_->value()); }

void FailShake::failedRecChanged(const std::optional<QString>& failedRec) {
    // A repeated value is ignored, so the same id shakes again only after another value or none
    // came between.
    if (failedRec == last_) return;
    last_ = failedRec;
    if (failedRec && *failedRec == id_) {
        ++shakes_;
        anim_->to(shakes_, Curves::failShake());
    }
}

void FailShake::apply() {
    Look l;
    l.offset = QPointF(offset(), 0);
    VisualEffect::of(target_)->setLook("shake", l);
}

FailShake* failShake(QWidget* w, const QString& id, std::optional<QString> initial) {
    return new FailShake(w, id, std::move(initial));
}

}  // namespace kestrova
