#pragma once

#include "core/Environment.h"
#include "core/Finding.h"
#include "platform/MountsBelow.h"
#include "platform/Trash.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kestrova {

class FileOps;
class Folder;

// The outcome of one clean.
struct RemovalResult {
    int removed = 0;                    // findings cleared completely
    std::set<std::string> removedIDs;   // the id of each cleared finding
    std::int64_t trashedBytes = 0;      // sizes moved to the Trash (a dry run counts too)
    std::int64_t pretendFreed = 0;      // dry run only: sizes that would have been deleted or run
    std::vector<std::string> failures;  // "name: reason", in removal order
    // Of the failures, the findings of which nothing went: those bound for
    // the Trash, and those to delete. The others went in part (or, for a
    // command, as far as it got).
    int notMoved = 0;
    int notRemoved = 0;
    // Of the failures, the id of each finding of which some went.
    std::set<std::string> partIDs;
    // Each path moved to the Trash, and where it lies in it now.
    std::map<std::string, TrashedEntry> trashedTo;

    bool operator==(const RemovalResult&) const = default;
};

// How the remover pretends. live() follows KESTROVA_DRYRUN; tests give their
// own, with a pause that records instead of sleeping.
struct DryRunSetting {
    bool on = false;
    bool fails = false;
    std::function<void(double seconds)> pause;

    static DryRunSetting live(const Environment& env = Environment::current());
};

// What emptying a clean's entries from the Trash did: the first problem met,
// if any, and what went and what stayed.
struct TrashEmptied {
    std::optional<std::string> problem;
    Expunged done;

    bool operator==(const TrashEmptied&) const = default;
};

// Where a move to the Trash went, or why it did not happen.
struct TrashOutcome {
    std::optional<TrashedEntry> moved;  // where it is in the Trash, and which entry
    std::optional<std::string> problem;
};

