#include "engine/storage/GrowthRecords.h"

#include "engine/storage/HistoryJson.h"

#include <functional>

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
