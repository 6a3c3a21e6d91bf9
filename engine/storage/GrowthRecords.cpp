#include "engine/storage/GrowthRecords.h"

#include "engine/storage/HistoryJson.h"
#include "platform/PathText.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <utility>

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

bool rankPlaces(std::vector<GrowthPlace> places, std::vector<GrowthPlace>& shown,
                std::vector<GrowthPlace>& more) {
    std::erase_if(places, [](const GrowthPlace& p) { return p.bytes < 1; });
    std::stable_sort(places.begin(), places.end(),
                     [](const GrowthPlace& a, const GrowthPlace& b) { return a.bytes > b.bytes; });
    const bool cut = places.size() > kGrowthPlaces + kGrowthReserve;
    if (cut) places.resize(kGrowthPlaces + kGrowthReserve);
    const auto split = places.begin() + static_cast<std::ptrdiff_t>(std::min(places.size(), kGrowthPlaces));
    more.assign(split, places.end());
    places.erase(split, places.end());
    shown = std::move(places);
    return cut;
}

std::string_view projectPartName(int kind) {
    return kind == 1 ? "packages" : kind == 2 ? "build output" : "project files";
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

// Two projects of one name in two folders are two places.
auto same(const GrowthPlace& place) {
    return [&place](const GrowthPlace& p) { return p.name == place.name && p.location == place.location; };
}

// Whether `place` is where a scan put `share`: a named place by its name, a
// project's files by their kind and the project's folder, or the folder
// above it for a group of projects.
bool holds(const GrowthPlace& place, const GrowthShare& share) {
    if (share.project.empty()) return place.bucket != GrowthBucket::projects && place.name == share.place;
    if (place.project.empty() || place.kind != share.kind) return false;
    return place.project == (place.group ? PathText::parent(share.project) : share.project);
}

// What the places a day lists hold in one bucket: the bucket holds at
// least that.
std::int64_t listedIn(const GrowthDay& day, GrowthBucket bucket) {
    std::int64_t sum = 0;
    for (const auto& p : day.top)
        if (p.bucket == bucket)
            sum += std::min(std::max<std::int64_t>(p.bytes, 0), std::numeric_limits<std::int64_t>::max() - sum);
    return sum;
}

// Takes up to `amount` of `place` off `day`: from its entry among the day's
// largest when listed, else, with `unlisted`, from what the day's bucket
// holds beyond the places the day lists. Returns what it took.
std::int64_t takeOff(GrowthDay& day, const GrowthPlace& place, std::int64_t amount, bool unlisted) {
    const auto entry = std::find_if(day.top.begin(), day.top.end(), same(place));
    const auto index = static_cast<std::size_t>(GrowthBucketInfo::raw(place.bucket));
    std::int64_t* bucket = index < day.buckets.size() ? &day.buckets[index] : nullptr;
    std::int64_t held = 0;
    if (entry != day.top.end())
        held = entry->bytes;
    else if (unlisted && bucket)
        held = *bucket - listedIn(day, place.bucket);
    const std::int64_t taken = std::clamp<std::int64_t>(held, 0, std::max<std::int64_t>(amount, 0));
    if (entry != day.top.end()) entry->bytes -= taken;
    if (bucket) *bucket = std::max<std::int64_t>(*bucket - taken, 0);
    return taken;
}

// Takes all of `place` off the report: on the days listing it, then, for
// what its total says is left, on the days that did not list it among
// their largest, newest first (which of them held it is not kept).
void takeWhole(GrowthReport& r, const GrowthPlace& place) {
    const auto big = std::find_if(r.biggest.begin(), r.biggest.end(), same(place));
    std::int64_t left = big != r.biggest.end() ? big->bytes : std::numeric_limits<std::int64_t>::max();
    for (auto d = r.days.rbegin(); d != r.days.rend() && left > 0; ++d)
        left -= takeOff(*d, place, left, false);
    if (big != r.biggest.end()) {
        for (auto d = r.days.rbegin(); d != r.days.rend() && left > 0; ++d)
            left -= takeOff(*d, place, left, true);
        big->bytes = 0;
    }
}

// Takes `share` off the place holding it, day by day: off its entry where a
// day lists it, else off the day's bucket.
void takeShare(GrowthReport& r, const GrowthPlace& place, const GrowthShare& share) {
    std::int64_t taken = 0;
    for (const auto& [date, bytes] : share.days) {
        const auto day =
            std::find_if(r.days.begin(), r.days.end(), [&](const GrowthDay& d) { return d.date == date; });
        if (day != r.days.end()) taken += takeOff(*day, place, bytes, true);
    }
    const auto big = std::find_if(r.biggest.begin(), r.biggest.end(), same(place));
    if (big != r.biggest.end()) big->bytes -= taken;
}

// One list of places, worked on whole: the shown ones and those kept behind
// them. A list the scan cut holds no place smaller than `floor`, and every
// place it left out is at most that.
struct List {
    std::vector<GrowthPlace>& shown;
    std::vector<GrowthPlace>& more;
    bool& cut;
    std::int64_t floor = 0;

    void join() {
        shown.insert(shown.end(), more.begin(), more.end());
        more.clear();
        floor = 0;
        if (cut && !shown.empty())
            floor = std::min_element(shown.begin(), shown.end(), [](const GrowthPlace& a, const GrowthPlace& b) {
                        return a.bytes < b.bytes;
                    })->bytes;
    }

    // Refilled as a scan would list it. A place that fell below the floor
    // of a cut list may now rank under places the list never held: it
    // leaves too.
    void split() {
        if (cut) std::erase_if(shown, [this](const GrowthPlace& p) { return p.bytes < floor; });
        cut = rankPlaces(std::move(shown), shown, more) || cut;
    }

    // Takes `place` out whatever it holds; the list no longer says what
    // follows its last place.
    void drop(const GrowthPlace& place) {
        if (std::erase_if(shown, same(place)) > 0) cut = true;
    }
};

}  // namespace

