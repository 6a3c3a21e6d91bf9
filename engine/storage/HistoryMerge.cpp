/*
 * Merges two histories that grew from a common base, field by field: what only one side changed is
 * taken from that side, and what both changed is settled by a rule for that kind of field. Lists
 * are compared record by record, maps key by key, and single values whole. The inputs are left
 * untouched and the result is a new HistoryData.
 */
#include "engine/storage/HistoryMerge.h"

#include <algorithm>
#include <set>
#include <tuple>
#include <utility>

namespace kestrova {

namespace {

// A record has no id, so all its fields together are its identity: the same reading found on both
// sides counts as one, while a difference in any field makes two.
auto keyOf(const FreeSample& s) { return std::tuple(s.date, s.free, s.swap); }
auto keyOf(const CleanRecord& c) { return std::tuple(c.date, c.freed, c.label); }

Date dateOf(Date d) { return d; }
Date dateOf(const CacheClear& c) { return c.date; }

// Ours, less what they dropped of the base, plus what they added; in time
// order (a stable sort keeps each side's order among equal times).
template <typename T>
std::vector<T> mergeList(const std::vector<T>& base, const std::vector<T>& ours, const std::vector<T>& theirs) {
    using Key = decltype(keyOf(std::declval<const T&>()));
    std::set<Key> inBase, inOurs, inTheirs;
    for (const auto& x : base) inBase.insert(keyOf(x));
    for (const auto& x : ours) inOurs.insert(keyOf(x));
    for (const auto& x : theirs) inTheirs.insert(keyOf(x));
    std::vector<T> out;
    // With base {A, B}, ours {B, C} and theirs {A, B, D}, this loop keeps B and C. The next adds D
    // but not A, which is in the base and which we dropped. The result is B, C, D.
    for (const auto& x : ours)
        if (!inBase.count(keyOf(x)) || inTheirs.count(keyOf(x))) out.push_back(x);
    for (const auto& x : theirs)
        if (!inBase.count(keyOf(x)) && !inOurs.count(keyOf(x))) out.push_back(x);
    std::stable_sort(out.begin(), out.end(), [](const T& a, const T& b) { return a.date < b.date; });
    return out;
}

template <typename V>
std::map<std::string, V> mergeMap(const std::map<std::string, V>& base, const std::map<std::string, V>& ours,
                                  const std::map<std::string, V>& theirs) {
    // Gives absence as an empty optional, so a dropped key compares like any other value below.
    auto at = [](const std::map<std::string, V>& m, const std::string& k) -> std::optional<V> {
        auto it = m.find(k);
        if (it == m.end()) return std::nullopt;
        return it->second;
    };
    std::set<std::string> keys;
    for (const auto* m : {&base, &ours, &theirs})
        for (const auto& [k, v] : *m) keys.insert(k);
    std::map<std::string, V> out;
    for (const auto& k : keys) {
        const auto b = at(base, k), o = at(ours, k), t = at(theirs, k);
        std::optional<V> chosen;
        // Unchanged on our side means theirs stands, even when they removed the key. If both
        // changed it, from 100 to 200 here and to 300 there, the later time, 300, wins; a tie
        // keeps ours. A key both sides dropped stays out.
        if (o == b)
            chosen = t;
        else if (t == b)
            chosen = o;
        else if (o && t)
            chosen = dateOf(*t) > dateOf(*o) ? t : o;
        else
            chosen = o ? o : t;  // one side dropped it, the other changed it: the change stays
        if (chosen) out.emplace(k, *chosen);
    }
    return out;
}

template <typename V>
std::optional<std::map<std::string, V>> mergeOptionalMap(const std::optional<std::map<std::string, V>>& base,
                                                         const std::optional<std::map<std::string, V>>& ours,
                                                         const std::optional<std::map<std::string, V>>& theirs) {
    // Whether the map exists at all is merged first: if we added or dropped it, our choice holds,
    // otherwise theirs does. A map we dropped therefore stays gone even if they added keys to it.
    const bool present = ours.has_value() == base.has_value() ? theirs.has_value() : ours.has_value();
    if (!present) return std::nullopt;
    const std::map<std::string, V> none;
    return mergeMap(base.value_or(none), ours.value_or(none), theirs.value_or(none));
}

}  // namespace

HistoryData mergeHistory(const HistoryData& base, const HistoryData& ours, const HistoryData& theirs) {
    HistoryData out;
    out.samples = mergeList(base.samples, ours.samples, theirs.samples);
    out.cleans = mergeList(base.cleans, ours.cleans, theirs.cleans);
    out.snoozed = mergeMap(base.snoozed, ours.snoozed, theirs.snoozed);
    out.alerted = mergeMap(base.alerted, ours.alerted, theirs.alerted);
    // A report is taken whole, never mixed. When both sides changed it, a present report beats a
    // dropped one, and of two the later `made` wins, ours on a tie.
    if (ours.growth == base.growth)
        out.growth = theirs.growth;
    else if (theirs.growth == base.growth || !theirs.growth)
        out.growth = ours.growth;
    else
        out.growth = ours.growth && ours.growth->made >= theirs.growth->made ? ours.growth : theirs.growth;
    // Our change wins even if theirs changed too, and that includes clearing the reminder.
    out.restartReminder = ours.restartReminder == base.restartReminder ? theirs.restartReminder : ours.restartReminder;
    out.cacheClears = mergeOptionalMap(base.cacheClears, ours.cacheClears, theirs.cacheClears);
    out.fastRefill = mergeOptionalMap(base.fastRefill, ours.fastRefill, theirs.fastRefill);
    return out;
}

}  // namespace kestrova