// Clears the chosen findings under one path-safety rule.
namespace Remover {

// Folders inside which removal is allowed; the home folder alone until
// replaced (only the self-test does, before any removal starts). Each is
// opened once, when set (the home by holdHome, else when first needed): a
// folder exchanged for one at its path later is refused, never taken for it.
// One whose mount is gone (a network or FUSE home mounted anew) is opened
// again as at the start, only where it is the same folder of the same file
// system as the one held (RootIdentity); until then the one held stays open.
std::vector<std::string> allowedRoots();
// Opens the home now, as the allowed root: the process calls this when it
// starts, before any scan, so that an exchange of the home racing the first
// removal cannot make the folder put in its place the one held.
void holdHome();
void setAllowedRoots(std::vector<std::string> roots);

// The clean's findings come from a scan, Storage's rows from a measurement.
enum class Measurement { findings, storage };
// A new measurement of `kind` takes the home as it stands: each allowed root
// that is not the one held now (mounted from another source, another tree in
// its place) is held as it is from here on, as a new holding. Gives the
// holding the measurement's findings, rows and Trash entries carry
// (CleanItem::holding): what an earlier holding found is refused once the
// root was taken anew, what this one finds is cleaned at once. What it finds
// is reached later only through the mounts inside the roots there now, each
// told by what it is: a folder bound over one of the root's since is never
// entered, and where one of them is gone since, what lies beneath it (never
// measured) is not touched, nor what lay beneath one inside what it found.
// A list or report that keeps the mounts its own measurement went through
// (CleanItem::through, StorageReport::through, TrashedEntry::through) is
// judged by those, whatever a newer measurement went through; one that
// keeps none, by those of the last measurement of its kind; until one,
// those there as the roots were set.
std::uint64_t takeHome(Measurement kind);
// The allowed root at `path` as removal holds it (opened again only where
// it is the same folder of the same file system), for a job that reads it
// without taking it anew (This week); none while it is refused, or where
// `path` is no allowed root.
std::shared_ptr<const Folder> heldRoot(const std::string& path);
// The mounts inside the first allowed root (the home) that the last
// measurement of `kind` went through, as takeHome took them: a record kept
// longer than that measurement (a stored Storage report) keeps these.
MountsBelow measuredThrough(Measurement kind);
// Paths relative to an allowed root that are never removed themselves.
const std::set<std::string>& protectedPaths();

// True when `path` may be removed: absolute, clean (no empty, "." or ".."
// component), at least two levels below an allowed root, not a protected
// folder, and its parent, with links resolved, still inside the resolved
// root at a place that passes the same rules. `run`, `trash` and `putBack`
// then act only through that parent, opened again from the root down without
// following a link and held, entering no mount the measurement did not
// cross (see takeHome): a path whose parent is no longer the folder
// judged is refused like an unsafe one.
bool isSafe(const std::string& path);

// Why the allowed root holding `path` refuses every path in it now (not
// open, not mounted, another folder in its place), in the words a refused
// removal gives; none when it does not, or when no root holds `path`.
std::optional<std::string> rootRefused(const std::string& path);

// Deletions first, then moves to the Trash, then commands; stable.
std::vector<CleanItem> order(std::vector<CleanItem> items);

// The pause before a pretended finding: 0.35 s plus 1 s per 8 GB, at most 1.55 s.
double dryRunPause(std::int64_t size);

// What the operations act through; empty members take the live defaults.
struct Options {
    FileOps* ops = nullptr;               // RealFileOps::shared()
    std::optional<DryRunSetting> dryRun;  // DryRunSetting::live()
    // A finding in a FUSE or network mount is cleared only while that
    // mount answers within this bound, asked before and as long as the
    // clearing goes on; one that does not is left, with the words why.
    std::chrono::milliseconds mountBound{2000};
};

// What is at `path` now, as the measurement of `kind` on holding
// `measuredOn` showed it, reached as removal reaches it: through the root
// held and only the mounts that measurement crossed. 0 where nothing is
// there; none where it cannot be reached so (refused, a mount made over it
// since, a folder on the way exchanged). `through`: the mounts that
// measurement went through, where its record kept them. In a FUSE or
// network mount it is measured as a finding there is cleared
// (Options::mountBound): none where that mount does not answer, and the
// words why in `notMeasured`.
std::optional<std::int64_t> measureLeft(const std::string& path, Measurement kind, std::uint64_t measuredOn,
                                        const MountsBelow* through = nullptr,
                                        std::string* notMeasured = nullptr, const Options& options = {});

using Progress = std::function<void(int position, const std::string& name)>;

// Clears the findings in removal order; `progress` gets each position and
// name before it is cleared, and (count, "") at the end.
RemovalResult run(const std::vector<CleanItem>& items, const Progress& progress, const Options& options = {});

// `measuredOn`: the holding of the measurement that showed `path`
// (takeHome); the move, when it goes, carries it. `through`: the mounts
// that measurement went through (measuredThrough), where its record kept
// them; else those of the last Storage measurement.
TrashOutcome trash(const std::string& path, const Options& options = {}, std::uint64_t measuredOn = 0,
                   const MountsBelow* through = nullptr);
// Puts a trashed entry back at `to` under the same rule as `trash`, bounded
// as it is where `to` or the Trash lies in a FUSE or network mount; none on
// success, else the problem.
std::optional<std::string> putBack(const TrashedEntry& trashed, const std::string& to,
                                   const Options& options = {});
std::optional<std::string> emptyTrash(const Options& options = {});
// Removes from the Trash only `entries` (as RemovalResult::trashedTo gives
// them), each while it is still the very entry moved there; everything
// else in the Trash stays. Entries moved on an earlier holding of the home
// than the one held now stay, and the problem says so. A dry run pretends
// every entry went.
TrashEmptied emptyTrash(const std::map<std::string, TrashedEntry>& entries, const Options& options = {});

}  // namespace Remover

}  // namespace kestrova
