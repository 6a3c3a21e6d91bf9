#include "engine/storage/GrowthRecords.h"

#include "engine/storage/HistoryJson.h"
#include "platform/PathText.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <set>

namespace kestrova {

namespace GrowthBucketInfo {
std::optional<GrowthBucket> fromRaw(long long raw) {
    if (raw < 0 || raw > 3) return std::nullopt;
    return static_cast<GrowthBucket>(raw);
}

std::string_view title(GrowthBucket b) {
    switch (b) {
        case GrowthBucket::projects: return "Projects";
        case GrowthBucket::appData: return "App data";
        case GrowthBucket::tools: return "Dev and AI tools";
        case GrowthBucket::files: return "Downloads and files";
    }
    return "";
}
}  // namespace GrowthBucketInfo

std::size_t GrowthPlace::hash() const {
    std::size_t h = std::hash<std::string>{}(name);
    auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(std::hash<std::string>{}(location));
    mix(std::hash<std::int64_t>{}(bytes));
    mix(std::hash<int>{}(GrowthBucketInfo::raw(bucket)));
    return h;
}

// Wrapping sums: a stored report with absurd counts must not be undefined
// behaviour.
std::int64_t GrowthDay::total() const {
    std::uint64_t sum = 0;
    for (auto b : buckets) sum += static_cast<std::uint64_t>(b);
    return static_cast<std::int64_t>(sum);
}

std::int64_t GrowthReport::total() const {
    std::uint64_t sum = 0;
    for (const auto& d : days) sum += static_cast<std::uint64_t>(d.total());
    return static_cast<std::int64_t>(sum);
}

namespace {

// The folder a place's location names: "~/..." below `home`, a group of
// projects "<folder>/*" that folder; none for a location naming no folder.
std::optional<std::string> placeFolder(std::string location, const std::string& home) {
    if (location.ends_with("/*")) location.resize(location.size() - 2);
    if (location == "~") return home;
    if (location.starts_with("~/")) return home + location.substr(1);
    if (location.starts_with('/')) return location;
    return std::nullopt;
}

auto named(const std::string& name) {
    return [&name](const GrowthPlace& p) { return p.name == name; };
}

// Takes up to `amount` of `place` off `day`: from its entry among the day's
// largest when listed, else, with `unlisted`, from the day's bucket. Returns
// what it took.
std::int64_t takeOff(GrowthDay& day, const GrowthPlace& place, std::int64_t amount, bool unlisted) {
    const auto entry = std::find_if(day.top.begin(), day.top.end(), named(place.name));
    const auto index = static_cast<std::size_t>(GrowthBucketInfo::raw(place.bucket));
    std::int64_t* bucket = index < day.buckets.size() ? &day.buckets[index] : nullptr;
    std::int64_t held = 0;
    if (entry != day.top.end())
        held = entry->bytes;
    else if (unlisted && bucket)
        held = *bucket;
    const std::int64_t taken = std::clamp<std::int64_t>(held, 0, std::max<std::int64_t>(amount, 0));
    if (entry != day.top.end()) entry->bytes -= taken;
    if (bucket) *bucket = std::max<std::int64_t>(*bucket - taken, 0);
    return taken;
}

// Takes up to `amount` of `place` off the report: on `day` alone when given,
// else on the days listing it, newest first, then, for what its total says
// is left, on the days that did not list it among their largest, newest
// first (which of them held it is not kept).
void takePlace(GrowthReport& r, const GrowthPlace& place, std::int64_t amount, std::optional<std::size_t> day) {
    const auto big = std::find_if(r.biggest.begin(), r.biggest.end(), named(place.name));
    const bool totalKnown = big != r.biggest.end();
    if (totalKnown) amount = std::min(amount, big->bytes);
    std::int64_t left = std::max<std::int64_t>(amount, 0);
    if (day) {
        left -= takeOff(r.days[*day], place, left, true);
    } else {
        for (auto d = r.days.rbegin(); d != r.days.rend() && left > 0; ++d) left -= takeOff(*d, place, left, false);
        if (totalKnown)
            for (auto d = r.days.rbegin(); d != r.days.rend() && left > 0; ++d) left -= takeOff(*d, place, left, true);
    }
    if (totalKnown) big->bytes -= std::max<std::int64_t>(amount, 0);
}

// Largest first, and no place that holds nothing.
void tidy(std::vector<GrowthPlace>& places) {
    std::erase_if(places, [](const GrowthPlace& p) { return p.bytes < 1; });
    std::stable_sort(places.begin(), places.end(),
                     [](const GrowthPlace& a, const GrowthPlace& b) { return a.bytes > b.bytes; });
}

}  // namespace

GrowthReport GrowthReport::without(const std::string& path, std::int64_t bytes, std::optional<Date> born,
                                   const std::string& home) const {
    GrowthReport r = *this;
    std::vector<GrowthPlace> gone;
    std::set<std::string> goneNames;
    std::optional<GrowthPlace> holder;
    std::size_t holderDepth = 0;
    auto look = [&](const GrowthPlace& p) {
        const auto folder = placeFolder(p.location, home);
        if (!folder) return;
        if (PathText::isSameOrInside(*folder, path)) {
            if (goneNames.insert(p.name).second) gone.push_back(p);
        } else if (PathText::isInside(path, *folder) && folder->size() > holderDepth) {
            holder = p;
            holderDepth = folder->size();
        }
    };
    for (const auto& p : r.biggest) look(p);
    for (const auto& d : r.days)
        for (const auto& p : d.top) look(p);

    for (const auto& p : gone) {
        takePlace(r, p, std::numeric_limits<std::int64_t>::max(), std::nullopt);
        std::erase_if(r.biggest, named(p.name));
        for (auto& d : r.days) std::erase_if(d.top, named(p.name));
    }
    if (holder && !goneNames.count(holder->name) && !r.days.empty()) {
        std::optional<std::size_t> day;
        bool older = false;
        if (born) {
            older = *born < r.days.front().date;
            day = 0;
            for (std::size_t i = 0; i < r.days.size(); ++i)
                if (r.days[i].date <= *born) day = i;
        }
        if (!older) takePlace(r, *holder, bytes, day);
    }
    tidy(r.biggest);
    for (auto& d : r.days) tidy(d.top);
    return r;
}

using HistoryJson::In;
using HistoryJson::Out;

Out toJson(const GrowthPlace& place) {
    Out o = Out::object();
    o["name"] = place.name;
    o["location"] = place.location;
    o["bytes"] = place.bytes;
    o["bucket"] = GrowthBucketInfo::raw(place.bucket);
    return o;
}

namespace {
Out placesJson(const std::vector<GrowthPlace>& places) {
    Out a = Out::array();
    for (const auto& p : places) a.push_back(toJson(p));
    return a;
}

// A list of records that each read through fromJson.
template <typename T>
bool listFrom(const In* json, std::vector<T>& out) {
    return HistoryJson::listFrom(json, out, [](const In& item, T& value) { return fromJson(item, value); });
}
}  // namespace

Out toJson(const GrowthDay& day) {
    Out o = Out::object();
    o["date"] = day.date;
    Out buckets = Out::array();
    for (auto b : day.buckets) buckets.push_back(b);
    o["buckets"] = std::move(buckets);
    o["top"] = placesJson(day.top);
    return o;
}

Out toJson(const GrowthReport& report) {
    Out o = Out::object();
    o["made"] = report.made;
    Out days = Out::array();
    for (const auto& d : report.days) days.push_back(toJson(d));
    o["days"] = std::move(days);
    o["biggest"] = placesJson(report.biggest);
    return o;
}

bool fromJson(const In& json, GrowthPlace& out) {
    std::int64_t raw = 0;
    if (!HistoryJson::text(json, "name", out.name) || !HistoryJson::text(json, "location", out.location) ||
        !HistoryJson::bytes(json, "bytes", out.bytes) || !HistoryJson::bytes(json, "bucket", raw))
        return false;
    auto bucket = GrowthBucketInfo::fromRaw(raw);
    if (!bucket) return false;
    out.bucket = *bucket;
    return true;
}

bool fromJson(const In& json, GrowthDay& out) {
    if (!HistoryJson::time(json, "date", out.date)) return false;
    const In* buckets = HistoryJson::member(json, "buckets");
    if (!buckets || !buckets->is_array()) return false;
    out.buckets.clear();
    for (const auto& b : *buckets) {
        std::int64_t v = 0;
        if (!HistoryJson::bytes(b, v)) return false;
        out.buckets.push_back(v);
    }
    const In* top = HistoryJson::member(json, "top");
    return top && top->is_array() && top->size() <= kGrowthPlaces && listFrom(top, out.top);
}

bool fromJson(const In& json, GrowthReport& out) {
    if (!HistoryJson::time(json, "made", out.made)) return false;
    // The sizes are checked before anything is read: a stored list of many
    // thousand days must cost nothing.
    const In* days = HistoryJson::member(json, "days");
    const In* biggest = HistoryJson::member(json, "biggest");
    if (!days || !days->is_array() || days->size() != static_cast<std::size_t>(kGrowthDays)) return false;
    if (!biggest || !biggest->is_array() || biggest->size() > kGrowthPlaces) return false;
    return listFrom(days, out.days) && listFrom(biggest, out.biggest);
}

}  // namespace kestrova
