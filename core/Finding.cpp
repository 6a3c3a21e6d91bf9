/*
 * Gives findings their fixed words, location texts and hashes, and turns an unsized Candidate into
 * a CleanItem. Candidate::item() takes the measured sizes and settles what a lock or an empty
 * reveal list means for the row. The hashes serve the std::hash specialisations in the header, so
 * they must follow the equality operators: values that compare equal have to hash equal.
 */
#include "core/Finding.h"

#include "core/Text.h"

namespace kestrova {

namespace {
// The shifts of the running seed make the result depend on order, so the same paths listed in
// another order normally hash differently.
void combine(std::size_t& seed, std::size_t v) {
    seed ^= v + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}
}  // namespace

namespace TierInfo {
std::optional<Tier> fromRaw(int raw) {
    // The cast itself would accept any int and yield a Tier without a case, for which title() and
    // its siblings return an empty text.
    if (raw < 0 || raw > 2) return std::nullopt;
    return static_cast<Tier>(raw);
}
std::string_view title(Tier t) {
    switch (t) {
        case Tier::safe: return "Safe to clear";
        case Tier::rebuildable: return "Rebuildable";
        case Tier::yourCall: return "Your call";
    }
    return "";
}
std::string_view blurb(Tier t) {
    switch (t) {
        case Tier::safe: return "caches that refill on their own";
        case Tier::rebuildable: return "build folders a reinstall brings back";
        case Tier::yourCall: return "big, and only you know if you still need it";
    }
    return "";
}
std::string_view shortName(Tier t) {
    switch (t) {
        case Tier::safe: return "safe";
        case Tier::rebuildable: return "rebuild";
        case Tier::yourCall: return "yours";
    }
    return "";
}
}  // namespace TierInfo

namespace CacheKindInfo {
std::optional<CacheKind> fromRaw(std::string_view raw) {
    // Searching through raw() keeps reading and writing in step; a new case must be in both
    // allCases and raw() to be read back. The match is exact, so "Idle" gives none.
    for (CacheKind k : allCases)
        if (CacheKindInfo::raw(k) == raw) return k;
    return std::nullopt;
}
std::string_view raw(CacheKind k) {
    switch (k) {
        case CacheKind::leftover: return "leftover";
        case CacheKind::orphan: return "orphan";
        case CacheKind::idle: return "idle";
        case CacheKind::active: return "active";
    }
    return "";
}
}  // namespace CacheKindInfo

bool Removal::operator==(const Removal& o) const {
    if (kind != o.kind) return false;
    // Arguments count only for commands; hash() skips them for the other kinds by the same rule.
    return kind != Kind::command || arguments == o.arguments;
}

std::size_t Removal::hash() const {
    std::size_t seed = static_cast<std::size_t>(kind);
    if (kind == Kind::command) {
        combine(seed, arguments.size());
        for (const auto& a : arguments) combine(seed, std::hash<std::string>{}(a));
    }
    return seed;
}

std::string CleanItem::shortLocation() const {
    // The merged text has no slash after "Caches", so neither prefix below would shorten it.
    if (location == mergedLocation) return "Caches + App Support";
    // Only the prefix changes: "~/Library/Caches/Foo" becomes "Caches/Foo".
    std::string s = Text::replaceAll(location, "~/Library/Application Support/", "App Support/");
    return Text::replaceAll(s, "~/Library/Caches/", "Caches/");
}

std::string CleanItem::fullLocation() const {
    // With three paths the text ends in ", 3 folders"; with one or none it is the location alone.
    if (paths.size() < 2) return location;
    return location + ", " + std::to_string(paths.size()) + " folders";
}

// Leaves out `holding` and `through`, which equality does compare: items that differ only there
// share a hash, which a hash table resolves by comparing them.
std::size_t CleanItem::hash() const {
    std::hash<std::string> hs;
    std::size_t seed = hs(id);
    combine(seed, static_cast<std::size_t>(tier));
    combine(seed, hs(name));
    combine(seed, hs(location));
    combine(seed, hs(note));
    for (const auto& p : paths) combine(seed, hs(p));
    combine(seed, removal.hash());
    combine(seed, std::hash<std::int64_t>{}(size));
    combine(seed, std::hash<std::int64_t>{}(kept));
    combine(seed, std::hash<std::int64_t>{}(compressed));
    combine(seed, lockedReason ? hs(*lockedReason) + 1 : 0);
    combine(seed, defaultOn ? 1 : 2);
    for (const auto& p : reveal) combine(seed, hs(p));
    // The added 1 keeps `leftover`, whose value is 0, apart from no kind at all.
    combine(seed, cacheKind ? static_cast<std::size_t>(*cacheKind) + 1 : 0);
    combine(seed, lastUsed ? std::hash<double>{}(*lastUsed) + 1 : 0);
    return seed;
}

CleanItem Candidate::item(std::int64_t measured, std::int64_t kept) const {
    CleanItem it;
    it.id = id;
    it.tier = tier;
    it.name = name;
    it.location = location;
    it.note = note;
    it.paths = paths;
    it.removal = removal;
    it.size = measured;
    it.kept = kept;
    it.lockedReason = lockedReason;
    // A lock overrides the candidate's own default, so a locked row starts switched off.
    it.defaultOn = lockedReason ? false : defaultOn;
    it.reveal = reveal.empty() ? paths : reveal;
    it.cacheKind = cacheKind;
    it.lastUsed = lastUsed;
    return it;
}

}  // namespace kestrova
