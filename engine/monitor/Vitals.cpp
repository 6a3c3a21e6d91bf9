/*
 * Turns one probe's counters and a separately supplied processor share into a published reading,
 * and derives uptime from its boot date.
 */
#include "engine/monitor/Vitals.h"

#include <cmath>

namespace kestrova {

Vitals Vitals::of(std::optional<double> cpu, const SystemReading& reading) {
    Vitals v(reading.bootDate);
    v.cpu = cpu;
    v.pressure = reading.pressureLevel;
    v.freePercent = reading.freePercent;
    v.compressed = reading.compressed;
    v.swapUsed = reading.swapUsed;
    v.swapTotal = reading.swapTotal;
    v.swappedOut = reading.swappedOut;
    v.thermal = reading.thermal;
    v.swapPlaces = reading.swapPlaces;
    return v;
}

std::int64_t Vitals::uptimeDays(Date now) const {
    const double days = (now - boot) / 86400;
    // Converting NaN or infinity to an integer is undefined, so this check must precede the cast,
    // which truncates: 1.9 days gives 1.
    if (!std::isfinite(days) || days <= 0) return 0;
    return static_cast<std::int64_t>(days);
}

}  // namespace kestrova
