#pragma once

#include <optional>
#include <string>

namespace kestrova {

// A shared animation as plain data; the design layer turns it into curves.
struct Animation {
    enum class Kind { easeOut, spring };
    Kind kind = Kind::easeOut;
    double duration = 0;  // ease-out: seconds
    double response = 0;  // spring: seconds
    double damping = 1;   // spring: damping fraction
    bool operator==(const Animation&) const = default;
};

namespace Motion {
// Every animation time is multiplied by this (KESTROVA_SLOWMO, at least 0.1).
double slow();
// The rule behind slow(): unset, empty or not a number gives 1; below 0.1
// (and "nan") gives 0.1.
double slowFactor(const std::optional<std::string>& value);

// The shared animations with every time multiplied by `slow`; the functions
// below give them at slow().
struct Animations {
    Animation quick, hover, enter, press, snappy, smooth, bouncy;
};
Animations at(double slow);

const Animation& quick();
const Animation& hover();
const Animation& enter();
const Animation& press();
const Animation& snappy();
const Animation& smooth();
const Animation& bouncy();
}  // namespace Motion

}  // namespace kestrova
