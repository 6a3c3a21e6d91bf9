/*
 * Turns one set of inputs into an ordered list of recommendation cards, each with its texts, its
 * expected gain and the action behind its button. recommendations() reads the vitals once and
 * calls the rule functions in a fixed order; a rule appends to `now` or `later`, or adds nothing.
 * The rules share no other state, so the order of calls sets the order inside a group. The groups
 * are then joined, tips put on one line and snoozed cards marked. Two rules use the id "caches",
 * and free space keeps them apart: lowDisk needs it below ModelRules::warnBelow, oldCaches at or
 * above.
 */
#include "app/Advisor.h"

#include "app/ModelRules.h"
#include "app/SwapText.h"
#include "core/Fmt.h"
#include "core/PlatformWords.h"
#include "core/Text.h"
#include "engine/storage/History.h"
#include "platform/Utf8.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace kestrova::Advisor {

namespace {

// The long and the short button label of the restart card both take this text.
constexpr const char* ellipsisRestart = "Restart\u2026";

// Puts `with` between the parts only: {"a", "b"} with ", " gives "a, b". One part comes back as it
// is, and an empty list gives an empty string.
std::string joined(const std::vector<std::string>& parts, const std::string& with) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += with;
        out += parts[i];
    }
    return out;
}

// Rule 1: every application worth quitting, in the monitor's order.
void slowApps(const Inputs& in, std::vector<Rec>& now) {
    // Dereferenced without a check: recommendations() calls the rules that read the monitor only
    // when there is one.
    const MonitorCore& monitor = *in.monitor;
    for (const auto& app : monitor.slowApps()) {
        const int busy = monitor.busyMinutes(app.id);
        // The floor of 1 keeps the card from promising 0% back. An application at 0.01 of 8 cores
        // rounds to 0 and is shown as 1; one at 1.5 of 8 cores is 18.75 and is shown as 19.
        const double share = std::max(1.0, wholePercent(app.cores, in.cores));
        // One answer decides both the sentence about unsaved work and the card's `safe` flag, so
        // the two cannot disagree.
        const bool nothingToSave = MonitorCore::nothingToSave(app);
        std::string tip = app.name + " has used " + Fmt::duration(static_cast<double>(app.cpuNanos) / 1e9) +
                          " of processor time";
        // The start time may be unknown; the sentence then ends without a "since".
        if (app.started) tip += " since " + Fmt::clock(*app.started, in.now);
        tip += ". ";
        tip += nothingToSave ? "It has nothing to save, so quitting loses nothing."
                             : "If it has unsaved work, it asks you first.";
        // Designated initializers have to follow the order in which Rec declares its fields, here
        // and in the other rules. Below three busy minutes the reason gives no length of time.
        now.push_back(Rec{
            .id = "quit:" + app.id,
            .now = true,
            .reason = RecReason::slow,
            .title = "Quit " + app.name,
            .why = busy < 3 ? "It is keeping the processor busy in the background."
                            : "It has kept the processor busy in the background for " + Fmt::minutes(busy) + ".",
            .effect = std::to_string(static_cast<long long>(share)) + "% of the processor back",
            .tip = tip,
            .actionLabel = "Quit " + app.name,
            .shortLabel = "Quit",
            .busyLabel = "Quitting",
            .doneLabel = "Quit",
            .doneChip = app.name + " quit",
            .safe = nothingToSave,
            .symbol = "power",
            .tint = Palette::pink,
            .appPath = app.bundlePath,
            .impact = RecImpact::cpu(app.id),
            .cpuShare = share,
            .memory = app.memory,
            .action = RecAction::quit(app.id),
        });
    }
}

// Adds up the sizes of the unlocked findings of one tier, or of all tiers when `tier` is empty.
// Locked findings are left out because the figure is offered as space to win back.
std::int64_t unlockedBytes(std::span<const CleanItem> items, std::optional<Tier> tier) {
    std::int64_t sum = 0;
    for (const auto& item : items)
        if (!item.isLocked() && (!tier || item.tier == *tier)) sum += item.size;
    return sum;
}

