/*
 * Turns the machine's readings into the words, colours, fractions and rows shown on the Speed tab.
 * The functions take what they need as arguments and keep no state, so the widgets may call them
 * on each sample and compare the results to decide what to rebuild. Pressure, heat, days and
 * shares are turned into pills and sentences by fixed thresholds, while recommendations pass
 * through causes() first and then get a title, a value and a button look. App groups go through
 * whoRows(), whose rows whoFractions() scales into bar lengths. Measured doubles pass through
 * finite() before they are cast, since casting NaN or infinity to an integer is undefined.
 */
#include "ui/speed/SpeedText.h"

#include "app/SwapText.h"
#include "core/Fmt.h"
#include "core/PlatformWords.h"
#include "core/Text.h"
#include "core/Units.h"
#include "engine/monitor/UseOrder.h"
#include "ui/window/AppColor.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace kestrova::SpeedText {

namespace {

// Singular for exactly 1, so zero reads "0 days".
std::string plural(long long n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The background comes in at full strength and is thinned here by alpha; the text colour is used
// as given.
Pill pill(std::string text, const Color& fg, const Color& bg, double alpha, bool pulse = false,
          std::optional<std::string> symbol = {}) {
    return {std::move(text), fg, bg.opacity(alpha), pulse, std::move(symbol)};
}

}  // namespace

double finite(double v) { return std::isfinite(v) ? v : 0; }

// llround has no specified result for NaN or infinity, so those become 0 first.
long long whole(double v) { return std::llround(finite(v)); }

std::string capitalizedFirst(const std::string& text) {
    std::string out = text;
    // toupper is undefined for a negative char, hence the trip through unsigned char; the empty
    // check guards out[0].
    if (!out.empty()) out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
    return out;
}

// SpeedView::refresh rebuilds its pill only when this text changes, so two states that differ just
// in colour or pulse need different words as well.
Pill status(std::size_t slowApps, bool memoryTight) {
    if (slowApps > 0)
        return pill("Slow: " + std::to_string(slowApps) + (slowApps == 1 ? " app" : " apps") +
                        " busy in the background",
                    Palette::orangeText, Palette::orange, 0.14, true);
    if (memoryTight) return pill("Memory tight", Palette::amberText, Palette::amber, 0.12);
    return pill("Running well", Palette::greenText, Palette::green, 0.12, false, "checkmark");
}

// Old entries are skipped, not erased, so the caller's map is left as it was. Shares of 8 and 5
// freed 60 s and 200 s ago sum to 8.
double freedShare(const std::map<std::string, FreedShare>& freed, Date now) {
    double sum = 0;
    for (const auto& [id, entry] : freed)
        if (now - entry.at < freedSeconds) sum += finite(entry.share);
    return sum;
}

std::optional<Pill> freedPill(double share) {
    // NaN would pass the test below, because comparing it with 1 is false, and would then reach
    // the integer cast.
    share = finite(share);
    if (share < 1) return std::nullopt;
    // The cast cuts instead of rounding: 12.9 reads "12% freed". With shares below 1 already
    // turned away, "0% freed" cannot appear.
    return pill(std::to_string(static_cast<long long>(share)) + "% freed", Palette::greenText, Palette::green, 0.12);
}

// No reading and a reading of 0 stay apart: the first shows the ellipsis, the second "0%".
std::string processorValue(std::optional<double> cpu) {
    if (!cpu) return "\u2026";
    return std::to_string(whole(*cpu)) + "%";
}

std::string processorInfo(std::int64_t cores) {
    return "Measured across all " + std::to_string(cores) +
           " cores. 100% would mean every core is busy. Quitting an app takes its share off at once.";
}

std::string processorSub(std::int64_t cores) { return "Coloured by app, " + std::to_string(cores) + " cores"; }

// 4 and up is critical, 2 and 3 are tight, anything lower is fine. MemoryVital::refresh folds the
// pressure at the same limits before it calls this, so a changed limit has to change in both
// places.
Pill memoryPill(std::int64_t pressure) {
    if (pressure >= 4) return pill("Critical", Palette::red, Palette::red, 0.14);
    if (pressure >= 2) return pill("Tight", Palette::amberText, Palette::amber, 0.12);
    return pill("Fine", Palette::greenText, Palette::green, 0.12);
}

// Builds the sentence from shared pieces: what compresses, what that takes now, and what the user
// feels. Pressure below 2 gives the calm text; otherwise the text depends on whether memory can go
// to disk, is only compressed, or can do neither.
std::string memoryInfo(std::int64_t pressure, const CompressedRoom& compressed, std::int64_t physical,
                       const SwapPlaces& places) {
    // Compressed memory lives in zram or zswap, each with its own figure;
    // without either there is none to speak of.
    std::string name, figures;
    // Names and figures are joined in the same order, so the first figure belongs to the first
    // name: two entries give "A and B, which take X and Y now".
    const auto held = SwapText::compressors(places.compressor, compressed);
    for (const auto& [compressor, bytes] : held) {
        name += (name.empty() ? "" : " and ") + compressor;
        figures += (figures.empty() ? "" : " and ") + Fmt::bytes(bytes);
    }
    // With nothing held this is a clause without a figure. Each use below is therefore guarded by
    // name.empty().
    const std::string which = (held.size() > 1 ? ", which take " : ", which takes ") + figures + " now";
    const std::string compresses = name.empty() ? std::string() : " compresses memory in " + name + which;
    if (pressure < 2)
        return std::string(PlatformWords::TheSystem) + " has room to spare." +
               (name.empty() ? std::string()
                             : " It fits more in by keeping some memory compressed in " + name + which +
                                   ". That is normal.");
    const std::string want = "Your apps want more than your " + Fmt::ram(physical);
    const std::string lag = " That is the lag you feel.";
    // Disk is tested before compression because its sentence can carry both: the compression
    // clause goes in when there is one, and the rest goes to disk. The next branch then means
    // compression without disk.
    if (places.disk)
        return want + ", so " + PlatformWords::theSystem +
               (name.empty() ? " moves memory to disk." : compresses + ", and moves the rest to disk.") +
               " Switching apps then waits on the disk." + lag;
    if (!name.empty())
        return want + ", so " + PlatformWords::theSystem + compresses +
               ". Switching apps then waits while it is unpacked." + lag;
    return want + ", and with no swap " + PlatformWords::theSystem +
           " makes room by reading files from the disk again. Switching apps then waits on the disk." + lag;
}

std::string memoryValue(std::int64_t freePercent) { return std::to_string(freePercent) + "%"; }

std::string memorySub(const CompressedRoom& compressed, std::int64_t physical, const SwapPlaces& places) {
    // One line has room for one figure: the compressor holding more, by its
    // own; the card's info names both.
    const auto held = SwapText::compressors(places.compressor, compressed);
    // front() is read only when the list has an entry, and the figure shown follows the order
    // SwapText::compressors returns.
    return "of " + Fmt::ram(physical) +
           (held.empty() ? std::string() : ", " + held.front().first + " takes " + Fmt::bytes(held.front().second));
}

// The percentage is held to 0..100 first, so the two parts sum to 1 and neither turns negative. 37
// gives 0.63 used and 0.37 free; 120 gives 0 and 1.
std::pair<double, double> memoryFractions(std::int64_t freePercent) {
    const double free = std::clamp<double>(static_cast<double>(freePercent), 0, 100) / 100;
    return {1 - free, free};
}

std::string swapInfo(std::int64_t swappedOut, std::int64_t days, const SwapPlaces& places) {
    if (!places.disk && !places.zram)
        return std::string("Your ") + PlatformWords::computer +
               " has no swap, so memory that does not fit in RAM has nowhere to go.";
    // The last case can only mean disk, since having neither place has already returned above.
    const std::string kept = places.zram && places.disk ? "kept compressed in zram or parked on your disk"
                             : places.zram              ? "kept compressed in zram"
                                                        : "parked on your disk";
    // swappedOut is described as the amount written since the restart, so it may differ from the
    // amount in use that the card shows as its reading.
    return "Memory that did not fit in RAM, " + kept + ". " + std::string(PlatformWords::TheSystem) +
           " has written " + Fmt::bytes(swappedOut) + " of it since you last restarted, " +
           plural(days, "day", "days") + " ago. A restart empties it.";
}

// Exactly 1 GB already turns the figure orange.
Color swapValueColor(std::int64_t swapUsed) { return swapUsed >= GB ? Palette::orange : Palette::text; }

std::string swapSub(std::int64_t swapTotal, const SwapPlaces& places) {
    if (swapTotal < 1) return "None in use";
    const std::string where = SwapText::where(places);
    // The comma carries no space of its own: the text from SwapText::where has to bring its
    // leading space, as it also must in whoTip.
    return "of " + Fmt::bytes(swapTotal) + (where.empty() ? std::string() : "," + where);
}

// A total below 1 would mean dividing by zero or by a negative size, so the bar is empty then. 1
// of 4 gives 0.25, and a used figure above the total stops at a full bar.
double swapFraction(std::int64_t used, std::int64_t total) {
    if (total < 1) return 0;
    return std::clamp(static_cast<double>(used) / static_cast<double>(total), 0.0, 1.0);
}

// Rounds down, so 5,399 seconds count as 1 hour. The finite test must come before the cast,
// because NaN is not below 0 and would slip past the second test alone. A boot time later than now
// gives 0.
std::int64_t uptimeHours(Date boot, Date now) {
    const double hours = std::floor((now - boot) / 3600);
    if (!std::isfinite(hours) || hours < 0) return 0;
    return static_cast<std::int64_t>(hours);
}

// From the first full day the hours are dropped: 3 days and 76 hours reads "3 days". `hours` is
// the total since boot, not the remainder after the days.
Reading uptime(std::int64_t days, std::int64_t hours) {
    if (days < 1) return {std::to_string(hours), hours == 1 ? "hour" : "hours"};
    return {std::to_string(days), days == 1 ? "day" : "days"};
}

std::string uptimeSub(Date boot) { return "Since " + Fmt::dayMonth(boot) + ", " + Fmt::clock(boot, boot); }

// 3 and up is too hot, exactly 2 is hot, and 1 or less counts as normal. UptimeVital::refresh
// folds the level at the same limits and has to change along with these.
Pill heatPill(std::int64_t thermal) {
    const std::string symbol = "thermometer.medium";
    if (thermal >= 3) return pill("Too hot", Palette::red, Palette::red, 0.14, false, symbol);
    if (thermal == 2) return pill("Hot", Palette::orangeText, Palette::orange, 0.14, false, symbol);
    return pill("Heat normal", Palette::greenText, Palette::green, 0.12, false, symbol);
}

// Splits once, at 2, so the hot and too hot pills share a sentence.
std::string heatTip(std::int64_t thermal) {
    return std::string(PlatformWords::TheSystem) +
           (thermal >= 2 ? " is slowing the processor to cool down. Quitting busy apps helps."
                         : " reports no heat limits, so nothing is being slowed down to cool off.");
}

// The bar stands for one day: 6 hours fill 0.25 of it. The cap holds for hours past 24, and the
// lower end relies on uptimeHours not going below 0.
double hourFraction(std::int64_t hours) { return std::min(static_cast<double>(hours) / 24, 1.0); }

// 45 days give 30 cells, and a negative count gives none.
std::int64_t cellCount(std::int64_t days) { return std::clamp<std::int64_t>(days, 0, maxCells); }

double cellOpacity(std::int64_t index, std::int64_t count) {
    if (count < 1) return 1;
    return 0.25 + 0.75 * static_cast<double>(index + 1) / static_cast<double>(count);
}

std::vector<Rec> causes(const std::vector<Rec>& recs) {
    std::vector<Rec> out;
    for (const auto& rec : recs) {
        // Each kind is listed and there is no default, so a compiler with switch warnings on
        // points here when a kind is added and someone must decide whether it is a cause.
        switch (rec.action.kind) {
        case RecAction::Kind::quit:
        case RecAction::Kind::relaunch:
        case RecAction::Kind::stopLeftovers:
        case RecAction::Kind::restart: out.push_back(rec); break;
        case RecAction::Kind::freeItems:
        case RecAction::Kind::open:
        case RecAction::Kind::clearCaches: break;
        }
    }
    return out;
}

std::optional<AppUsage> claude(const std::vector<AppUsage>& apps) {
    for (const auto& app : apps)
        if (app.bundleID && *app.bundleID == Grouping::claudeIdentifier) return app;
    return std::nullopt;
}

// `cores` is the number of cores kept busy, not a percentage: 2 busy cores on a machine of 8 make
// 25 percent. A core count below 1 gives 0 instead of a division by zero.
std::string claudeShare(double cores, std::int64_t machineCores) {
    const double share = machineCores >= 1 ? finite(cores) / static_cast<double>(machineCores) * 100 : 0;
    return Fmt::percent(share) + " processor";
}

std::string causeTitle(const Rec& rec, const std::optional<AppUsage>& app) {
    switch (rec.action.kind) {
    case RecAction::Kind::quit:
    // The monitor may no longer list the app by the time the row is drawn; the recommendation's
    // own title stands in then.
    case RecAction::Kind::relaunch: return app ? app->name : rec.title;
    case RecAction::Kind::restart: return Text::concat({"Your ", PlatformWords::computer});
    // The button already says what is done, so the verb is cut and the capital restored: "Stop old
    // helpers" becomes "Old helpers".
    case RecAction::Kind::stopLeftovers: return capitalizedFirst(Text::replaceAll(rec.title, "Stop ", ""));
    default: return rec.title;
    }
}

// Shows what the fix gives back: processor for a quit, memory for a relaunch or leftovers, swap
// for a restart. Swap is a figure of the whole machine, so it comes in as an argument, not from
// the recommendation. Other kinds, which causes() filters out, get an empty reading.
Reading causeValue(const Rec& rec, std::int64_t swapUsed) {
    switch (rec.action.kind) {
    case RecAction::Kind::quit:
        // Cut, not rounded: 41.9 shows "41%". finite() keeps NaN away from the cast.
        return {std::to_string(static_cast<long long>(std::trunc(finite(rec.cpuShare)))) + "%", "processor"};
    case RecAction::Kind::relaunch:
    case RecAction::Kind::stopLeftovers: return {Fmt::bytes(rec.memory), "memory"};
    case RecAction::Kind::restart: return {Fmt::bytes(swapUsed), "swap"};
    default: return {};
    }
}

// A finished fix returns early, so neither `armed` nor a slow reason can colour it. For the rest,
// warn and countdown are set apart from the state, which picks the label and the mark beside it.
FixLook fixLook(const Rec& rec, std::optional<RecState> state, bool armed) {
    FixLook look;
    look.valueColor = rec.tint;
    // An empty optional equals no state, so a fix that has not been started falls through to the
    // plain button below.
    if (state == RecState::done) {
        look.done = true;
        look.label = rec.doneLabel;
        look.valueColor = Palette::text4;
        look.opacity = 0.6;
        return look;
    }
    // A slow app warns from the start; other reasons warn once the first click has armed the
    // button.
    look.warn = armed || rec.reason == RecReason::slow;
    look.countdown = armed;
    if (state == RecState::queued) {
        look.clock = true;
        look.label = "Queued";
    } else if (state == RecState::busy) {
        look.spinner = true;
        look.label = rec.busyLabel;
    } else {
        look.label = armed ? "Click again" : rec.shortLabel;
    }
    return look;
}

// Sorts a copy of the apps, cuts it to whoShown, then adds one row for leftovers if there are some
// and a closing row for the remainder. That makes between 1 and 9 rows, and the "rest" row comes
// last even with no apps at all.
std::vector<WhoRow> whoRows(WhoMode mode, const std::vector<AppUsage>& apps, const std::vector<Leftover>& leftovers,
                            std::int64_t memoryCounted, std::optional<double> cpu, std::int64_t cores, Date now) {
    const bool byCpu = mode == WhoMode::cpu;
    std::vector<AppUsage> sorted = apps;
    if (byCpu) {
        // The monitor's list is already busiest first with near-equals kept
        // where they stood; the same rule over its order keeps that order
        // instead of swapping near-equals on every sample.
        for (auto& app : sorted) app.cores = finite(app.cores);
        // A copy of the incoming order for the rule to compare against while `sorted` changes. It
        // is taken after the clean-up above, so both lists hold the same finite values.
        const std::vector<AppUsage> given = sorted;
        UseOrder::keepingEquals(sorted, given);
    } else {
        // Stable, so apps with equal memory keep the order they came in and do not trade places
        // between samples.
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const AppUsage& a, const AppUsage& b) { return a.memory > b.memory; });
    }
    // The cut has to follow the sort, or a heavy app late in the list would be lost.
    if (sorted.size() > whoShown) sorted.resize(whoShown);

    std::vector<WhoRow> rows;
    for (const auto& app : sorted) {
        WhoRow row;
        row.id = app.id;
        row.appPath = app.bundlePath;
        if (byCpu) {
            // Busy cores become a share of the whole machine: 2 of 8 cores is 25.
            row.value = cores >= 1 ? finite(app.cores) / static_cast<double>(cores) * 100 : 0;
            row.label = Fmt::percent(row.value);
        } else {
            row.value = static_cast<double>(app.memory);
            row.label = Fmt::bytes(app.memory);
        }
        if (app.bundleID && *app.bundleID == Grouping::claudeIdentifier) {
            row.name = "Claude and what it runs";
            row.sub = "Includes this session";
        } else {
            row.name = app.name;
            // Strictly more than one day. Younger apps, and those without a known start, show
            // their process count instead.
            if (app.started && now - *app.started > 86'400)
                row.sub = "Open since " + Fmt::dayMonth(*app.started);
            else
                row.sub = plural(static_cast<long long>(app.pids.size()), "process", "processes");
        }
        if (app.id == Grouping::servicesKey) {
            row.symbol = PlatformWords::systemSymbol;
            row.tint = Palette::slate;
        } else {
            row.symbol = app.bundlePath ? "app" : "terminal";
            row.tint = AppColor::color(app);
        }
        rows.push_back(std::move(row));
    }

    // This row comes on top of the whoShown apps and does not push one of them out.
    if (!leftovers.empty()) {
        WhoRow row;
        row.id = "leftovers";
        row.name = "Leftover processes";
        row.sub = plural(static_cast<long long>(leftovers.size()), "process", "processes") + " with no session";
        row.symbol = "custom.ghost";
        row.tint = Palette::amber;
        // The value keeps its default 0 here, so the row gets an empty bar and takes nothing off
        // the remainder below.
        if (byCpu) {
            row.label = "0%";
        } else {
            std::int64_t sum = 0;
            for (const auto& tree : leftovers) sum += tree.memory;
            row.value = static_cast<double>(sum);
            row.label = Fmt::bytes(sum);
        }
        rows.push_back(std::move(row));
    }

    // Summed before the last row exists, with the leftovers counted in, so the remainder covers
    // just what no row above has shown.
    double sum = 0;
    for (const auto& row : rows) sum += row.value;
    // Sizes are unsigned, so subtracting without the test would wrap round to a huge number when
    // fewer than whoShown apps exist. 10 apps leave 3.
    const long long extra = apps.size() > whoShown ? static_cast<long long>(apps.size() - whoShown) : 0;
    WhoRow rest;
    rest.id = "rest";
    rest.name = "Everything else";
    rest.symbol = "square.grid.2x2";
    rest.tint = Palette::rest;
    if (byCpu) {
        // The rows can add up to more than the total: 65 against 60 gives 0, not -5. Before the
        // first reading the total counts as 0.
        rest.value = std::max(finite(cpu.value_or(0)) - sum, 0.0);
        rest.sub = std::string(PlatformWords::systemName) + " and " + std::to_string(extra) + " more";
        rest.label = Fmt::percent(rest.value);
    } else {
        rest.value = std::max(static_cast<double>(memoryCounted) - sum, 0.0);
        rest.sub = std::to_string(extra) + " more apps and tools";
        rest.label = Fmt::bytes(static_cast<std::int64_t>(rest.value));
    }
    rows.push_back(std::move(rest));
    return rows;
}

