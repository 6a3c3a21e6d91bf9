/*
 * Gives wall-clock time as fractional seconds since 1970, through one stateless clock that callers
 * can share.
 */
#include "core/Clock.h"

#include <chrono>

namespace kestrova {

Date SystemClock::now() const {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

const SystemClock& SystemClock::shared() {
    static const SystemClock clock;
    return clock;
}

}  // namespace kestrova
