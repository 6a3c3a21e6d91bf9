#pragma once

#include "core/Motion.h"

namespace kestrova {

// A timing curve: progress from 0 to 1 over time. Springs follow a damped
// harmonic oscillator, so a bouncy one passes 1 before it settles.
struct Curve {
    enum class Kind { linear, easeOut, easeInOut, spring };
    Kind kind = Kind::linear;
    double duration = 0;  // linear and eased curves: seconds
    double response = 0;  // spring: seconds for one undamped swing
    double damping = 1;   // spring: damping fraction
    // Spring: how near its target, as a share of the whole change, it
    // counts as done. A change of a few points is done once what is left
    // of it can no longer be seen.
    double tolerance = 0.001;

    static Curve linear(double seconds);
    static Curve easeOut(double seconds);    // cubic-bezier(0, 0, 0.58, 1)
    static Curve easeInOut(double seconds);  // cubic-bezier(0.42, 0, 0.58, 1)
    static Curve spring(double response, double damping);
    // A shared token; its times already carry the slow-motion factor.
    static Curve of(const Animation& a);
    // The same curve, done once within `share` of its target (at least the
    // usual 0.1 %, at most the whole change).
    Curve within(double share) const;

    // Time until the curve is done: its duration, or for a spring the time
    // after which it stays within its tolerance of its target.
    double seconds() const;
    // Progress at t seconds after the start; exactly 1 from seconds() on.
    double at(double t) const;
    bool operator==(const Curve&) const = default;
};

// Fixed animations keep their own times; the layer animations multiply theirs
// by the slow-motion factor, which is passed in so it can be tested.
namespace Curves {
Curve armCountdown();  // linear 4 s, matches the model's arming window
Curve failShake();     // linear 0.45 s
Curve iconHover();     // ease-out 0.18 s
Curve hoverWash();     // ease-out 0.18 s
Curve pressScale();    // ease-out 0.12 s
Curve tabHover();      // ease-out 0.2 s
Curve countBadge();    // spring 0.3 / 0.825
Curve miniTabs();      // spring 0.3 / 0.85
Curve stackedBar();    // spring 0.5 / 0.85
Curve ringChange();    // spring 0.8 / 0.9
Curve ringDrawIn();    // spring 1.0 / 0.9
Curve heroIcon();      // spring 0.35 / 0.825

Curve shineSweep(double slow);                // ease-in-out 0.75 s × slow
double emitterStop(double slow);              // 0.12 s × slow
double staggerDelay(int index, double slow);  // min(index, 8) × 0.035 s × slow
}  // namespace Curves

}  // namespace kestrova