GrowthReport GrowthReport::without(const std::string& path, const std::vector<GrowthShare>& counted,
                                   const std::string& home, bool whole) const {
    GrowthReport r = *this;
    std::vector<List> lists{{r.biggest, r.more, r.cut}};
    for (auto& d : r.days) lists.push_back({d.top, d.more, d.cut});
    for (auto& l : lists) l.join();
    std::vector<GrowthPlace> listed;
    for (const auto& l : lists)
        for (const auto& p : l.shown)
            if (std::none_of(listed.begin(), listed.end(), same(p))) listed.push_back(p);

    // A project's place stored without its folder cannot say whether it
    // held what went: it no longer counts as known.
    std::vector<GrowthPlace> unknown;
    for (const auto& share : counted) {
        const auto at =
            std::find_if(listed.begin(), listed.end(), [&](const GrowthPlace& p) { return holds(p, share); });
        if (at == listed.end() && !share.project.empty())
            for (const auto& p : listed)
                if (p.bucket == GrowthBucket::projects && p.project.empty()) unknown.push_back(p);
        // A place no list shows still counts in its day's bucket.
        takeShare(r, at != listed.end() ? *at : GrowthPlace{"", "", 0, share.bucket}, share);
    }
    for (const auto& p : whole ? listed : std::vector<GrowthPlace>{}) {
        const auto folder = placeFolder(p.location, home);
        if (!folder || !PathText::isSameOrInside(*folder, path)) continue;
        takeWhole(r, p);
        for (auto& l : lists) std::erase_if(l.shown, same(p));
    }
    for (const auto& p : unknown)
        for (auto& l : lists) l.drop(p);
    for (auto& l : lists) l.split();
    return r;
}

bool GrowthReport::wantsMeasuring() const {
    const auto lacks = [](const std::vector<GrowthPlace>& shown, bool cut) {
        return cut && shown.size() < kGrowthPlaces;
    };
    return lacks(biggest, cut) ||
           std::any_of(days.begin(), days.end(), [&](const GrowthDay& d) { return lacks(d.top, d.cut); });
}

using HistoryJson::In;
using HistoryJson::Out;

