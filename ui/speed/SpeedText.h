#pragma once

#include "app/ModelRecords.h"
#include "app/Rec.h"
#include "core/Clock.h"
#include "core/Palette.h"
#include "engine/monitor/Grouping.h"
#include "engine/monitor/Leftover.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kestrova::SpeedText {

// A number that is not finite counts as 0, before any rounding.
double finite(double v);
// Halves away from zero, after `finite`.
long long whole(double v);
// The text with its first character upper-cased (ASCII), the rest unchanged.
std::string capitalizedFirst(const std::string& text);

// What a status or reading pill shows.
struct Pill {
    std::string text;
    Color fg;
    Color bg;
    bool pulse = false;
    std::optional<std::string> symbol;
    bool operator==(const Pill&) const = default;
};

// The screen's status: slow applications win over tight memory.
Pill status(std::size_t slowApps, bool memoryTight);
inline constexpr const char* liveTip =
    "Updates every 3 seconds while this window is open, and once a minute in the background. Alerts come only "
    "when a slowdown lasts 10 minutes.";
inline constexpr const char* noteLead = "Real fixes only. ";
inline constexpr const char* noteRest =
    "Kestrova never \u201c" "cleans\u201d memory or \u201cdrops caches\u201d. The system already uses free memory "
    "well, and emptying it makes the next minutes slower.";

// --- Processor card.
inline constexpr double freedSeconds = 180;
// The shares quits freed less than 180 s ago, summed (percent of the machine).
double freedShare(const std::map<std::string, FreedShare>& freed, Date now);
// "12% freed" from a share of at least 1, else none.
std::optional<Pill> freedPill(double share);
std::string processorValue(std::optional<double> cpu);  // "…" before the first reading
std::string processorInfo(std::int64_t cores);
std::string processorSub(std::int64_t cores);

// --- Memory card. `compressed`: the room the compressed memory in use
// (zram or zswap, named by `places`) takes, each its own; the info names
// both while both hold memory, the one line below the bar the one holding
// more; nothing is said of it without one.
Pill memoryPill(std::int64_t pressure);
std::string memoryInfo(std::int64_t pressure, const CompressedRoom& compressed, std::int64_t physical,
                       const SwapPlaces& places);
std::string memoryValue(std::int64_t freePercent);
std::string memorySub(const CompressedRoom& compressed, std::int64_t physical, const SwapPlaces& places);
// The used and free fractions of the bar, each 0..1.
std::pair<double, double> memoryFractions(std::int64_t freePercent);

// --- Swap card: only partitions and files are on the disk; zram is
// compressed memory.
std::string swapInfo(std::int64_t swappedOut, std::int64_t days, const SwapPlaces& places);
Color swapValueColor(std::int64_t swapUsed);
std::string swapSub(std::int64_t swapTotal, const SwapPlaces& places);
double swapFraction(std::int64_t used, std::int64_t total);

// --- Uptime card.
// Whole hours since boot, never below 0.
std::int64_t uptimeHours(Date boot, Date now);
struct Reading {
    std::string value;
    std::string unit;
    bool operator==(const Reading&) const = default;
};
Reading uptime(std::int64_t days, std::int64_t hours);
std::string uptimeSub(Date boot);
Pill heatPill(std::int64_t thermal);
std::string heatTip(std::int64_t thermal);
double hourFraction(std::int64_t hours);
inline constexpr std::int64_t maxCells = 30;
std::int64_t cellCount(std::int64_t days);
double cellOpacity(std::int64_t index, std::int64_t count);

// --- Causes.
inline constexpr const char* causesTip =
    "Ranked by how much each one slows your computer right now. Every fix here quits, stops or restarts something, so "
    "the processor or memory it held really comes back.";
inline constexpr const char* keptTip =
    "Your Claude sessions run here, including the one working right now. Kestrova never stops them.";
// The recommendations whose fix quits, relaunches, stops or restarts, in the advisor's order.
std::vector<Rec> causes(const std::vector<Rec>& recs);
// The first group carrying Claude's bundle identifier exactly.
std::optional<AppUsage> claude(const std::vector<AppUsage>& apps);
std::string claudeShare(double cores, std::int64_t machineCores);

// --- One cause row.
// `app`: the monitor's group for a quit or relaunch, when it still has it.
std::string causeTitle(const Rec& rec, const std::optional<AppUsage>& app);
Reading causeValue(const Rec& rec, std::int64_t swapUsed);
struct FixLook {
    bool done = false;  // the green mark instead of the button
    std::string label;
    bool spinner = false;
    bool clock = false;
    bool warn = false;
    bool countdown = false;
    Color valueColor;
    double opacity = 1;
    bool operator==(const FixLook&) const = default;
};
FixLook fixLook(const Rec& rec, std::optional<RecState> state, bool armed);

// --- Who uses the machine.
struct WhoRow {
    std::string id;
    std::string name;
    std::string sub;
    std::string symbol;
    Color tint;
    std::optional<std::string> appPath;
    double value = 0;  // percent of the processor, or bytes
    std::string label;
    bool operator==(const WhoRow&) const = default;
};
inline constexpr std::size_t whoShown = 7;
inline constexpr double barFloor = 0.015;
std::vector<WhoRow> whoRows(WhoMode mode, const std::vector<AppUsage>& apps, const std::vector<Leftover>& leftovers,
                            std::int64_t memoryCounted, std::optional<double> cpu, std::int64_t cores, Date now);
std::vector<double> whoFractions(const std::vector<WhoRow>& rows);
std::string whoTotals(WhoMode mode, std::optional<double> cpu, std::int64_t memoryCounted, std::int64_t physical);
std::string whoTip(WhoMode mode, std::int64_t cores, std::int64_t physical, const SwapPlaces& places);

}  // namespace kestrova::SpeedText
