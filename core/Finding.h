#pragma once

#include "core/Clock.h"
#include "core/Units.h"
#include "platform/MountsBelow.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

// How safe a finding is to clear; ordered by raw value.
enum class Tier : int { safe = 0, rebuildable = 1, yourCall = 2 };

namespace TierInfo {
inline constexpr std::array<Tier, 3> allCases{Tier::safe, Tier::rebuildable, Tier::yourCall};
std::optional<Tier> fromRaw(int raw);
inline int raw(Tier t) { return static_cast<int>(t); }
std::string_view title(Tier t);
std::string_view blurb(Tier t);
std::string_view shortName(Tier t);
}  // namespace TierInfo

// Why a cache may go; stored by case name.
enum class CacheKind { leftover, orphan, idle, active };

namespace CacheKindInfo {
inline constexpr std::array<CacheKind, 4> allCases{CacheKind::leftover, CacheKind::orphan, CacheKind::idle,
                                                   CacheKind::active};
std::optional<CacheKind> fromRaw(std::string_view raw);
std::string_view raw(CacheKind k);
inline bool isStale(CacheKind k) { return k != CacheKind::active; }
}  // namespace CacheKindInfo

// How a finding is cleared. The case order is also the order of a clean.
struct Removal {
    enum class Kind { del = 0, trash = 1, command = 2 };  // "delete" is a C++ keyword

    Kind kind = Kind::del;
    std::vector<std::string> arguments;  // command only: program path first

    static Removal del() { return {}; }
    static Removal trash() { return {Kind::trash, {}}; }
    static Removal command(std::vector<std::string> args) { return {Kind::command, std::move(args)}; }

    bool isDelete() const { return kind == Kind::del; }
    bool isTrash() const { return kind == Kind::trash; }
    bool isCommand() const { return kind == Kind::command; }

    bool operator==(const Removal& o) const;
    std::size_t hash() const;
};

// How a candidate is sized: a custom step that may give no size, or the
// exclusive bytes of FS::measure over its paths.
struct Measure {
    std::function<std::optional<std::int64_t>()> custom;  // empty: measure the tree

    static Measure tree() { return {}; }
    static Measure with(std::function<std::optional<std::int64_t>()> step) { return {std::move(step)}; }
    bool isTree() const { return !custom; }
};

struct CleanItem {
    std::string id;
    Tier tier = Tier::safe;
    std::string name;
    std::string location;
    std::string note;
    std::vector<std::string> paths;
    Removal removal;
    std::int64_t size = 0;  // what clearing it frees now
    // What else its files hold: blocks a snapshot (or a reflink copy) shares,
    // freed only once that goes.
    std::int64_t kept = 0;
    // Of `size`, compressed extents (btrfs compress=), counted at the most
    // they take: `size` is then what clearing it frees at most.
    std::int64_t compressed = 0;
    std::optional<std::string> lockedReason;
    bool defaultOn = true;
    std::vector<std::string> reveal;
    std::optional<CacheKind> cacheKind;
    std::optional<Date> lastUsed;
    // Which holding of the home it was measured on (Remover::takeHome); 0:
    // the home as first held.
    std::uint64_t holding = 0;
    // The mounts inside the home its scan went through (Remover::
    // measuredThrough): it is cleared only through those on its way and
    // inside it, each still there, whatever a newer scan went through.
    // None: those of the last scan.
    std::optional<MountsBelow> through;

    static constexpr std::string_view mergedLocation = "~/Library/Caches and Application Support";

    bool isLocked() const { return lockedReason.has_value(); }
    // What its files hold on the disk, freed now or not.
    std::int64_t bytes() const { return size + kept; }
    bool tracksRefill() const { return tier == Tier::safe || id == "device-support"; }
    std::string shortLocation() const;
    std::string fullLocation() const;

    bool operator==(const CleanItem&) const = default;
    std::size_t hash() const;
};

// A catalogue row before sizing.
struct Candidate {
    std::string id;
    Tier tier = Tier::safe;
    std::string name;
    std::string location;
    std::string note;
    std::vector<std::string> paths;
    Removal removal;
    std::optional<std::string> lockedReason;
    bool defaultOn = true;
    std::vector<std::string> reveal;
    std::int64_t minSize = 10'000'000;  // of what it holds (CleanItem::bytes)
    Measure measure;
    std::optional<CacheKind> cacheKind;
    std::optional<Date> lastUsed;

    CleanItem item(std::int64_t size, std::int64_t kept = 0) const;
};

}  // namespace kestrova

template <>
struct std::hash<kestrova::CleanItem> {
    std::size_t operator()(const kestrova::CleanItem& i) const noexcept { return i.hash(); }
};
template <>
struct std::hash<kestrova::Removal> {
    std::size_t operator()(const kestrova::Removal& r) const noexcept { return r.hash(); }
};
