#pragma once

#include "core/Clock.h"
#include "core/Palette.h"
#include "engine/storage/GrowthRecords.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrova::GrowthLogic {

constexpr double plotHeight = 150;

// A date as "Wed, Mar 17", in English whatever the locale.
std::string weekday(Date date);
// The date falls on the current day of the user's calendar.
bool isToday(Date date, Date now);
// "Today, Mar 17" for today, else weekday().
std::string dayName(Date date, Date now);

// A day's total of one bucket; a stored day without that entry counts 0.
std::int64_t bucketBytes(const GrowthDay& day, GrowthBucket bucket);
Color bucketColor(GrowthBucket bucket);

// The axis maximum in bytes: the largest day total rounded up to a
// readable size (a report without days counts as 1 byte).
double scale(const GrowthReport& report);
// The label of a gridline's value: "125 MB", "1 GB", "1.5 GB".
std::string sizeLabel(double bytes);
// The labels of the lines at a quarter, half and three quarters.
std::array<std::string, 3> sizeLabels(double scale);

// The selected day: weekDay when set, else the last; never past the last
// (nor before the first). None for a report without days.
std::optional<int> selectedIndex(std::optional<int> weekDay, std::size_t dayCount);

// The text under a bar: "Today", the day number, or "Mar 1" for the first
// column and the first of a month.
std::string label(Date date, int index, Date now);
// The bar's tooltip: the day, its total and its biggest place.
std::string dayTip(const GrowthDay& day, Date now);
// "Mar 2, 1.2 GB of new files".
std::string accessibleName(const GrowthDay& day);

// The four bucket heights of a bar, bottom (projects) to top (files), in
// points against `top`: none below 0, and together never above the plot.
std::array<double, 4> barHeights(const GrowthDay& day, double top);

// What a place looks like, from its name (case matters) and its bucket.
struct PlaceLook {
    std::string symbol;
    Color color;
    bool operator==(const PlaceLook&) const = default;
};
PlaceLook look(const GrowthPlace& place);

// The day panel's heading: "1.2 GB new", with " so far" for today.
std::string dayAmount(std::int64_t total, bool today);
// Another of `places` has the name of `place`: its row shows its folder.
bool sharesName(const std::vector<GrowthPlace>& places, const GrowthPlace& place);
// The biggest place's bytes, at least 1 (1 without places).
double largest(const GrowthDay& day);
// A place's bar: its share of the largest, never under 4 %.
double barFraction(double fraction);
// "3.4 GB in all".
std::string totalText(std::int64_t total);

}  // namespace kestrova::GrowthLogic
