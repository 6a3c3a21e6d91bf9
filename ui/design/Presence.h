#pragma once

#include "ui/design/Curve.h"
#include "ui/design/VisualEffect.h"

class QWidget;

namespace kestrova {

// How a view enters and leaves: the look it has just before it is inserted
// and the look it fades to when removed (both move to or from the identity).
struct Transition {
    Look insertion;
    Look removal;

    static Transition opacity();
    // Rises 14 points, grows from 98.5 % and fades in; leaves by fading.
    static Transition rise();
    // Custom rise-and-fade from these values, symmetric for removal.
    static Transition riseFade(double y, double scale, double opacity);
    static Transition scale(double from, QPointF anchor = {0.5, 0.5});
    static Transition moveBottom(double distance);
    static Transition asymmetric(const Transition& in, const Transition& out);
};

// Inserting shows the widget and animates it from the transition's
// insertion look; removing stops it taking the mouse, animates it to the
// removal look and then deletes it (or hides it when keep is true).
namespace Presence {
void insert(QWidget* w, const Transition& t, const Curve& curve);
void remove(QWidget* w, const Transition& t, const Curve& curve, bool keep = false);
// True while a removal of w is under way.
bool leaving(const QWidget* w);
}  // namespace Presence

}  // namespace kestrova
