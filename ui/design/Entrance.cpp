#include "ui/design/Entrance.h"

#include "ui/design/Anim.h"
#include "ui/design/Env.h"
#include "ui/design/VisualEffect.h"

#include <QEvent>
#include <QWidget>

#include <algorithm>

namespace kestrova {

namespace {

// A screen's look on one of its blocks, beside the block's own entrance. A
// block drawn through another kind of effect is left alone, and a block
// without an effect needs none for the resting look.
void drawScreenLook(QWidget* block, const Look& l) {
    QGraphicsEffect* fx = block->graphicsEffect();
    if (fx ? !qobject_cast<VisualEffect*>(fx) : l.identity()) return;
    VisualEffect::of(block)->setLook("screen", l);
}

}  // namespace

Entrance::Entrance(QWidget* target, double rise, const Curve& curve, double delay, bool screen)
    : QObject(target),
      target_(target),
      rise_(rise),
      curve_(curve),
      delay_(delay),
      screen_(screen),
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
    if (!screen_) {
        VisualEffect::of(target_)->setLook("entrance", l);
        return;
    }
    // Found again on every frame: a block may come or go while the screen
    // enters, and one that went keeps no part of the look.
    QList<QPointer<QWidget>> blocks;
    if (entersWithin(target_))
        blocksOf(target_, blocks);
    else
        blocks.append(target_);
    for (const auto& old : std::as_const(blocks_))
        if (old && !blocks.contains(old)) drawScreenLook(old, Look{});
    for (const auto& b : std::as_const(blocks)) drawScreenLook(b, l);
    blocks_ = std::move(blocks);
}

bool Entrance::entersWithin(QWidget* w) const {
    const auto found = w->findChildren<Entrance*>();
    return std::any_of(found.begin(), found.end(), [this](Entrance* e) { return e != this; });
}

// The outermost widgets under w that enter on their own, and those beside
// them with no entrance inside.
void Entrance::blocksOf(QWidget* w, QList<QPointer<QWidget>>& out) const {
    for (QObject* o : w->children()) {
        auto* c = qobject_cast<QWidget*>(o);
        if (!c || c->isWindow()) continue;
        if (c->findChild<Entrance*>(QString(), Qt::FindDirectChildrenOnly) || !entersWithin(c))
            out.append(c);
        else
            blocksOf(c, out);
    }
}

bool Entrance::eventFilter(QObject* watched, QEvent* event) {
    if (watched == target_ && event->type() == QEvent::Show) appear();
    return false;
}

Entrance* screenEntrance(QWidget* w) { return new Entrance(w, 10, Curve::of(Motion::enter()), 0, true); }

Entrance* stagger(QWidget* w, int index) {
    return new Entrance(w, 12, Curve::of(Motion::smooth()), Curves::staggerDelay(index, Env::slow()));
}

}  // namespace kestrova
