#pragma once

#include "app/Rec.h"
#include "core/Clock.h"
#include "core/Finding.h"
#include "engine/monitor/Browsers.h"
#include "engine/monitor/MonitorCore.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace kestrova {

class History;

// The seven rules that turn the machine's state into the recommendations:
// slow applications, low disk, leftover processes, a browser to relaunch,
// a restart, old caches and idle projects. Keeps nothing and changes
// nothing; the same inputs at the same moment give an equal list.
namespace Advisor {

// A browser's update waiting for a relaunch.
using PendingUpdateLookup =
    std::function<std::optional<Browsers::PendingUpdate>(const Browsers::App&, const Snapshot*)>;

struct Inputs {
    Date now = 0;
    std::int64_t cores = 1;  // the active processor count
    // The model's side.
    std::int64_t free = 0;  // available bytes of the disk reading
    std::optional<Date> lastScan;
    std::span<const CleanItem> items;
    // None: the rules that read the monitor add nothing.
    const MonitorCore* monitor = nullptr;
    // None: nothing is snoozed and no reminder is set.
    const History* history = nullptr;
    // Browsers::pendingUpdate when empty.
    PendingUpdateLookup pendingUpdate;
};

inline constexpr std::int64_t safeForCaches = 1 * GB;
inline constexpr std::int64_t oldCachesAtLeast = 300 * MB;
inline constexpr std::int64_t idleProjectsAtLeast = 1 * GB;
inline constexpr std::int64_t bigBrowser = 3 * GB;

// The act-now group, then the can-wait group, in the order the rules
// append; snoozed ones keep their place with `now` false.
std::vector<Rec> recommendations(const Inputs& inputs);

// A percentage as a whole number, halves away from zero; 0 for a number
// that is not finite.
double wholePercent(double cores, std::int64_t of);

}  // namespace Advisor

}  // namespace kestrova
