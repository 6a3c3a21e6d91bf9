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
Animation ease(double seconds) { return {Animation::Kind::easeOut, seconds * slow(), 0, 1}; }
Animation spring(double response, double damping) {
    return {Animation::Kind::spring, 0, response * slow(), damping};
}
}  // namespace

const Animation& quick() {
    static const Animation a = ease(0.14);
    return a;
}
const Animation& hover() {
    static const Animation a = ease(0.16);
    return a;
}
const Animation& enter() {
    static const Animation a = ease(0.28);
    return a;
}
const Animation& press() {
    static const Animation a = spring(0.20, 0.72);
    return a;
}
const Animation& snappy() {
    static const Animation a = spring(0.30, 0.86);
    return a;
}
const Animation& smooth() {
    static const Animation a = spring(0.44, 0.88);
    return a;
}
const Animation& bouncy() {
    static const Animation a = spring(0.38, 0.62);
    return a;
}

}  // namespace kestrova::Motion
