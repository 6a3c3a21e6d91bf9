/*
 * Builds the looks a widget enters from and leaves to, and plays them on its VisualEffect under
 * the "presence" key. Insertion and removal share one named Anim child per widget, so starting
 * either replaces the one under way, and a dynamic property records whether the widget is leaving.
 */
#include "ui/design/Presence.h"

#include "ui/design/Anim.h"

#include <QWidget>

namespace kestrova {

Transition Transition::opacity() { return {Look{0, {}, 1, {0.5, 0.5}}, Look{0, {}, 1, {0.5, 0.5}}}; }
Transition Transition::rise() { return {Look{0, {0, 14}, 0.985, {0.5, 0.5}}, Look{0, {}, 1, {0.5, 0.5}}}; }
Transition Transition::riseFade(double y, double scale, double opacity) {
    Look l{opacity, {0, y}, scale, {0.5, 0.5}};
    return {l, l};
}
Transition Transition::scale(double from, QPointF anchor) {
    Look l{1, {}, from, anchor};
    return {l, l};
}
Transition Transition::moveBottom(double distance) {
    Look l{1, {0, distance}, 1, {0.5, 0.5}};
    return {l, l};
}
Transition Transition::asymmetric(const Transition& in, const Transition& out) {
    return {in.insertion, out.removal};
}

namespace Presence {

namespace {
const char* animName = "kestrova.presence";

Anim* freshAnim(QWidget* w) {
    // Deleting the old Anim drops its connections too, so an insert during a removal keeps the old
    // finish handler from hiding or deleting the widget.
    if (auto* old = w->findChild<Anim*>(animName, Qt::FindDirectChildrenOnly)) delete old;
    auto* a = new Anim(0, w);
    a->setObjectName(animName);
    return a;
}
}  // namespace

void insert(QWidget* w, const Transition& t, const Curve& curve) {
    w->setProperty("kestrova.leaving", false);
    w->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    auto* fx = VisualEffect::of(w);
    Look from = t.insertion, identity;
    // Sharing the anchor gives both ends of the animation the same point to scale about.
    identity.anchor = from.anchor;
    auto* a = freshAnim(w);
    QObject::connect(a, &Anim::changed, w, [fx, a, from, identity] {
        fx->setLook("presence", Look::mix(from, identity, a->value()));
    });
    // Set before show, or the widget could appear at its full look before the first step.
    fx->setLook("presence", from);
    w->show();
    a->run(0, 1, curve);
}

void remove(QWidget* w, const Transition& t, const Curve& curve, bool keep) {
    w->setProperty("kestrova.leaving", true);
    w->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    auto* fx = VisualEffect::of(w);
    // Starts from the look it has now, so a removal midway through an entrance does not jump.
    Look from = fx->look("presence"), to = t.removal;
    auto* a = freshAnim(w);
    QObject::connect(a, &Anim::changed, w,
                     [fx, a, from, to] { fx->setLook("presence", Look::mix(from, to, a->value())); });
    QObject::connect(a, &Anim::finished, w, [w, keep] {
        if (keep) {
            w->hide();
            w->setProperty("kestrova.leaving", false);
        } else {
            w->deleteLater();
        }
    });
    a->run(0, 1, curve);
}

bool leaving(const QWidget* w) { return w->property("kestrova.leaving").toBool(); }

}  // namespace Presence

}  // namespace kestrova
