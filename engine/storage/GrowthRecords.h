#pragma once

#include "core/Clock.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

// What a growth scan makes: one day each of the last 14, and at most five
// places in each list of places.
inline constexpr int kGrowthDays = 14;
inline constexpr std::size_t kGrowthPlaces = 5;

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

// One place where new files appeared.
struct GrowthPlace {
    std::string name;
    std::string location;  // "~/..." or "Caches/x", "App Support/x", "Containers/x"; may be empty
    std::int64_t bytes = 0;
    GrowthBucket bucket = GrowthBucket::files;

    bool operator==(const GrowthPlace&) const = default;
    std::size_t hash() const;
};

// One calendar day of a growth scan.
struct GrowthDay {
    Date date = 0;                      // start of the day in the local calendar
    std::vector<std::int64_t> buckets;  // indexed by bucket number; a scan writes four
    std::vector<GrowthPlace> top;       // largest first, at most five

    std::int64_t total() const;
    bool operator==(const GrowthDay&) const = default;
};

// One 14-day growth scan.
struct GrowthReport {
    Date made = 0;
    std::vector<GrowthDay> days;       // oldest first
    std::vector<GrowthPlace> biggest;  // largest first, at most five

    std::int64_t total() const;
    // The report after `path` left the disk with `bytes` (deleted, or moved
    // to the Trash, which no growth scan counts): places at or inside it go
    // from every day and from the biggest; the place holding it loses up to
    // `bytes`, on the day of `born` when that is known (nothing when it is
    // older than the first day), else on its newest days first. Locations
    // "~/..." are read against `home`; day totals follow. This one is left
    // unchanged.
    GrowthReport without(const std::string& path, std::int64_t bytes, std::optional<Date> born,
                         const std::string& home) const;
    bool operator==(const GrowthReport&) const = default;
};

// Their JSON form inside "history.json": engine/storage/HistoryJson.h.

}  // namespace kestrova

template <>
struct std::hash<kestrova::GrowthPlace> {
    std::size_t operator()(const kestrova::GrowthPlace& p) const noexcept { return p.hash(); }
};