// What a copy or a snapshot still holds of the findings besides what deleting frees.
std::int64_t heldBytes(std::span<const CleanItem> items) {
    std::int64_t sum = 0;
    for (const auto& item : items)
        if (!item.isLocked()) sum += item.kept;
    return sum;
}

// Whether some unlocked finding (of `tier`) lies compressed: its size is
// then the most clearing it frees.
bool compressed(std::span<const CleanItem> items, std::optional<Tier> tier) {
    // An empty list, or one where all matching findings are locked, gives false, and the texts
    // then state the size without "Up to".
    return std::any_of(items.begin(), items.end(), [&](const CleanItem& item) {
        return !item.isLocked() && item.compressed > 0 && (!tier || item.tier == *tier);
    });
}

// Said once where a figure is the most clearing frees.
constexpr const char* compressesWhy = "the disk compresses files, so it may give back less";

// Rule 2: space is low after a scan.
void lowDisk(const Inputs& in, std::vector<Rec>& now) {
    // Before a first scan there are no findings to base a figure on. Free space of exactly
    // warnBelow does not count as low here; oldCaches takes over from that value on.
    if (!in.lastScan || in.free >= ModelRules::warnBelow) return;
    // `safe` is the part of `cleanable` that lies in the safe tier, so it is at most as large.
    const std::int64_t safe = unlockedBytes(in.items, Tier::safe);
    const std::int64_t cleanable = unlockedBytes(in.items, std::nullopt);
    // With less than 1 GB of safe caches, clearing them would help little, so the card opens the
    // Clean tab instead. With 400 MB safe and 6 GB cleanable in all, it speaks of the 6 GB.
    if (safe < safeForCaches) {
        // Findings whose blocks are all held elsewhere free nothing now: say why.
        const std::int64_t held = cleanable < 1 ? heldBytes(in.items) : 0;
        // `held` is above zero only when nothing can be freed now, so that wording comes first.
        // Otherwise the sentence gives the cleanable figure, as an upper bound if some of it is
        // compressed.
        now.push_back(Rec{
            .id = "space",
            .now = true,
            .reason = RecReason::disk,
            .title = "See what can go",
            .why = "Only " + Fmt::bytes(in.free) + " is free. " +
                   (held > 0 ? "A copy or a snapshot still holds all " + Fmt::bytes(held) +
                                   " found, so clearing it gives no space back now."
                    : compressed(in.items, std::nullopt)
                        ? "Up to " + Fmt::bytes(cleanable) + " of it can be cleared: " + compressesWhy + "."
                        : Fmt::bytes(cleanable) + " of it can be cleared."),
            .effect = held > 0 ? std::string("Held by a copy or a snapshot")
                               : "Up to " + Fmt::bytes(cleanable) + " of disk back",
            .tip = "Opens Clean with everything sorted by how safe it is.",
            .actionLabel = "Open Clean",
            .shortLabel = "Open",
            .symbol = "internaldrive",
            .tint = Palette::amber,
            .impact = RecImpact::disk(cleanable),
            .action = RecAction::open(Tab::clean),
        });
        // Ends the rule here, so that it adds one card at most and the two kinds do not appear
        // together.
        return;
    }
    // Title, button and impact all use the same `safe` sum, so the card promises one figure
    // throughout.
    now.push_back(Rec{
        .id = "caches",
        .now = true,
        .reason = RecReason::disk,
        .title = "Clear " + Fmt::bytes(safe) + " of caches",
        .why = "Only " + Fmt::bytes(in.free) + " is free. These caches refill on their own as you work." +
               (compressed(in.items, Tier::safe)
                    ? std::string(" Up to ") + Fmt::bytes(safe) + " comes back: " + compressesWhy + "."
                    : std::string()),
        // Where it lies compressed, the why says that they refill.
        .effect = compressed(in.items, Tier::safe) ? "Up to " + Fmt::bytes(safe) + " of disk back"
                                                   : Fmt::bytes(safe) + " of disk back, refilled as you work",
        .tip = "Space is low, so every cache counts. Apps rebuild them as you use them, a little slower at "
               "first.",
        .actionLabel = "Clear " + Fmt::bytes(safe),
        .shortLabel = "Clear",
        .busyLabel = "Clearing",
        .doneLabel = "Cleared",
        .doneChip = "Caches cleared",
        .safe = true,
        .symbol = "custom.broom",
        .tint = Palette::amber,
        .impact = RecImpact::disk(safe),
        .action = RecAction::clearCaches(),
    });
}