Out toJson(const GrowthPlace& place) {
    Out o = Out::object();
    o["name"] = place.name;
    o["location"] = place.location;
    o["bytes"] = place.bytes;
    o["bucket"] = GrowthBucketInfo::raw(place.bucket);
    if (!place.project.empty()) {
        o["project"] = place.project;
        o["kind"] = place.kind;
        o["group"] = place.group;
    }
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

// The places kept behind a list's shown ones and whether the scan left
// others out. A report stored before kept none: a full list may have had
// more.
bool reserveFrom(const In& json, const std::vector<GrowthPlace>& shown, std::vector<GrowthPlace>& more,
                 bool& cut) {
    const In* kept = HistoryJson::member(json, "more");
    const In* left = HistoryJson::member(json, "cut");
    if (!kept && !left) {
        more.clear();
        cut = shown.size() >= kGrowthPlaces;
        return true;
    }
    const auto leftOut = left ? StrictJson::boolean(*left) : std::nullopt;
    if (!kept || !kept->is_array() || kept->size() > kGrowthReserve || !leftOut) return false;
    cut = *leftOut;
    return listFrom(kept, more);
}

// The files an earlier report dated by a day their modification time does
// not name, each as [inode, modified, day]: still read so that such a
// report loads only when whole, but it kept no places, so it tells of none.
bool datedFrom(const In& json) {
    const In* list = HistoryJson::member(json, "dated");
    const In* whole = HistoryJson::member(json, "datedAll");
    if (!list && !whole) return true;
    const auto complete = whole ? StrictJson::boolean(*whole) : std::nullopt;
    if (!list || !list->is_array() || list->size() > kGrowthKept || !complete) return false;
    std::vector<Date> days;
    return HistoryJson::listFrom(list, days, [](const In& item, Date& day) {
        return item.is_array() && item.size() == 3 && StrictJson::integer(item[0]) &&
               StrictJson::integer(item[1]) && HistoryJson::time(item[2], day);
    });
}

// A place a report kept files in: a share without days.
bool keptPlaceFrom(const In& item, GrowthShare& p) {
    std::int64_t kind = 0, bucket = 0;
    if (!HistoryJson::text(item, "place", p.place) || !HistoryJson::text(item, "project", p.project) ||
        !HistoryJson::bytes(item, "kind", kind) || kind > 2 || !HistoryJson::bytes(item, "bucket", bucket))
        return false;
    const auto b = GrowthBucketInfo::fromRaw(bucket);
    if (!b) return false;
    p.kind = static_cast<int>(kind);
    p.bucket = *b;
    return true;
}

// A file a report kept, in one of its `places` places; one stored before
// its sharing was kept has six fields.
bool keptFileFrom(const In& item, std::size_t places, GrowthKept& k) {
    if (!item.is_array() || (item.size() != 6 && item.size() != 7)) return false;
    const auto inode = StrictJson::integer(item[0]);
    const auto generation = StrictJson::integer(item[1]);
    const auto modified = StrictJson::integer(item[2]);
    std::int64_t place = 0;
    if (!inode || !generation || *generation < -1 || *generation > 0xffff'ffffLL || !modified ||
        !HistoryJson::time(item[3], k.day) || !HistoryJson::bytes(item[4], k.bytes) ||
        !HistoryJson::bytes(item[5], place) || static_cast<std::uint64_t>(place) >= places)
        return false;
    k.inode = static_cast<std::uint64_t>(*inode);
    if (*generation >= 0) k.generation = static_cast<std::uint32_t>(*generation);
    k.modified = *modified;
    k.place = static_cast<std::size_t>(place);
    k.sharing.reset();
    if (item.size() == 7) {
        const auto sharing = StrictJson::integer(item[6]);
        if (!sharing || *sharing < 0 || *sharing > 2) return false;
        k.sharing = static_cast<GrowthSharing>(*sharing);
    }
    return true;
}

// The files a report kept by identity and the places they were counted in.
// A report stored before kept none and cannot tell of any.
bool keptFrom(const In& json, GrowthReport& out) {
    const In* list = HistoryJson::member(json, "kept");
    const In* places = HistoryJson::member(json, "keptPlaces");
    const In* whole = HistoryJson::member(json, "keptAll");
    out.kept.clear();
    out.keptPlaces.clear();
    out.keptAll = false;
    if (!list && !places && !whole) return datedFrom(json);
    const auto complete = whole ? StrictJson::boolean(*whole) : std::nullopt;
    if (!list || !list->is_array() || list->size() > kGrowthKept || !places || !places->is_array() ||
        places->size() > kGrowthKept || !complete)
        return false;
    out.keptAll = *complete;
    if (!HistoryJson::listFrom(places, out.keptPlaces, keptPlaceFrom)) return false;
    return HistoryJson::listFrom(list, out.kept, [n = out.keptPlaces.size()](const In& item, GrowthKept& k) {
        return keptFileFrom(item, n, k);
    });
}
}  // namespace

