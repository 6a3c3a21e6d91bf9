/*
 * Works out how far an animation has come at a given time. seconds() tells when a curve is done,
 * and at() uses it both to end at exactly 1 and to scale time for the linear and eased kinds.
 * Eased kinds go through the bezier solver, springs through a closed formula, so at() keeps no
 * state and takes times in any order.
 */
#include "ui/design/Curve.h"

#include <algorithm>
#include <cmath>

namespace kestrova {

namespace {

constexpr double pi = 3.14159265358979323846;

// y on a cubic bezier from (0,0) to (1,1) at the x given.
double bezier(double x1, double y1, double x2, double y2, double x) {
    auto coord = [](double a, double b, double u) {
        double v = 1 - u;
        return 3 * v * v * u * a + 3 * v * u * u * b + u * u * u;
    };
    auto slope = [](double a, double b, double u) {
        double v = 1 - u;
        return 3 * v * v * a + 6 * v * u * (b - a) + 3 * u * u * (1 - b);
    };
    // Newton's method looks for the parameter u whose x is the one asked for. It stops where the
    // slope is nearly flat, since dividing by it would throw u far off; bisection takes over if x
    // is still missed by more than 1e-5.
    double u = x;
    for (int i = 0; i < 8; ++i) {
        double err = coord(x1, x2, u) - x;
        double d = slope(x1, x2, u);
        if (std::abs(err) < 1e-7) break;
        if (std::abs(d) < 1e-6) break;
        u = std::clamp(u - err / d, 0.0, 1.0);
    }
    if (std::abs(coord(x1, x2, u) - x) > 1e-5) {  // fall back to bisection
        double lo = 0, hi = 1;
        for (int i = 0; i < 40; ++i) {
            u = (lo + hi) / 2;
            (coord(x1, x2, u) < x ? lo : hi) = u;
        }
    }
    return coord(y1, y2, u);
}

struct SpringTerms {
    double w0, zeta;
};

double springAt(const SpringTerms& s, double t) {
    double zw = s.zeta * s.w0;
    if (s.zeta < 1) {
        double wd = s.w0 * std::sqrt(1 - s.zeta * s.zeta);
        return 1 - std::exp(-zw * t) * (std::cos(wd * t) + zw / wd * std::sin(wd * t));
    }
    // From a damping of 1 up, wd would be zero or the root of a negative number, so the critically
    // damped form stands in.
    return 1 - std::exp(-s.w0 * t) * (1 + s.w0 * t);
}

}  // namespace

Curve Curve::linear(double seconds) { return {Kind::linear, seconds, 0, 1}; }
Curve Curve::easeOut(double seconds) { return {Kind::easeOut, seconds, 0, 1}; }
Curve Curve::easeInOut(double seconds) { return {Kind::easeInOut, seconds, 0, 1}; }
Curve Curve::spring(double response, double damping) { return {Kind::spring, 0, response, damping}; }

Curve Curve::within(double share) const {
    Curve out = *this;
    out.tolerance = std::clamp(share, 0.001, 1.0);
    return out;
}

Curve Curve::of(const Animation& a) {
    if (a.kind == Animation::Kind::spring) return spring(a.response, a.damping);
    return easeOut(a.duration);
}

double Curve::seconds() const {
    if (kind != Kind::spring) return std::max(duration, 0.0);
    if (response <= 0) return 0;
    double w0 = 2 * pi / response;
    double zeta = std::max(damping, 0.01);
    double zw = zeta * w0;
    double amp = 1;
    if (zeta < 1) {
        double wd = w0 * std::sqrt(1 - zeta * zeta);
        amp = std::sqrt(1 + (zw / wd) * (zw / wd));
    } else {
        amp = 4;  // covers the (1 + w0 t) factor well past its peak
    }
    // Solves amp × exp(-zw × t) = tolerance for t. A spring of 0.5 / 0.85 has zw about 10.7 and
    // amp about 1.9, so it is done after about 0.71 s; a tolerance of 0.1 brings that down to
    // about 0.28 s.
    return std::max(std::log(amp / tolerance) / zw, 0.0);
}

double Curve::at(double t) const {
    double total = seconds();
    if (t <= 0) return 0;
    if (t >= total) return 1;
    // A curve of no length has returned by here, so the divisions below never meet a zero total or
    // response.
    switch (kind) {
        case Kind::linear: return t / total;
        case Kind::easeOut: return bezier(0, 0, 0.58, 1, t / total);
        case Kind::easeInOut: return bezier(0.42, 0, 0.58, 1, t / total);
        case Kind::spring: return springAt({2 * pi / response, std::max(damping, 0.01)}, t);
    }
    return 1;
}

namespace Curves {
Curve armCountdown() { return Curve::linear(4.0); }
Curve failShake() { return Curve::linear(0.45); }
Curve iconHover() { return Curve::easeOut(0.18); }
Curve hoverWash() { return Curve::easeOut(0.18); }
Curve pressScale() { return Curve::easeOut(0.12); }
Curve tabHover() { return Curve::easeOut(0.2); }
Curve countBadge() { return Curve::spring(0.3, 0.825); }
Curve miniTabs() { return Curve::spring(0.3, 0.85); }
Curve stackedBar() { return Curve::spring(0.5, 0.85); }
Curve ringChange() { return Curve::spring(0.8, 0.9); }
Curve ringDrawIn() { return Curve::spring(1.0, 0.9); }
Curve heroIcon() { return Curve::spring(0.35, 0.825); }

Curve shineSweep(double slow) { return Curve::easeInOut(0.75 * slow); }
double emitterStop(double slow) { return 0.12 * slow; }
// Index 10 waits as long as 8, 0.28 s with slow at 1; a negative index does not wait.
double staggerDelay(int index, double slow) { return std::clamp(index, 0, 8) * 0.035 * slow; }
}  // namespace Curves

}  // namespace kestrova
