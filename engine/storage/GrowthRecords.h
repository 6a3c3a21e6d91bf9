#pragma once

#include "core/Clock.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

// What a growth scan makes: one day each of the last 14, and at most five
// places shown in each list of places, with up to ten more kept behind them
// to move up when a clean takes shown ones off.
inline constexpr int kGrowthDays = 14;
inline constexpr std::size_t kGrowthPlaces = 5;
inline constexpr std::size_t kGrowthReserve = 10;
// At most this many files a scan counted are kept by identity, the largest
// (GrowthReport::kept).
inline constexpr std::size_t kGrowthKept = 1'000;

// What kind of data grew; stored as its number, which also indexes
// GrowthDay::buckets.
enum class GrowthBucket : int { projects = 0, appData = 1, tools = 2, files = 3 };

namespace GrowthBucketInfo {
inline constexpr std::array<GrowthBucket, 4> allCases{GrowthBucket::projects, GrowthBucket::appData,
                                                      GrowthBucket::tools, GrowthBucket::files};
std::optional<GrowthBucket> fromRaw(long long raw);
inline int raw(GrowthBucket b) { return static_cast<int>(b); }
std::string_view title(GrowthBucket b);
}  // namespace GrowthBucketInfo

// The words of a project's place name that say which of its files it
// holds: 0 project files, 1 packages, 2 build output.
std::string_view projectPartName(int kind);

// One place where new files appeared.
struct GrowthPlace {
    std::string name;
    std::string location;  // "~/..." or "Caches/x", "App Support/x", "Containers/x"; may be empty
    std::int64_t bytes = 0;
    GrowthBucket bucket = GrowthBucket::files;
    // A project's place: the project's folder, or with `group` the folder
    // holding the projects of a group, and which of their files it holds.
    // Empty for other places, and for a project's place stored without them.
    std::string project{};
    int kind = 0;  // 0 project files, 1 packages, 2 build output
    bool group = false;

    // The place as shown; within one scan its name and location also settle
    // the project it belongs to.
    bool operator==(const GrowthPlace& o) const {
        return name == o.name && location == o.location && bytes == o.bytes && bucket == o.bucket;
    }
    std::size_t hash() const;
};

// Ranks `places` into one list as a scan shows it: largest first, none
// that holds nothing, the first kGrowthPlaces in `shown` and up to
// kGrowthReserve after them in `more`. Returns whether places were left
// out after those. The scan and a clean's refill both rank through it, so
// This week after a clean shows what a new scan would.
bool rankPlaces(std::vector<GrowthPlace> places, std::vector<GrowthPlace>& shown,
                std::vector<GrowthPlace>& more);

// One calendar day of a growth scan.
struct GrowthDay {
    Date date = 0;                      // start of the day in the local calendar
    std::vector<std::int64_t> buckets;  // indexed by bucket number; a scan writes four
    std::vector<GrowthPlace> top;       // largest first, at most five
    std::vector<GrowthPlace> more{};    // the next largest after them, at most kGrowthReserve
    bool cut = false;                   // places the day had are left out after these

    std::int64_t total() const;
    bool operator==(const GrowthDay&) const = default;
};

// What a growth scan counts of one file or folder in one place: its new
// files' bytes on each day (Growth::counted measures it).
struct GrowthShare {
    std::string place;    // the place's name; empty for a project's files
    std::string project;  // the project's folder, for a project's files
    int kind = 0;         // in a project: 0 project files, 1 packages, 2 build output
    GrowthBucket bucket = GrowthBucket::files;
    std::map<Date, std::int64_t> days;  // by the start of the day

    bool operator==(const GrowthShare&) const = default;
};

// What a clean's paths held of a growth report, path by path, measured
// before they go (Growth::counted).
struct GrowthCounted {
    std::map<std::string, std::vector<GrowthShare>> byPath;
    // Some file's day could no longer be told: only a new scan says what
    // the report holds without it.
    bool unsure = false;
    // Counted in another tree than the one the report measured (a scan took
    // what stood at the home's path): nothing of it comes off the report.
    bool elsewhere = false;
};

// Whether the blocks a scan counted a file by were its own alone: on file
// systems that share extents (clones, snapshots) a shared block counts once,
// for the first file in walk order that holds it. Stored as its number.
enum class GrowthSharing : int {
    none = 0,     // no block of it was shared
    outside = 1,  // some were, with nothing else the scan counted (a snapshot, an older file)
    counted = 2,  // some were held by another file the scan counted too
};

// A file a scan counted, kept by its identity. A rename, a move to another
// place, a second name or a chmod since moves its change time, and then its
// path no longer tells where and on which day it was counted (where no birth
// time is kept, a file that came with an older date is dated by its change
// time), nor that a new file in its inode is another.
struct GrowthKept {
    std::uint64_t inode = 0;
    // The inode's generation where the file system keeps one: ext4 hands a
    // freed inode to the next file made, with another generation.
    std::optional<std::uint32_t> generation{};
    std::int64_t modified = 0;  // seconds, as counted; a file appended to since is still the one
    Date day = 0;               // start of the day it was counted on
    std::int64_t bytes = 0;     // what it counted of it
    std::size_t place = 0;      // where: an index into GrowthReport::keptPlaces
    // None in a report stored before it was kept.
    std::optional<GrowthSharing> sharing{};
    bool operator==(const GrowthKept&) const = default;
};

// One 14-day growth scan.
struct GrowthReport {
    Date made = 0;
    std::vector<GrowthDay> days;       // oldest first
    std::vector<GrowthPlace> biggest;  // largest first, at most five
    std::vector<GrowthPlace> more{};   // the next largest after them, at most kGrowthReserve
    bool cut = false;                  // places the scan found are left out after these
    // The files it counted, the largest kGrowthKept, the places they were
    // counted in (each a share without days), and whether that is all of
    // them: a report stored before they were kept, or one that counted more,
    // cannot tell of a file missing here.
    std::vector<GrowthKept> kept{};
    std::vector<GrowthShare> keptPlaces{};
    bool keptAll = false;

    std::int64_t total() const;
    // The report after `path` left the disk (deleted, or moved to the Trash,
    // which no growth scan counts), `counted` being what the scan counted of
    // it before it went: each place that held some of it loses that on
    // those days, and places at or inside it go from every day and from the
    // biggest; what no list shows comes off a day's bucket only beyond what
    // the places it lists there hold. A place is its name and its folder;
    // locations "~/..." are read against `home`; day totals follow. A list refills from the places
    // it keeps behind the shown ones, as a new scan would. With `whole`
    // false only part of it went: `counted` is what went, and the places at
    // or inside it stay with what is left. This one is left unchanged.
    GrowthReport without(const std::string& path, const std::vector<GrowthShare>& counted,
                         const std::string& home, bool whole = true) const;
    // Whether some list shows fewer places than a new scan would: a clean
    // took off more than it kept behind them. Only a new scan can fill it.
    bool wantsMeasuring() const;
    // Two reports are equal when they show the same; the identities kept
    // for dating are bookkeeping a clean does not touch.
    bool operator==(const GrowthReport& o) const {
        return made == o.made && days == o.days && biggest == o.biggest && more == o.more && cut == o.cut;
    }
};

// Their JSON form inside "history.json": engine/storage/HistoryJson.h.

}  // namespace kestrova

template <>
struct std::hash<kestrova::GrowthPlace> {
    std::size_t operator()(const kestrova::GrowthPlace& p) const noexcept { return p.hash(); }
};