// Rule 3: developer processes left behind.
void leftovers(const Inputs& in, const Vitals& vitals, std::vector<Rec>& now, std::vector<Rec>& later) {
    const auto& trees = in.monitor->leftovers();
    // Must come before trees.front() below, which is undefined on an empty vector.
    if (trees.empty()) return;
    const std::size_t count = trees.size();
    std::int64_t total = 0;
    // Starting from a real tree instead of zero matters: a zero date would win each comparison
    // with a later start.
    Date oldest = trees.front().started;
    // Sets drop repeats and sort the names, so the text does not depend on the order of the trees.
    std::set<std::string> labels, projects;
    for (const auto& tree : trees) {
        total += tree.memory;
        oldest = std::min(oldest, tree.started);
        labels.insert(tree.label);
        projects.insert(tree.project);
    }
    std::vector<std::string> named(labels.begin(), labels.end());
    // The sentence names two labels at most. Trees labelled "c", "a", "b" and "a" give "a and b",
    // while the count and the memory still cover all four.
    if (named.size() > 2) named.resize(2);
    // Tight memory moves the card to the act-now group and changes its reason; the offered action
    // stays the same.
    const bool tight = vitals.memoryTight();
    const bool one = count == 1;
    Rec rec{
        .id = "leftovers",
        .now = tight,
        .reason = tight ? RecReason::memory : RecReason::wait,
        .title = "Stop " + std::to_string(count) + " leftover " + (one ? "process" : "processes"),
        .why = joined(named, " and ") + ", running for " + Fmt::age(oldest, in.now) +
               " after the session that started " + (one ? "it" : "them") + " ended.",
        .effect = Fmt::bytes(total) + " of memory back",
        .tip = "In " + joined(std::vector<std::string>(projects.begin(), projects.end()), ", ") + ". Nothing reads their output any more.",
        .actionLabel = one ? "Stop it" : "Stop all " + std::to_string(count),
        .shortLabel = "Stop",
        .busyLabel = "Stopping",
        .doneLabel = "Stopped",
        .doneChip = "Leftovers stopped",
        .safe = true,
        .symbol = "custom.ghost",
        .tint = Palette::amber,
        .impact = RecImpact::memory("leftovers"),
        .memory = total,
        .action = RecAction::stopLeftovers(),
    };
    (tight ? now : later).push_back(std::move(rec));
}

// The first application of `apps` with the most memory among those `fits` takes.
template <class Fits>
const AppUsage* biggest(const std::vector<AppUsage>& apps, Fits fits) {
    // The strict comparison below keeps the earlier application on a tie. The result points into
    // `apps`, so it holds only while that vector lives unchanged, and it is null when nothing
    // fits.
    const AppUsage* best = nullptr;
    for (const auto& app : apps)
        if (fits(app) && (!best || app.memory > best->memory)) best = &app;
    return best;
}

