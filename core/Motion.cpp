/*
 * Builds the shared animations with their times multiplied by one factor. slow() reads that factor
 * from the environment on first use and live() keeps the resulting set, so the references handed
 * out stay valid until exit and later changes to the setting have no effect. at() builds a fresh
 * set for a given factor.
 */
#include "core/Motion.h"

#include "core/Environment.h"
#include "core/Num.h"

#include <cmath>

namespace kestrova::Motion {

double slowFactor(const std::optional<std::string>& value) {
    double f = 1;
    if (value)
        if (auto parsed = Num::parseDouble(*value)) f = *parsed;
    if (std::isnan(f)) return 0.1;
    return f > 0.1 ? f : 0.1;
}

double slow() {
    static const double factor = slowFactor(Environment::current().slowMotion);
    return factor;
}

namespace {
Animation ease(double seconds, double slow) { return {Animation::Kind::easeOut, seconds * slow, 0, 1}; }
Animation spring(double response, double damping, double slow) {
    // Damping is a fraction, not a time, so it is not scaled.
    return {Animation::Kind::spring, 0, response * slow, damping};
}

const Animations& live() {
    static const Animations animations = at(slow());
    return animations;
}
}  // namespace

Animations at(double slow) {
    // Filled by position: the order must match the fields of Animations, since a swap would still
    // compile.
    return {ease(0.14, slow),         ease(0.16, slow),         ease(0.28, slow),
            spring(0.20, 0.72, slow), spring(0.30, 0.86, slow), spring(0.44, 0.88, slow),
            spring(0.38, 0.62, slow)};
}

const Animation& quick() { return live().quick; }
const Animation& hover() { return live().hover; }
const Animation& enter() { return live().enter; }
const Animation& press() { return live().press; }
const Animation& snappy() { return live().snappy; }
const Animation& smooth() { return live().smooth; }
const Animation& bouncy() { return live().bouncy; }

}  // namespace kestrova::Motion
