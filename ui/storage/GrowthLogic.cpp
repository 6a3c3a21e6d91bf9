/*
 * Turns growth records into what the growth views show: axis sizes, bar heights, wording, colours
 * and symbols. The functions keep no state, and the current time is passed in as an argument. The
 * axis maximum from scale() is meant to go to both sizeLabels() and barHeights(), so that
 * gridlines and bars measure alike.
 */
#include "ui/storage/GrowthLogic.h"

#include "core/CalendarDay.h"
#include "core/Fmt.h"
#include "core/Num.h"
#include "core/Units.h"

#include <algorithm>
#include <cmath>

namespace kestrova::GrowthLogic {

namespace {

// Each size is used while the top day is at most 98 % of it.
constexpr struct {
    // Rows must stay in ascending order, since scale() takes the first that fits: a top day of 1.2
    // GB passes 0.49 and 0.98 and stops at 1.96, giving an axis of 2 GB.
    double atMost, scale;  // decimal gigabytes
} kScales[] = {
    {0.49, 0.5}, {0.98, 1},   {1.96, 2},   {3.92, 4},   {7.84, 8},   {11.76, 12}, {15.68, 16},
    {19.6, 20},  {29.4, 30},  {39.2, 40},  {58.8, 60},  {78.4, 80},  {98, 100},
};

bool contains(const std::string& name, std::initializer_list<const char*> parts) {
    return std::any_of(parts.begin(), parts.end(),
                       [&](const char* part) { return name.find(part) != std::string::npos; });
}

}  // namespace

// The remainder is taken twice because C++ keeps the sign of a negative number: day 0 gives 4,
// Thu, while day -5 gives -1 first and then 6, Sat.
std::string weekday(Date date) {
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    const LocalTime t = LocalTime::of(date);
    // Day 0 of the count, 1 January 1970, was a Thursday.
    const long long index = ((t.dayNumber() + 4) % 7 + 7) % 7;
    return std::string(kDays[index]) + ", " + Fmt::monthAbbrev(t.month) + " " + std::to_string(t.day);
}

bool isToday(Date date, Date now) { return LocalTime::of(date).sameDay(LocalTime::of(now)); }

std::string dayName(Date date, Date now) {
    return isToday(date, now) ? "Today, " + Fmt::dayMonth(date) : weekday(date);
}

std::int64_t bucketBytes(const GrowthDay& day, GrowthBucket bucket) {
    const auto i = static_cast<std::size_t>(GrowthBucketInfo::raw(bucket));
    return i < day.buckets.size() ? day.buckets[i] : 0;
}

Color bucketColor(GrowthBucket bucket) {
    switch (bucket) {
    case GrowthBucket::projects: return Palette::blue;
    case GrowthBucket::appData: return Palette::amber;
    case GrowthBucket::tools: return Palette::purple;
    case GrowthBucket::files: return Palette::green;
    }
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // can point out a bucket added without a colour.
    return Palette::green;
}

double scale(const GrowthReport& report) {
    // With no days the 1 byte falls into the first row, as does a day total of 0, so the axis is
    // never below 0.5 GB and can be divided by.
    std::int64_t top = 1;
    if (!report.days.empty()) {
        top = report.days.front().total();
        for (const auto& d : report.days) top = std::max(top, d.total());
    }
    const double gb = static_cast<double>(top) / static_cast<double>(GB);
    for (const auto& s : kScales)
        if (gb <= s.atMost) return s.scale * static_cast<double>(GB);
    // Past the table the axis goes in steps of 50 GB: 120 GB is 2.4 steps, rounded up to 3, so 150
    // GB.
    return std::ceil(gb / 50) * 50 * static_cast<double>(GB);
}

std::string sizeLabel(double bytes) {
    if (bytes < static_cast<double>(GB)) return std::to_string(std::llround(bytes / static_cast<double>(MB))) + " MB";
    const double gb = bytes / static_cast<double>(GB);
    // One decimal is enough for the axis: a quarter of 30 GB is 7.5 GB and a quarter of 150 GB is
    // 37.5 GB.
    if (gb == std::floor(gb)) return Num::fixed(gb, 0) + " GB";
    return Num::fixed(gb, 1) + " GB";
}

std::array<std::string, 3> sizeLabels(double scale) {
    return {sizeLabel(scale / 4), sizeLabel(2 * scale / 4), sizeLabel(3 * scale / 4)};
}

std::optional<int> selectedIndex(std::optional<int> weekDay, std::size_t dayCount) {
    // Must come before the clamp, whose upper bound would otherwise be -1, below its lower one.
    // With 7 days, an unset day gives 6, 9 gives 6 and -1 gives 0.
    if (dayCount == 0) return std::nullopt;
    const int last = static_cast<int>(dayCount) - 1;
    return std::clamp(weekDay.value_or(last), 0, last);
}

std::string label(Date date, int index, Date now) {
    // Checked first, so today reads "Today" even in the first column or on the first of a month.
    if (isToday(date, now)) return "Today";
    const LocalTime t = LocalTime::of(date);
    if (index != 0 && t.day != 1) return std::to_string(t.day);
    return Fmt::dayMonth(date);
}

std::string dayTip(const GrowthDay& day, Date now) {
    const std::string name = dayName(day.date, now);
    // Emptiness is judged by the list of places, not by the total. The text below calls the front
    // place the biggest, so the list must come sorted with the largest first.
    if (day.top.empty()) return name + ": nothing new";
    const GrowthPlace& first = day.top.front();
    return name + ": " + Fmt::bytes(day.total()) + ". Most of it: " + first.name + ", " + Fmt::bytes(first.bytes) +
           ".";
}

std::string accessibleName(const GrowthDay& day) {
    return Fmt::dayMonth(day.date) + ", " + Fmt::bytes(day.total()) + " of new files";
}

std::array<double, 4> barHeights(const GrowthDay& day, double top) {
    std::array<double, 4> out{};
    double used = 0;
    for (GrowthBucket b : GrowthBucketInfo::allCases) {
        // Against a top of 2 GB, a bucket of 1 GB takes 75 of the 150 points and one of 0.5 GB
        // takes 37.5.
        double h = static_cast<double>(bucketBytes(day, b)) / top * plotHeight;
        // A top of 0 gives infinity or NaN, and NaN would pass through the clamp unchanged.
        if (!std::isfinite(h)) h = 0;
        // A bucket gets at most the room left by those below it: with 0.8 and 0.5 of the top, the
        // first takes 120 points and the second is cut from 75 to 30.
        h = std::clamp(h, 0.0, plotHeight - used);
        out[static_cast<std::size_t>(GrowthBucketInfo::raw(b))] = h;
        used += h;
    }
    return out;
}

// The first match wins, so the order of the tests matters: a name with both "Chrome" and "cache"
// gets the globe, and one with "Claude" and "transcript" gets the document. The bucket decides
// only when no word matches.
PlaceLook look(const GrowthPlace& place) {
    const std::string& n = place.name;
    if (contains(n, {"Chrome", "Edge", "Brave"})) return {"globe", Palette::browser};
    if (contains(n, {"transcript"})) return {"doc.text", Palette::purple};
    if (contains(n, {"Claude", "Codex", "ChatGPT"})) return {"sparkle", Palette::claude};
    if (contains(n, {"Video", "Movies"})) return {"film", Palette::green};
    if (contains(n, {"Downloads"})) return {"arrow.down.to.line", Palette::green};
    if (contains(n, {"VS Code", "Cursor", "extensions"}))
        return {"chevron.left.forwardslash.chevron.right", Palette::purple};
    if (contains(n, {"packages"})) return {"shippingbox", Palette::blue};
    if (contains(n, {"build output"})) return {"hammer", Palette::blue};
    if (contains(n, {"project files"})) return {"folder", Palette::blue};
    if (contains(n, {"cache"})) return {"custom.broom", Palette::amber};
    if (contains(n, {"update files"})) return {"custom.broom", Palette::amber};
    switch (place.bucket) {
    case GrowthBucket::projects: return {"folder", Palette::blue};
    case GrowthBucket::appData: return {"square.stack.3d.up", Palette::amber};
    case GrowthBucket::tools: return {"wrench.and.screwdriver", Palette::purple};
    case GrowthBucket::files: return {"doc", Palette::green};
    }
    return {"doc", Palette::green};
}

std::string dayAmount(std::int64_t total, bool today) {
    return Fmt::bytes(total) + " new" + (today ? " so far" : "");
}

bool sharesName(const std::vector<GrowthPlace>& places, const GrowthPlace& place) {
    return std::any_of(places.begin(), places.end(), [&](const GrowthPlace& p) {
        // The location is compared too, so that the place itself, being in the list, doesn't count
        // as its own namesake.
        return p.name == place.name && p.location != place.location;
    });
}

double largest(const GrowthDay& day) {
    if (day.top.empty()) return 1;
    // The floor of 1 lets callers divide by the result even when the front place has 0 bytes.
    return std::max(static_cast<double>(day.top.front().bytes), 1.0);
}

double barFraction(double fraction) {
    // NaN and infinity count as 0 and so end at the minimum: 0.01 and NaN both give 0.04, while
    // 0.5 stays.
    if (!std::isfinite(fraction)) fraction = 0;
    return std::max(fraction, 0.04);
}

std::string totalText(std::int64_t total) { return Fmt::bytes(total) + " in all"; }

}  // namespace kestrova::GrowthLogic