// Bars are scaled to the largest row, not to the total. Values of 50, 25 and 0.1 give 1, 0.5 and
// 0.015, the last raised from 0.002 so that it stays visible.
std::vector<double> whoFractions(const std::vector<WhoRow>& rows) {
    // Starts above zero so that rows which are all 0 divide cleanly and give empty bars.
    double top = 0.0001;
    for (const auto& row : rows) top = std::max(top, row.value);
    std::vector<double> out;
    for (const auto& row : rows) {
        double f = row.value / top;
        // The floor is for values above 0; a true 0 keeps an empty bar.
        if (row.value > 0) f = std::max(f, barFloor);
        out.push_back(f);
    }
    return out;
}

// Without a processor reading this says 0%, unlike processorValue, which shows an ellipsis.
std::string whoTotals(WhoMode mode, std::optional<double> cpu, std::int64_t memoryCounted, std::int64_t physical) {
    if (mode == WhoMode::cpu) return std::to_string(whole(cpu.value_or(0))) + "% of the processor busy";
    return Fmt::bytes(memoryCounted) + " counted of " + Fmt::ram(physical) + " memory";
}

std::string whoTip(WhoMode mode, std::int64_t cores, std::int64_t physical, const SwapPlaces& places) {
    if (mode == WhoMode::cpu)
        return "Each app with every helper it runs, measured over the last few seconds. 100% is all " +
               std::to_string(cores) + " cores.";
    const std::string lead = "Memory each app holds, with helpers added to their app.";
    const std::string name = SwapText::name(places.compressor);
    std::string where;
    // A named compressor leads, with disk added to it if present. Swap without a named compressor
    // comes second, and with neither `where` stays empty and the tip ends after its first
    // sentence.
    if (!name.empty())
        where = "compressed in " + name + (places.disk ? " or in swap on your disk" : "");
    else if (places.disk || places.zram)
        where = "in swap" + SwapText::where(places);
    // Without swap or compression an app holds only what is in RAM.
    if (where.empty()) return lead;
    return lead + " It can add up to more than your " + Fmt::ram(physical) + " because some of it is " +
           where + ".";
}

}  // namespace kestrova::SpeedText
