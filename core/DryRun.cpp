/*
 * Reads the pretend mode from the given environment and turns seconds into a sleep.
 */
#include "core/DryRun.h"

#include <thread>

namespace kestrova::DryRun {

std::optional<std::string> mode(const Environment& env) { return env.dryRun; }
bool on(const Environment& env) { return mode(env).has_value(); }
bool fails(const Environment& env) { return mode(env) == "fail"; }

void pause(double seconds) {
    pauseWith(seconds, [](std::chrono::microseconds t) { std::this_thread::sleep_for(t); });
}

void pauseWith(double seconds, const std::function<void(std::chrono::microseconds)>& sleep) {
    // Negated so that NaN is turned away too.
    if (!(seconds > 0)) return;
    // Parts below a microsecond are cut off: 0.25 gives 250000.
    sleep(std::chrono::microseconds(static_cast<std::int64_t>(seconds * 1e6)));
}

}  // namespace kestrova::DryRun