// Rule 4: a browser that holds much memory while memory is tight, or waits
// for a relaunch to finish its update.
void browser(const Inputs& in, const Vitals& vitals, std::vector<Rec>& now, std::vector<Rec>& later) {
    const MonitorCore& monitor = *in.monitor;
    const auto isBrowser = [](const AppUsage& app) { return Browsers::isBrowser(Browsers::App::of(app)); };
    // A browser without a known main process is passed over, even if it holds the most memory.
    // Only one browser is considered per call.
    const AppUsage* found =
        biggest(monitor.apps(), [&](const AppUsage& app) { return isBrowser(app) && app.mainPID.has_value(); });
    if (!found) return;
    const AppUsage browser = *found;
    // Calling an empty std::function throws, so the default lookup is put in its place before the
    // call.
    const auto lookup = in.pendingUpdate ? in.pendingUpdate : PendingUpdateLookup(Browsers::pendingUpdate);
    // The lookup gets a null snapshot when the monitor has none.
    const auto pending = lookup(Browsers::App::of(browser), monitor.snapshot() ? &*monitor.snapshot() : nullptr);
    // Size alone is not enough: a browser of 5 GB with memory to spare gets a card only if an
    // update is pending, and then among those that can wait.
    const bool big = browser.memory >= bigBrowser && vitals.memoryTight();
    if (!big && !pending) return;

    // Whole days, cut off and not rounded: 1.9 days count as 1. An unknown start leaves 0.
    long long days = 0;
    if (browser.started) {
        const double span = (in.now - *browser.started) / 86'400;
        // Converting an infinite or NaN value to an integer is undefined, so such a span stays at
        // 0 days.
        if (std::isfinite(span)) days = static_cast<long long>(span);
    }
    // Measured against applications that can be quit and all browsers, because the sentence below
    // compares with apps the user can restart. A larger process outside that group does not spoil
    // the claim.
    const AppUsage* top =
        biggest(monitor.apps(), [&](const AppUsage& app) { return MonitorCore::canQuit(app) || isBrowser(app); });
    const bool onTop = top && top->id == browser.id;

    // Built in pieces, and each branch at the end supplies the closing full stop. Two days open
    // with an update of unknown date reads "It holds … after 2 days open, and an update has
    // waited."
    std::string why = "It holds " + Fmt::bytes(browser.memory);
    if (days >= 1) why += " after " + std::to_string(days) + " " + (days == 1 ? "day" : "days") + " open";
    if (pending) {
        why += ", and an update has waited";
        if (pending->since) why += " since " + Fmt::dayMonth(*pending->since);
        why += ".";
    } else {
        // The comparison appears only when neither an age nor an update was mentioned, which keeps
        // the sentence to one extra fact.
        why += days == 0 && onTop ? ", more than any other app you can restart." : ".";
    }
    // `big` outranks a pending update: a browser with both goes to the act-now group with the
    // memory effect, and the update is still named in the reason.
    Rec rec{
        .id = "relaunch:" + browser.id,
        .now = big,
        .reason = big ? RecReason::memory : RecReason::wait,
        .title = "Relaunch " + browser.name,
        .why = why,
        .effect = big ? "A fresh start for " + Fmt::bytes(browser.memory) + ", with your tabs"
                      : "Installs the update and keeps your tabs",
        .tip = "Works like " + browser.name +
               "'s own Relaunch button: your windows and tabs reopen and the pages reload. Finish anything you are "
               "typing first.",
        .actionLabel = "Relaunch " + browser.name,
        .shortLabel = "Relaunch",
        .busyLabel = "Relaunching",
        .doneLabel = "Relaunched",
        .doneChip = browser.name + " relaunched",
        .caveat = "Pages reload",
        .arm = true,
        .symbol = "arrow.clockwise",
        .tint = Palette::browser,
        .appPath = browser.bundlePath,
        .impact = RecImpact::memory(browser.id),
        .memory = browser.memory,
        .action = RecAction::relaunch(browser.id),
    };
    (big ? now : later).push_back(std::move(rec));
}

