#pragma once

#include "core/Clock.h"
#include "engine/monitor/Grouping.h"
#include "engine/monitor/Snapshot.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace kestrova {

class History;
class MonitorCore;

// Where an alert goes: the notifications in the application.
class AlertPoster {
public:
    virtual ~AlertPoster() = default;
    // One or two applications keeping the processor busy in the background.
    virtual void slow(const std::vector<AppUsage>& apps) = 0;
    // Memory tight for ten minutes; `biggest` may be quit to help. `swap`:
    // bytes in use, in `places`.
    virtual void memory(const std::optional<AppUsage>& biggest, std::int64_t swap,
                        const SwapPlaces& places) = 0;
};

// Once a minute: tell the user of applications slowing the machine, else
// of memory that stayed tight. At most one alert a minute, and each subject
// at most once in 72,000 seconds, remembered in the history.
namespace Alerts {

inline constexpr const char* memoryKey = "memory";
inline constexpr const char* slowKeyPrefix = "slow:";

void evaluate(const MonitorCore& monitor, History& history, AlertPoster& poster, Date now);

}  // namespace Alerts

}  // namespace kestrova