Out toJson(const GrowthDay& day) {
    Out o = Out::object();
    o["date"] = day.date;
    Out buckets = Out::array();
    for (auto b : day.buckets) buckets.push_back(b);
    o["buckets"] = std::move(buckets);
    o["top"] = placesJson(day.top);
    o["more"] = placesJson(day.more);
    o["cut"] = day.cut;
    return o;
}

Out toJson(const GrowthReport& report) {
    Out o = Out::object();
    o["made"] = report.made;
    Out days = Out::array();
    for (const auto& d : report.days) days.push_back(toJson(d));
    o["days"] = std::move(days);
    o["biggest"] = placesJson(report.biggest);
    o["more"] = placesJson(report.more);
    o["cut"] = report.cut;
    // Each as [inode, generation or -1, modified, day, bytes, place,
    // sharing], the sharing left out where none is known; an inode past
    // 2^63 is kept as its two's complement, which reads back as the same
    // bits.
    Out kept = Out::array();
    for (const auto& k : report.kept) {
        Out file = Out::array({static_cast<std::int64_t>(k.inode),
                               k.generation ? static_cast<std::int64_t>(*k.generation) : -1, k.modified,
                               k.day, k.bytes, k.place});
        if (k.sharing) file.push_back(static_cast<int>(*k.sharing));
        kept.push_back(std::move(file));
    }
    o["kept"] = std::move(kept);
    Out places = Out::array();
    for (const auto& p : report.keptPlaces)
        places.push_back(Out{{"place", p.place},
                             {"project", p.project},
                             {"kind", p.kind},
                             {"bucket", GrowthBucketInfo::raw(p.bucket)}});
    o["keptPlaces"] = std::move(places);
    o["keptAll"] = report.keptAll;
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
    // A project's folder and part; a report stored before they were kept
    // has none.
    if (const In* project = HistoryJson::member(json, "project")) {
        std::int64_t kind = 0;
        const In* group = HistoryJson::member(json, "group");
        const auto grouped = group ? StrictJson::boolean(*group) : std::nullopt;
        if (!HistoryJson::text(*project, out.project) || out.project.empty() ||
            !HistoryJson::bytes(json, "kind", kind) || kind > 2 || !grouped)
            return false;
        out.kind = static_cast<int>(kind);
        out.group = *grouped;
    }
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
    if (!top || !top->is_array() || top->size() > kGrowthPlaces || !listFrom(top, out.top)) return false;
    return reserveFrom(json, out.top, out.more, out.cut);
}

bool fromJson(const In& json, GrowthReport& out) {
    if (!HistoryJson::time(json, "made", out.made)) return false;
    // The sizes are checked before anything is read: a stored list of many
    // thousand days must cost nothing.
    const In* days = HistoryJson::member(json, "days");
    const In* biggest = HistoryJson::member(json, "biggest");
    if (!days || !days->is_array() || days->size() != static_cast<std::size_t>(kGrowthDays)) return false;
    if (!biggest || !biggest->is_array() || biggest->size() > kGrowthPlaces) return false;
    return listFrom(days, out.days) && listFrom(biggest, out.biggest) &&
           reserveFrom(json, out.biggest, out.more, out.cut) && keptFrom(json, out);
}

}  // namespace kestrova