// Rule 5: a week or more up with much swap. A restart empties swap, so apps
// stop waiting on it; a swap partition or file keeps its size, so no disk
// space comes back.
void restart(const Inputs& in, const Vitals& vitals, std::vector<Rec>& later) {
    const std::int64_t days = vitals.uptimeDays(in.now);
    const std::int64_t used = vitals.swapUsed;
    // Swap is heavy from 4 GB on, or from 2 GB when that is at least half of the total. 2.5 GB of
    // 4 GB qualifies (5 >= 4), 2.5 GB of 8 GB does not (5 < 8). The check on swapTotal matters
    // because with a total of 0 the half test would hold for any use.
    const bool swapHeavy =
        used >= 4 * GB || (vitals.swapTotal >= 1 && used >= 2 * GB && 2 * used >= vitals.swapTotal);
    if (days < 7 || !swapHeavy) return;
    const auto reminder = in.history ? in.history->data().restartReminder : std::nullopt;
    // A reminder whose time has passed no longer counts, and the card returns to its ordinary
    // title.
    const bool reminded = reminder && *reminder > in.now;
    const std::string where = SwapText::where(vitals.swapPlaces);
    // A reminder changes the title and the effect only. The id and the action stay, so the user
    // can still restart at once.
    later.push_back(Rec{
        .id = "restart",
        .now = false,
        .reason = RecReason::wait,
        .title = reminded ? "Restart tonight" : Text::concat({"Restart your ", PlatformWords::computer}),
        .why = "On for " + std::to_string(days) + " days, with " + Fmt::bytes(used) + " of swap" + where +
               ". A restart empties it.",
        .effect =
            reminded ? "Reminder set for tonight" : "Apps stop waiting on " + Fmt::bytes(used) + " of swap",
        .tip = std::string(PlatformWords::TheSystem) + " has written " + Fmt::bytes(vitals.swappedOut) +
               " of memory to swap" + where + " since " + Fmt::dayMonth(vitals.boot) +
               ". After a restart swap starts empty, so apps stop waiting on it." +
               (vitals.swapPlaces.disk ? " The swap space on your disk keeps its size." : ""),
        .actionLabel = ellipsisRestart,
        .shortLabel = ellipsisRestart,
        .symbol = "arrow.counterclockwise",
        .tint = Palette::blueText,
        .impact = RecImpact::swap(),
        .action = RecAction::restart(),
    });
}

// Rule 6: caches nothing in use needs, while space is fine.
void oldCaches(const Inputs& in, std::vector<Rec>& later) {
    // Counts only safe, unlocked findings with a known cache kind that is stale; a finding without
    // a kind is left out.
    std::int64_t total = 0;
    for (const auto& item : in.items)
        if (item.tier == Tier::safe && !item.isLocked() && item.cacheKind && CacheKindInfo::isStale(*item.cacheKind))
            total += item.size;
    // The free-space test is the exact opposite of the one in lowDisk, so one call cannot produce
    // two cards with the id "caches". Keep both in step when changing either.
    if (!in.lastScan || in.free < ModelRules::warnBelow || total < oldCachesAtLeast) return;
    later.push_back(Rec{
        .id = "caches",
        .now = false,
        .reason = RecReason::wait,
        .title = "Clear " + Fmt::bytes(total) + " of old caches",
        .why = "From apps you removed or have not opened in a month, and update leftovers. Nothing you use slows "
               "down.",
        .effect = Fmt::bytes(total) + " of disk back, and it stays free",
        .tip = "Caches of apps you use stay: clearing them makes those apps slower for a while, and the space comes "
               "back.",
        .actionLabel = "Clear " + Fmt::bytes(total),
        .shortLabel = "Clear",
        .busyLabel = "Clearing",
        .doneLabel = "Cleared",
        .doneChip = "Old caches cleared",
        .safe = true,
        .symbol = "custom.broom",
        .tint = Palette::amber,
        .impact = RecImpact::disk(total),
        .action = RecAction::clearCaches(),
    });
}

