#pragma once

#include "core/Clock.h"
#include "engine/monitor/Browsers.h"
#include "engine/monitor/Grouping.h"
#include "engine/monitor/Leftover.h"
#include "engine/monitor/MonitorCore.h"
#include "engine/monitor/Snapshot.h"
#include "engine/monitor/Vitals.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestrova::Tools {

// One recommendation as the report prints it.
struct Suggestion {
    bool now = false;
    std::string label;  // the reason's label, "Slow now" ...
    std::string title;
    std::string why;
    std::string effect;
};

// A browser with an update waiting for its relaunch.
struct WaitingUpdate {
    std::string name;
    Browsers::PendingUpdate update;
};

// Everything the report prints, read from a sampled monitor.
struct SpeedFacts {
    Vitals vitals;
    std::vector<AppUsage> apps;  // the monitor's order: busiest first
    std::vector<Leftover> leftovers;
    std::optional<Snapshot> snapshot;
    std::vector<AppUsage> slow;
    std::vector<WaitingUpdate> updates;
    std::int64_t cores = 1;
    Date now = 0;
    bool debug = false;  // BW_DEBUG is set: process lines under each app by memory
    std::vector<Suggestion> suggestions;
};

using UpdateLookup = std::function<std::optional<Browsers::PendingUpdate>(const Browsers::App&, const Snapshot*)>;

// The facts of a sampled monitor; the browsers among its applications, in
// its order, are asked `pending` for a waiting update.
SpeedFacts speedFacts(const MonitorCore& monitor, std::int64_t cores, Date now, bool debug,
                      const UpdateLookup& pending);

// Every line of the report, each printed with one line end.
std::vector<std::string> speedReportLines(const SpeedFacts& facts);

// "--speed": two samples of the machine 3 seconds apart, printed as the
// vitals, the busiest and biggest applications, the leftover developer
// processes, the slow background applications with the browsers waiting for
// an update, and the suggestions. Writes nothing to disk.
bool speedReport();

}  // namespace kestrova::Tools
