#pragma once

#include "core/Clock.h"
#include "engine/monitor/Snapshot.h"

#include <cstdint>
#include <optional>

namespace kestrova {

// The machine reading the monitor publishes: the smoothed processor share
// and the latest probe's counters.
struct Vitals {
    std::optional<double> cpu;  // percent busy 0..100, smoothed; none until two probes were applied
    std::int64_t pressure = 1;  // 1 normal, 2 warning, 4 critical
    std::int64_t freePercent = 100;
    CompressedRoom compressed;
    std::int64_t swapUsed = 0;    // bytes
    std::int64_t swapTotal = 0;   // bytes
    std::int64_t swappedOut = 0;  // bytes
    Date boot = 0;
    std::int64_t thermal = 0;  // 0 nominal .. 3 critical
    SwapPlaces swapPlaces;

    explicit Vitals(Date made = SystemClock::shared().now()) : boot(made) {}
    // `cpu` with every other field copied from `reading`.
    static Vitals of(std::optional<double> cpu, const SystemReading& reading);

    bool memoryTight() const { return pressure > 1; }
    // Whole days since boot, never below 0.
    std::int64_t uptimeDays(Date now) const;

    bool operator==(const Vitals&) const = default;
};

}  // namespace kestrova
