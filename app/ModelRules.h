#pragma once

#include "app/ModelRecords.h"
#include "core/DiskInfo.h"
#include "core/Finding.h"
#include "core/Palette.h"
#include "core/ScanProgress.h"
#include "core/Units.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The model's small rules, apart from its state so each can be tested as a table.
namespace kestrova::ModelRules {

// Below this much free space the disk counts as low.
inline constexpr std::int64_t warnBelow = 10 * GB;
inline constexpr std::int64_t warnCritical = 5 * GB;
// A warning is given again only after space rose strictly above these.
inline constexpr std::int64_t rearmAbove = warnBelow + 2 * GB;
inline constexpr std::int64_t rearmCriticalAbove = 6 * GB;

inline bool isLow(std::int64_t available) { return available < warnBelow; }
Color freeColor(std::int64_t available);

// The share of a scan done: the finding stage fills up to 14 % against the
// folders the last scan checked (`scanFolders`, none when below 1), the
// measuring stage runs from 15 % to 99 %.
std::optional<double> scanFraction(const std::optional<ScanProgress>& progress, std::int64_t scanFolders);

// Whether a finding starts ticked after a scan; the first test that applies
// decides. `remembered` is the user's own earlier choice for it.
bool startsTicked(const CleanItem& item, std::optional<bool> remembered, bool refillsFast, bool spaceLow);

// A tier's findings for display: unlocked before locked, stale caches before
// the rest, then larger first; stable.
std::vector<CleanItem> tierItems(const std::vector<CleanItem>& items, Tier tier);

// Whether the caches-only clean takes a finding.
bool clearsAsCache(const CleanItem& item, bool spaceLow);

// "scan done: 3 items, 1.2 GB cleanable": every finding counted, locked
// ones' bytes left out.
std::string scanDoneLine(const std::vector<CleanItem>& findings);

// The low-space hysteresis: each flag is set when space falls below its
// threshold and cleared only when it rises strictly above its re-arm level.
struct Warnings {
    bool warned = false;    // below 10 GB given
    bool critical = false;  // below 5 GB given
};
// Moves the flags for one reading; true when a new warning is due.
bool noteReading(Warnings& flags, std::int64_t available);

// The low-space notification.
struct LowSpaceNote {
    std::string title;
    std::string body;
    std::string tab;  // "clean" or "storage", opened by a click
};
// `clearable`: bytes of the unlocked safe and rebuildable findings.
LowSpaceNote lowSpaceNote(const DiskInfo& disk, std::int64_t clearable);

// How a clean ended, told alike wherever it shows: everything went, part
// of it, or nothing. What an Empty Trash of it left in the Trash stayed.
enum class CleanEnd { allWent, partWent, nothingWent };
CleanEnd cleanEnd(const CleanReport& r);
// Nothing went, as the sheet's and the banner's title says it; else "Freed …".
std::string cleanTitle(const CleanReport& r);
// Whether the disk gave back less than the files that went came to, since
// some of them lay compressed: the words then say both.
bool gaveBackLess(const CleanReport& r);
// "Freed 29 MB of files; the disk gave back 5.5 MB (it compresses files)"
// where it gave back less, else "Freed …" as the title says it.
std::string freedWords(const CleanReport& r);

// The toast a finished clean shows, by where it was started; none for the
// window (its sheet shows the result) and a menu clean where all went.
// `chosen`: how many findings the clean was given.
struct ToastText {
    std::string text;
    Toast::Kind kind = Toast::Kind::ok;
    bool operator==(const ToastText&) const = default;
};
std::optional<ToastText> cleanToast(const std::string& source, const CleanReport& r, std::size_t chosen);
// What stayed and where to look, as a recommendation's card says it; "" where all went.
std::string stayedLine(const CleanReport& r, std::size_t chosen);

inline constexpr const char* nothingTicked = "Nothing is ticked, so there is nothing to clear.";
inline constexpr const char* stillClearing =
    "Kestrova is still clearing the last batch. Try again when it finishes.";
// Beside the disk's figures while the home is away: they are its last
// reading. The tray's line under the figure has room for the short one.
inline constexpr const char* diskHomeAway = "As last read: your home folder is away";
inline constexpr const char* diskHomeAwayShort = "Your home folder is away";
// This week measured while the home held is refused.
inline constexpr const char* growthHomeAway =
    "This week was not measured again: your home folder is away (another folder stands at its place, or its disk "
    "or connection is gone). It shows the last measurement until your home folder is back.";
// A measurement refused while the home held is away because it is mounted
// anew from `respelled.second`, a source Kestrova cannot tell is the one it
// was held from, `respelled.first` (a host's alias); `usual` otherwise.
// Without a last measurement to show, the words promise none.
std::string homeAway(const char* usual, const char* what,
                     const std::optional<std::pair<std::string, std::string>>& respelled,
                     bool lastShown = true);
// Storage measured while the home held is refused.
inline constexpr const char* storageHomeAway =
    "Storage was not measured again: your home folder is away (another folder stands at its place, or its "
    "disk "
    "or connection is gone). It shows the last measurement until your home folder is back.";

}  // namespace kestrova::ModelRules
