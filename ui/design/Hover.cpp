/*
 * Gives a widget a hover effect from outside, without subclassing it. Each effect is a child of
 * its target, watches it through an event filter, and runs an Anim between 0 and 1 as the pointer
 * enters and leaves. The wash repaints the target on each change and paints itself there; the lift
 * hands a shadow and an offset to the target's VisualEffect. The filters return false, so the
 * target still receives its events.
 */
#include "ui/design/Hover.h"

#include "ui/design/Anim.h"
#include "ui/design/Env.h"
#include "ui/design/Shape.h"
#include "ui/design/VisualEffect.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QPainter>
#include <QWidget>

#include <algorithm>

namespace kestrova {

HoverWash::HoverWash(QWidget* target, double radius)
    : QObject(target), target_(target), radius_(radius), anim_(new Anim(0, this)) {
    target->setAttribute(Qt::WA_Hover);
    target->installEventFilter(this);
    connect(anim_, &Anim::changed, target, qOverload<>(&QWidget::update));
}

void HoverWash::setHovered(bool on) {
    // Repeated calls with the same state must not restart the animation.
    if (on == hover_) return;
    hover_ = on;
    anim_->to(on ? 1 : 0, Curves::hoverWash());
}

double HoverWash::amount() const { return std::clamp(anim_->value(), 0.0, 1.0); }

bool HoverWash::eventFilter(QObject* watched, QEvent* event) {
    if (watched != target_) return false;
    switch (event->type()) {
        case QEvent::Enter: setHovered(true); break;
        case QEvent::Leave: setHovered(false); break;
        case QEvent::Paint:
            // The filter runs before the target's own paintEvent, so the wash lies beneath what
            // the widget draws. The painter must end within this block, since the widget then
            // opens its own. Fully shown, the white has an alpha of 0.035.
            if (amount() > 0) {
                QPainter p(target_);
                Shape::fill(p, QRectF(target_->rect()), radius_,
                            QColor::fromRgbF(1, 1, 1, float(0.035 * amount())));
            }
            break;
        default: break;
    }
    return false;
}

HoverLift::HoverLift(QWidget* target, double radius)
    : QObject(target), target_(target), radius_(radius), anim_(new Anim(0, this)) {
    target->setAttribute(Qt::WA_Hover);
    target->installEventFilter(this);
    connect(anim_, &Anim::changed, this, &HoverLift::apply);
}

void HoverLift::setHovered(bool on) {
    if (on == hover_) return;
    hover_ = on;
    anim_->to(on ? 1 : 0, Curve::of(Motion::snappy()));
    emit hoveredChanged(on);
}

double HoverLift::amount() const { return anim_->value(); }

void HoverLift::apply() {
    // amount() is not clamped here, so a value below 0 is cut off, while one above 1 still
    // enlarges the blur and offsets: at 1.1 the blur is 15.4 and the rise 1.65.
    double t = std::max(0.0, amount());
    auto* fx = VisualEffect::of(target_);
    ShadowStyle s;
    s.color = QColor::fromRgbF(0, 0, 0, float(std::clamp(0.32 * t, 0.0, 1.0)));
    s.blur = 14 * t;
    s.offset = QPointF(0, 8 * t);
    s.radius = radius_;
    fx->setShadow("lift", s);
    Look l;
    if (!Env::reduceMotion()) l.offset = QPointF(0, -1.5 * t);
    fx->setLook("lift", l);
}

bool HoverLift::eventFilter(QObject* watched, QEvent* event) {
    if (watched == target_) {
        if (event->type() == QEvent::Enter) {
            setHovered(true);
            // Looked up on entry, since the target may have been put into its window after
            // construction. A target that is itself the window needs no second filter.
            if (!window_ && target_->window() != target_) {
                window_ = target_->window();
                window_->installEventFilter(this);
            }
        }
        if (event->type() == QEvent::Leave) setHovered(false);
        return false;
    }
    // A window that opened over the target and closed again can leave it
    // without its leave: whenever the pointer crosses the window's edge or
    // the window's activation changes, the lift follows where it really is.
    if (watched == window_ && hover_) {
        switch (event->type()) {
            case QEvent::Leave: setHovered(false); break;
            case QEvent::Enter:
            case QEvent::WindowActivate:
            case QEvent::WindowDeactivate: setHovered(pointerOver()); break;
            default: break;
        }
    }
    return false;
}

bool HoverLift::pointerOver() const {
    if (!target_->isVisible()) return false;
    const QWidget* at = QApplication::widgetAt(QCursor::pos());
    // Children of the target count as the target. A popup covering it is another widget, and
    // outside the application's windows widgetAt() gives null, so both end the lift.
    return at && (at == target_ || target_->isAncestorOf(at));
}

// The target owns the returned effect; a second call adds another wash on top of the first.
HoverWash* hoverWash(QWidget* w, double radius) { return new HoverWash(w, radius); }
HoverLift* hoverLift(QWidget* w, double radius) { return new HoverLift(w, radius); }

}  // namespace kestrova