// Rule 7: build folders of projects left alone for a week.
void idleProjects(const Inputs& in, std::vector<Rec>& later) {
    // Pointers into in.items, used only within this call, so the findings are not copied.
    std::vector<const CleanItem*> idle;
    std::int64_t total = 0;
    for (const auto& item : in.items)
        if (item.tier == Tier::rebuildable && item.id.starts_with("project:") && !item.isLocked() &&
            item.defaultOn) {
            idle.push_back(&item);
            total += item.size;
        }
    // Past this point there is at least one project, as an empty list adds up to 0. This also
    // covers the time before a scan, when no findings are given.
    if (total < idleProjectsAtLeast) return;
    std::vector<std::string> names, ids;
    for (const auto* item : idle) {
        // The tip names four projects at most, but the action gets the ids of all. With six
        // projects it shows four names and " and more.", and six are freed.
        if (names.size() < 4) names.push_back(item->name);
        ids.push_back(item->id);
    }
    const std::size_t count = idle.size();
    // `ids` is moved into the action and must not be read after this.
    later.push_back(Rec{
        .id = "idle-projects",
        .now = false,
        .reason = RecReason::wait,
        .title = "Free " + Fmt::bytes(total) + " from idle projects",
        .why = "Build folders in " + std::to_string(count) + " " + (count == 1 ? "project" : "projects") +
               " you have not touched for a week.",
        .effect = Fmt::bytes(total) + " of disk back, an install brings it back",
        .tip = joined(names, ", ") + (count > 4 ? " and more." : "."),
        .actionLabel = "Free " + Fmt::bytes(total),
        .shortLabel = "Free",
        .busyLabel = "Freeing",
        .doneLabel = "Freed",
        .doneChip = "Idle projects freed",
        .arm = true,
        .symbol = "folder",
        .tint = Palette::indigo,
        .impact = RecImpact::disk(total),
        .action = RecAction::freeItems(std::move(ids)),
    });
}

}  // namespace

double wholePercent(double cores, std::int64_t of) {
    // The division is done in floating point, so a count of 0 gives infinity or NaN instead of a
    // crash, and the next line turns that into 0.
    const double share = std::round(cores / static_cast<double>(of) * 100);
    return std::isfinite(share) ? share : 0;
}

std::vector<Rec> recommendations(const Inputs& in) {
    std::vector<Rec> now, later;
    const Vitals vitals = in.monitor ? in.monitor->vitals() : Vitals(in.now);
    // Called before lowDisk so that applications to quit come ahead of the disk card in the
    // act-now group.
    if (in.monitor) slowApps(in, now);
    lowDisk(in, now);
    if (in.monitor) {
        leftovers(in, vitals, now, later);
        browser(in, vitals, now, later);
        restart(in, vitals, later);
    }
    // These two need only the findings and free space, so they run without a monitor as well.
    oldCaches(in, later);
    idleProjects(in, later);

    // Moves the cards over in their order; `later` holds only emptied cards afterwards and is not
    // used again.
    now.insert(now.end(), std::make_move_iterator(later.begin()), std::make_move_iterator(later.end()));
    // Tips name apps and projects found on the machine and show in tooltips,
    // where a line break in a name would split the bubble.
    for (auto& rec : now) rec.tip = Utf8::oneLine(rec.tip);
    // Snoozing goes by id, so snoozing "caches" covers the card of either cache rule. It runs
    // after the join to reach both groups.
    if (in.history)
        for (auto& rec : now)
            if (in.history->isSnoozed(rec.id, in.now)) {
                // The card stays in the list, and its former reason is replaced, so a caller can
                // no longer tell which group it came from.
                rec.now = false;
                rec.reason = RecReason::snoozed;
            }
    return now;
}

}  // namespace kestrova::Advisor
