#pragma once

#include "core/Clock.h"
#include "core/FS.h"
#include "core/Finding.h"
#include "platform/Trash.h"

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

// The window's tabs, stored by raw value.
enum class Tab : int { home = 0, storage = 1, clean = 2, projects = 3, speed = 4, week = 5 };

namespace TabInfo {
inline constexpr std::array<Tab, 6> allCases{Tab::home,     Tab::storage, Tab::clean,
                                             Tab::projects, Tab::speed,   Tab::week};
std::optional<Tab> fromRaw(int raw);
inline int raw(Tab t) { return static_cast<int>(t); }
std::string_view title(Tab t);
}  // namespace TabInfo

// What the Speed tab ranks applications by.
enum class WhoMode { cpu, memory };

// How the application shows itself: a regular one has its window (and a
// taskbar entry); an accessory one lives in the tray alone. The raw values
// are the ones the launch line logs.
enum class ActivationPolicy : int { regular = 0, accessory = 1, prohibited = 2 };

// The state of one recommendation's fix.
enum class RecState { queued, busy, done };

// The one transient message at the bottom of the window.
struct Toast {
    enum class Kind { ok, info, lock, problem };

    std::string text;
    Kind kind = Kind::info;
    std::optional<std::string> action;  // the button's label
    double seconds = 3.8;               // how long it stays
    std::uint64_t id = 0;               // fresh for every toast, so two toasts never compare equal

    bool operator==(const Toast&) const = default;
};

// Where a clean was started.
namespace CleanSource {
inline constexpr std::string_view window = "window";  // the Clean tab's confirmation
inline constexpr std::string_view projects =
    "projects";                                   // a project card, or a recommendation that frees findings
inline constexpr std::string_view home = "home";  // the recommendation that clears caches
inline constexpr std::string_view menu = "menu";  // the menu-bar panel's caches row
}  // namespace CleanSource

// A clean under way.
struct CleanProgress {
    int done = 0;                  // findings finished so far
    int total = 0;                 // findings in this clean
    std::string label;             // the finding being cleared
    std::vector<CleanItem> items;  // in removal order
    std::string source{CleanSource::window};

    // The window's clean sheet shows cleans from the Clean tab and the project cards.
    bool showsSheet() const { return source == CleanSource::window || source == CleanSource::projects; }
    bool operator==(const CleanProgress&) const = default;
};

// The outcome of one clean.
struct CleanReport {
    std::int64_t freed = 0;  // never negative
    int removedCount = 0;
    std::int64_t trashed = 0;           // bytes moved to the Trash, 0 once it was emptied
    std::vector<std::string> failures;  // one line per finding that failed
    std::int64_t availableAfter = 0;
    Date date = 0;
    std::string source{CleanSource::window};
    std::set<std::string> removedIDs;  // the findings really removed
    std::optional<Expunged> emptied{};  // what Empty Trash found of the clean's entries and took
    std::optional<std::int64_t> stillInTrash{};  // what the entries it kept hold, where measured
    // Of the failures, the findings of which nothing went: those bound for
    // the Trash, and those to delete (the remover's). Lines added later
    // (Empty Trash's) count with neither.
    int notMoved = 0;
    int notRemoved = 0;
    // What the list gave for what went (deleted, run or emptied from the
    // Trash), and whether some of it lay compressed: the disk then gives
    // back less than the files read, and `freed` is what it gave back.
    // `trashCompressed`: some of what went to the Trash lies compressed.
    std::int64_t listed = 0;
    bool compressed = false;
    bool trashCompressed = false;

    bool operator==(const CleanReport&) const = default;
};

// A finished clean from the Clean tab, for the clean sheet.
struct CleanSummary {
    CleanReport report;
    std::int64_t before = 0;  // available bytes before the clean
    std::vector<CleanItem> items;

    bool operator==(const CleanSummary&) const = default;
};

// Progress of a batch of safe fixes.
struct BatchProgress {
    int done = 0;
    int total = 0;
};

// Processor share given back by an application quit through a fix:
// percent of the whole machine, and when.
struct FreedShare {
    double share = 0;
    Date at = 0;
};

// An entry Storage moved to the Trash, measured there: `exclusive` is what
// emptying the Trash gives back of it (neither a name outside the Trash nor
// another copy or a snapshot holds it), `shared` what of it keeps a name
// outside the Trash. `clones`: it lies where files share blocks (btrfs,
// XFS); `snapshots`: where snapshots can hold them too (btrfs).
// `inTrash`: of its blocks others share, what another file in the Trash
// holds too, which emptying it frees unless a snapshot holds them besides.
struct TrashedShare {
    Measured measured;
    bool folder = false;
    bool clones = false;
    bool snapshots = false;
    std::int64_t inTrash = 0;
};

}  // namespace kestrova
