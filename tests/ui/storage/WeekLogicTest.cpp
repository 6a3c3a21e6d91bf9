/*
 * Pins down the rules behind a storage screen: the free space forecast and its strip of cells, the
 * growth chart with its labels, scale and bars, and the looks and totals of listed places. The
 * functions are called directly with a fixed moment, and mostly tables of rows are compared with
 * exact texts, colours and numbers, so a change of wording or rounding shows up here. Where dates
 * are printed, a test usually sets the time zone first, because the same second can fall on
 * different calendar days. One test also feeds readings through a real history object, to check
 * that the pace and the learning text agree on which readings count.
 */
#include "core/CalendarDay.h"
#include "core/Units.h"
#include "tests/support/FakeTree.h"
#include "tests/support/ScopedTz.h"
#include "ui/storage/GrowthLogic.h"
#include "ui/storage/RunwayLogic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kestrova {
namespace {

using namespace RunwayLogic;
// Dates here are plain counts of seconds, so an hour can be added to or subtracted from them
// directly.
constexpr Date hour = 3'600;
// Wednesday 17 March 2027, 10:00 UTC.
constexpr Date now = 1'805'277'600;
// Inputs that no ordinary reading should give; the forecast and the chart must still answer with a
// usable value.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// By default the pace starts three days before now, which is Mar 14 in UTC.
Pace pace(double perDay, Date since = now - 3 * day) { return Pace{perDay, 3, since}; }

// ---- runway

TEST(Runway, StateByPace) {
    test::ScopedTz utc("UTC0");
    // The limit is exclusive: 60,000,000 bytes a day gives a forecast, exactly 50,000,000 does
    // not, and the rate is then empty rather than a small number.
    EXPECT_EQ(state(pace(60'000'000)), State::forecast);
    EXPECT_EQ(state(pace(50'000'000)), State::notFilling) << "50,000,000 a day is not filling";
    EXPECT_EQ(rate(pace(50'000'000)), std::nullopt);
    // No pace at all is a state of its own, learning, and must not be mixed up with a pace that is
    // too slow to forecast.
    EXPECT_EQ(state(std::nullopt), State::learning);
    EXPECT_EQ(notFillingText(now - 3 * day), "Free space has not dropped since Mar 14.");
    for (double odd : {nan, inf, -inf}) {
        SCOPED_TRACE(odd);
        EXPECT_EQ(state(pace(odd)), State::notFilling) << "a rate that is not a number counts as 0";
        EXPECT_EQ(rate(pace(odd)), std::nullopt);
    }
}

// Days left are the free bytes divided by the rate, with the fraction dropped and a floor of 1: 4
// GB at 10 GB a day is 0.4 and shows 1, while 14.9 GB at 1 GB a day shows 14. Red holds up to 7
// days, amber from 8 to 14, green from 15, so the rows sit on both sides of each limit.
TEST(Runway, DaysLeftTheirColourAndTheFullDate) {
    test::ScopedTz utc("UTC0");
    const struct {
        std::int64_t free;
        double rate;
        std::int64_t days;
        Color color;
    } cases[] = {
        {4 * GB, 10e9, 1, Palette::red},    // 0.4 days
        {0, 1e9, 1, Palette::red},          // nothing free
        {7 * GB, 1e9, 7, Palette::red},     //
        {8 * GB, 1e9, 8, Palette::amber},   //
        {149 * GB / 10, 1e9, 14, Palette::amber},
        {15 * GB, 1e9, 15, Palette::green},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.days);
        EXPECT_EQ(daysLeft(c.free, c.rate), c.days);
        EXPECT_EQ(forecastColor(c.days), c.color);
    }
    // No count of days means there is no fill date to warn of, so the colour is green.
    EXPECT_EQ(forecastColor(std::nullopt), Palette::green);
    EXPECT_EQ(countText(1), "1 day");
    EXPECT_EQ(countText(9), "9 days");
    EXPECT_EQ(fullText(now, 1), "Disk full around Mar 18");
    // The extra 0.9 of a byte checks that a rate with a fraction is accepted and leaves the text
    // unchanged.
    EXPECT_EQ(rateText(6.5e9 + 0.9), "at about 6.5 GB a day");
    EXPECT_EQ(paceTip(now - 6 * day),
              "From free space readings since Mar 11, adding back what Kestrova cleaned in between.");
    // The strip ends on day 29 counted from today as day 0: Mar 17 plus 29 days is Apr 15.
    EXPECT_EQ(stripEnd(now), "Apr 15");
}

TEST(Runway, NumbersThatAreNotFiniteNeverReachACast) {
    EXPECT_EQ(whole(nan), 0);
    EXPECT_EQ(whole(inf), 0);
    EXPECT_EQ(whole(-inf), 0) << "not finite counts as 0";
    EXPECT_EQ(whole(1e30), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(whole(-2.9), -2);
    EXPECT_EQ(projected(10 * GB, nan, 5), 10e9) << "a NaN rate projects today's space";
    // An infinite rate is ignored as NaN is: day 3 still shows today's 10 GB instead of a full
    // disk.
    const Cell c = cell(3, 10 * GB, inf, now);
    EXPECT_FALSE(c.full);
    EXPECT_EQ(c.tip, "Mar 20: about 10.0 GB free");
}

// The bytes freed in the last seven days are added up and divided by the rate, with the fraction
// dropped: at 2 GB a day, two cleans of 1 GB give 1 day and 6 GB gives 3. An empty result means
// nothing counted, while 0 means something was freed but less than a day's worth; neither shows a
// chip. The window is open at its far end, so a clean exactly 604,800 seconds old is out.
TEST(Runway, MovedByTheCleansOfTheLastSevenDays) {
    const double rate = 2e9;
    const struct {
        const char* what;
        std::vector<CleanRecord> cleans;
        std::optional<std::int64_t> moved;
        std::optional<std::string> chip;
    } cases[] = {
        {"no cleans", {}, std::nullopt, std::nullopt},
        {"only older cleans", {{now - 8 * day, 9 * GB, "a"}}, std::nullopt, std::nullopt},
        {"freed nothing in sum", {{now - day, 0, "a"}}, std::nullopt, std::nullopt},
        {"less than a day's fall", {{now - day, GB, "a"}}, 0, std::nullopt},
        {"exactly one day", {{now - day, GB, "a"}, {now - 2 * day, GB, "b"}}, 1,
         "Cleaning this week moved it out by 1 day"},
        {"three days", {{now - hour, 6 * GB + 5, "a"}}, 3, "Cleaning this week moved it out by 3 days"},
        {"exactly 604,800 s old is left out", {{now - 604'800, 4 * GB, "a"}}, std::nullopt, std::nullopt},
        {"604,799 s old is kept", {{now - 604'799, 4 * GB, "a"}}, 2, "Cleaning this week moved it out by 2 days"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto m = moved(c.cleans, rate, now);
        EXPECT_EQ(m, c.moved);
        EXPECT_EQ(movedText(m), c.chip);
    }
    // Without a usable rate, freed bytes cannot be turned into days, so the result is empty even
    // though a recent clean exists.
    EXPECT_EQ(moved({{now - day, GB, "a"}}, 0, now), std::nullopt) << "no rate";
    EXPECT_EQ(moved({{now - day, GB, "a"}}, nan, now), std::nullopt);
}

// Hours are cut, not rounded: 59 minutes is 0 hours and 90 minutes is 1 hour. The singular is used
// for exactly 1.
TEST(Runway, LearningCountsWholeHoursSinceTheOldestReading) {
    const auto text = [](const char* hours) {
        return std::string("Kestrova needs a day of free space readings to forecast. It has ") + hours + " so far.";
    };
    EXPECT_EQ(learningText({}, now), text("0 hours"));
    EXPECT_EQ(learningText({{now - 59 * 60, 1, 0}}, now), text("0 hours"));
    EXPECT_EQ(learningText({{now - hour, 1, 0}}, now), text("1 hour"));
    EXPECT_EQ(learningText({{now - 90 * 60, 1, 0}, {now - 60, 1, 0}}, now), text("1 hour")) << "the oldest counts";
    EXPECT_EQ(learningText({{now - 5 * hour, 1, 0}}, now), text("5 hours"));
    // A reading dated after now counts for nothing: never negative hours.
    EXPECT_EQ(learningText({{now + 5 * hour, 1, 0}}, now), text("0 hours"));
    // A future reading is passed over without spoiling the others: the one from two hours ago
    // still gives 2 hours.
    EXPECT_EQ(learningText({{now + 5 * hour, 1, 0}, {now - 2 * hour, 1, 0}}, now), text("2 hours"));
}

// After a break of more than 14 days the pace starts again from the newer
// readings, and so does the count of hours: the older ones are no day of
// readings towards a forecast.
TEST(Runway, LearningCountsOnlyTheReadingsThePaceUses) {
    const auto text = [](const char* hours) {
        return std::string("Kestrova needs a day of free space readings to forecast. It has ") + hours + " so far.";
    };
    // Fourteen days in seconds. The start of the window belongs to it, so a reading exactly that
    // old counts as 14 * 24 = 336 hours, and one a second older is dropped.
    const Date window = 1'209'600;
    const struct {
        const char* what;
        std::vector<FreeSample> samples;
        const char* hours;
    } cases[] = {
        {"three weeks old only", {{now - 21 * day, 1, 0}}, "0 hours"},
        {"three weeks old, then three hours", {{now - 21 * day, 1, 0}, {now - 3 * hour, 1, 0}}, "3 hours"},
        {"one second past the window", {{now - window - 1, 1, 0}, {now - hour, 1, 0}}, "1 hour"},
        {"at the window's start", {{now - window, 1, 0}}, "336 hours"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(learningText(c.samples, now), text(c.hours));
    }
    // The pace agrees: with only the old reading there is none to show.
    test::FakeTree tree("learning");
    // The history reads this hand-set clock, so its idea of now is the same as the one passed to
    // the learning text.
    ManualClock clock(now);
    History h(tree.folder("support"), clock, Saving::off);
    // Free space is the same in both readings, but they lie more than 14 days apart. Only the
    // newer one is left to work with, and three hours are too short for a pace.
    h.recordFree(GB, 0, now - 21 * day);
    h.recordFree(GB, 0, now - 3 * hour);
    EXPECT_EQ(h.pace(GB), std::nullopt);
    EXPECT_EQ(learningText(h.data().samples, clock.now()), text("3 hours"));
}

// With no rate, each day repeats today's free space at a flat opacity of 0.75, and the tip says
// that this holds only if nothing changes.
TEST(Runway, CellsWithoutAForecastShowTodaysSpaceAlike) {
    test::ScopedTz utc("UTC0");
    for (int d : {0, 1, 29}) {
        SCOPED_TRACE(d);
        const Cell c = cell(d, 61 * GB, std::nullopt, now);
        EXPECT_FALSE(c.full);
        EXPECT_EQ(c.color, Palette::green.opacity(0.75));
        EXPECT_TRUE(c.tip.ends_with(": about 61.0 GB free, if nothing changes")) << c.tip;
    }
    EXPECT_EQ(cell(0, 61 * GB, std::nullopt, now).tip, "Today, Mar 17: about 61.0 GB free, if nothing changes");
    // The base colour still follows the space left, so 4 GB is red without any forecast.
    EXPECT_EQ(cell(1, 4 * GB, std::nullopt, now).color, Palette::red.opacity(0.75));
}

// Each cell shows the free space less the rate times the day. From 61 GB at 6.5 GB a day, day 7
// leaves 15.5 GB and is green, day 8 leaves 9.0 and is amber, day 9 leaves 2.5 and is red, and day
// 10 would be 4 GB below zero, so it is full.
TEST(Runway, CellsWithAForecastFadeChangeColourAndTurnToStripes) {
    test::ScopedTz utc("UTC0");
    const std::int64_t free = 61 * GB;
    const double rate = 6.5e9;
    const struct {
        int day;
        bool full;
        Color base;
        std::string tip;
    } cases[] = {
        {0, false, Palette::green, "Today, Mar 17: about 61.0 GB free"},
        {7, false, Palette::green, "Mar 24: about 15.5 GB free"},
        {8, false, Palette::amber, "Mar 25: about 9.0 GB free"},
        {9, false, Palette::red, "Mar 26: about 2.5 GB free"},
        {10, true, Palette::red, "Mar 27: disk full"},
        {29, true, Palette::red, "Apr 15: disk full"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.day);
        const Cell got = cell(c.day, free, rate, now);
        EXPECT_EQ(got.full, c.full);
        EXPECT_EQ(got.tip, c.tip);
        // A full cell has no space left to set its strength by, so only its flag and tip are
        // compared.
        if (c.full) continue;
        const double p = static_cast<double>(free) - rate * c.day;
        // Opacity runs from 1.0 with all of today's space left down towards 0.35 near empty. On
        // day 7, 15.5 of 61 GB is about 0.254, which gives about 0.515.
        EXPECT_EQ(got.color, c.base.opacity(std::min(1.0, p / static_cast<double>(free)) * 0.65 + 0.35));
    }
    EXPECT_DOUBLE_EQ(cell(0, free, rate, now).color.a, 1.0) << "today at full strength";
    EXPECT_TRUE(cell(2, 10 * GB, 5e9, now).full) << "exactly 0 left is full";
    // A rate of one byte a day puts the space just below a limit. Only the red channel is
    // compared, because the opacity differs from the plain palette colour.
    EXPECT_EQ(cell(1, 10 * GB, 1, now).color.r, Palette::amber.r) << "just under 10 GB";
    EXPECT_EQ(cell(1, 5 * GB, 1, now).color.r, Palette::red.r) << "just under 5 GB";
}

// Days are counted in 86,400-second steps from now, also across a clock
// change: 23:30 on the evening before summer time begins plus one day is
// already 00:30 two calendar days on.
TEST(Runway, DatesCountWholeDaysOfSecondsAcrossAClockChange) {
    test::ScopedTz cet("CET-1CEST,M3.5.0,M10.5.0/3");
    const Date evening = 1'806'186'600;  // Sat 27 Mar 2027 23:30 CET
    // Stops the test if the constant or the zone rule does not give the intended evening, since
    // the dates below would then mean nothing.
    ASSERT_EQ(LocalTime::of(evening).day, 27);
    EXPECT_EQ(fullText(evening, 1), "Disk full around Mar 29");
    EXPECT_EQ(cell(1, 61 * GB, std::nullopt, evening).tip, "Mar 29: about 61.0 GB free, if nothing changes");
    EXPECT_EQ(cell(0, 61 * GB, std::nullopt, evening).tip, "Today, Mar 27: about 61.0 GB free, if nothing changes");
    // 29 steps of 86,400 seconds also cross the change and land at 00:30 on Apr 26, a day later
    // than the calendar count from Mar 27.
    EXPECT_EQ(stripEnd(evening), "Apr 26");
    // 23 hours earlier is 00:30 on the same date, so it is still today.
    EXPECT_EQ(GrowthLogic::label(evening - 23 * hour, 3, evening), "Today") << "the calendar says today";
    EXPECT_EQ(GrowthLogic::weekday(evening + day), "Mon, Mar 29");
}

// ---- growth chart

GrowthDay dayOf(Date date, std::vector<std::int64_t> buckets, std::vector<GrowthPlace> top = {}) {
    return GrowthDay{date, std::move(buckets), std::move(top)};
}

// The day before holds only 10 bytes, so the last day decides the scale.
GrowthReport reportWithTop(std::int64_t top) {
    GrowthReport r;
    r.days = {dayOf(now - day, {1, 2, 3, 4}), dayOf(now, {top, 0, 0, 0})};
    return r;
}

// The scale steps up before the tallest bar reaches the top: 490 MB still fits 500 MB and 3.92 GB
// fits 4 GB, but 500 MB moves on to 1 GB. The large sizes are filled to the brim instead: 150 GB
// keeps a 150 GB scale and one more byte takes 200 GB. Empty or tiny reports get 500 MB, so the
// scale is not zero.
TEST(GrowthChartRules, ScaleAndItsLabels) {
    using namespace GrowthLogic;
    EXPECT_EQ(scale(GrowthReport{}), 0.5e9) << "no days";
    EXPECT_EQ(sizeLabels(0.5e9), (std::array<std::string, 3>{"125 MB", "250 MB", "375 MB"}));
    const struct {
        std::int64_t top;
        double scale;
    } cases[] = {
        {490'000'000, 0.5e9}, {500'000'000, 1e9},       {980'000'000, 1e9},  {3'920'000'000, 4e9},
        {11'770'000'000, 16e9}, {98 * GB, 100e9},       {99 * GB, 100e9},    {101 * GB, 150e9},
        {150 * GB, 150e9},    {150 * GB + 1, 200e9},    {0, 0.5e9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.top);
        EXPECT_EQ(scale(reportWithTop(c.top)), c.scale);
    }
    // The three labels stand at a quarter, a half and three quarters of the scale, and a whole
    // number drops its decimal: 2 GB gives 500 MB, 1 GB and 1.5 GB.
    EXPECT_EQ(sizeLabels(2e9), (std::array<std::string, 3>{"500 MB", "1 GB", "1.5 GB"}));
    EXPECT_EQ(sizeLabels(30e9), (std::array<std::string, 3>{"7.5 GB", "15 GB", "22.5 GB"}));
    EXPECT_EQ(sizeLabels(150e9), (std::array<std::string, 3>{"37.5 GB", "75 GB", "112.5 GB"}));
}

TEST(GrowthChartRules, LabelsUnderTheBars) {
    test::ScopedTz utc("UTC0");
    using GrowthLogic::label;
    // The order of the rules matters: today comes first, then the month is named in the first
    // column and on the first of a month, and other days show just their number.
    const Date mar2 = 1'803'945'600, apr1 = 1'806'537'600;  // midnight UTC
    EXPECT_EQ(label(localDayStart(now).value(), 13, now), "Today");
    EXPECT_EQ(label(mar2, 0, now), "Mar 2") << "the first column";
    EXPECT_EQ(label(mar2 + day, 1, now), "3");
    EXPECT_EQ(label(mar2 - day, 5, now), "Mar 1") << "the first of a month";
    EXPECT_EQ(label(apr1, 4, apr1 + 3 * day), "Apr 1");
    EXPECT_EQ(label(now, 0, now), "Today") << "today wins over the first column";
}

// The amount is the sum of the buckets, 3,240 + 1,200 + 0 + 60 MB = 4.5 GB, and the place named is
// the one in the day's list. Whether the tip says today or a weekday depends on the moment passed
// in, not on the day itself.
TEST(GrowthChartRules, TooltipsAndDayNames) {
    test::ScopedTz utc("UTC0");
    using namespace GrowthLogic;
    const Date mar15 = 1'805'068'800;
    const GrowthPlace big{"kestrel build output", "~/code/kestrel/target", 3'240 * MB, GrowthBucket::projects};
    const GrowthDay busy = dayOf(mar15, {3'240 * MB, 1'200 * MB, 0, 60 * MB}, {big});
    EXPECT_EQ(dayTip(busy, mar15 + 10 * hour), "Today, Mar 15: 4.5 GB. Most of it: kestrel build output, 3.2 GB.");
    EXPECT_EQ(dayTip(busy, now), "Mon, Mar 15: 4.5 GB. Most of it: kestrel build output, 3.2 GB.");
    // With a sum of 0 the tip leaves out both the amount and the place.
    EXPECT_EQ(dayTip(dayOf(mar15, {0, 0, 0, 0}), now), "Mon, Mar 15: nothing new");
    EXPECT_EQ(weekday(now), "Wed, Mar 17");
    EXPECT_EQ(weekday(mar15 - 9 * day), "Sat, Mar 6");
    EXPECT_EQ(accessibleName(busy), "Mar 15, 4.5 GB of new files");
}

TEST(GrowthChartRules, ShortDaysAndOddNumbersStayInTheColumn) {
    using namespace GrowthLogic;
    const GrowthDay two = dayOf(now, {3 * GB, GB});
    EXPECT_EQ(bucketBytes(two, GrowthBucket::appData), GB);
    EXPECT_EQ(bucketBytes(two, GrowthBucket::files), 0) << "a missing total counts as 0";
    // Heights are shares of a plot 150 high: 3 of 4 GB is 112.5 and 1 of 4 GB is 37.5. The two
    // missing totals give bars of 0.
    EXPECT_EQ(barHeights(two, 4e9), (std::array<double, 4>{112.5, 37.5, 0, 0}));
    EXPECT_EQ(barHeights(dayOf(now, {}), 0.5e9), (std::array<double, 4>{0, 0, 0, 0}));
    for (const auto& [what, d] : std::vector<std::pair<const char*, GrowthDay>>{
             {"a negative total", dayOf(now, {-5 * GB, 10 * GB, 2 * GB, 0})},
             {"beyond the scale", dayOf(now, {9 * GB, 9 * GB, 9 * GB, 9 * GB})},
         }) {
        SCOPED_TRACE(what);
        double sum = 0;
        for (double h : barHeights(d, 8e9)) {
            EXPECT_GE(h, 0);
            sum += h;
        }
        EXPECT_LE(sum, plotHeight);
    }
    // A scale of NaN or 0 cannot be divided by, so the bar is 0 high.
    for (double top : {nan, 0.0}) EXPECT_EQ(barHeights(two, top)[0], 0);
    // An index outside the range is moved to the nearest end, and no selection means the last day.
    // With no days there is no valid index, so the result is empty.
    EXPECT_EQ(selectedIndex(20, 14), 13);
    EXPECT_EQ(selectedIndex(std::nullopt, 14), 13);
    EXPECT_EQ(selectedIndex(4, 14), 4);
    EXPECT_EQ(selectedIndex(-3, 14), 0);
    EXPECT_EQ(selectedIndex(std::nullopt, 0), std::nullopt) << "no day to show";
}

TEST(GrowthChartRules, BucketColours) {
    using namespace GrowthLogic;
    // The place table below expects these same colours for places that fall back to their bucket's
    // symbol.
    EXPECT_EQ(bucketColor(GrowthBucket::projects), Palette::blue);
    EXPECT_EQ(bucketColor(GrowthBucket::appData), Palette::amber);
    EXPECT_EQ(bucketColor(GrowthBucket::tools), Palette::purple);
    EXPECT_EQ(bucketColor(GrowthBucket::files), Palette::green);
}

// ---- places and the day panel

TEST(PlaceLook, FirstRuleThatHoldsWins) {
    using GrowthLogic::look;
    using GrowthLogic::PlaceLook;
    // Names can match several rules, so the order of the checks decides. Where none matches, the
    // bucket supplies both symbol and colour, as for Signal, Rust toolchains and notes.txt.
    const PlaceLook globe{"globe", Palette::browser}, broom{"custom.broom", Palette::amber};
    const struct {
        const char* name;
        GrowthBucket bucket;
        PlaceLook want;
    } cases[] = {
        {"Chrome profile", GrowthBucket::appData, globe},
        {"Edge", GrowthBucket::files, globe},
        {"Brave cache", GrowthBucket::appData, globe},  // a browser's cache: the globe, not the broom
        {"Claude transcripts", GrowthBucket::appData, {"doc.text", Palette::purple}},
        {"Codex sessions", GrowthBucket::tools, {"sparkle", Palette::claude}},
        {"ChatGPT", GrowthBucket::appData, {"sparkle", Palette::claude}},
        {"Videos", GrowthBucket::files, {"film", Palette::green}},
        {"Movies", GrowthBucket::files, {"film", Palette::green}},
        {"Downloads", GrowthBucket::files, {"arrow.down.to.line", Palette::green}},
        {"VS Code", GrowthBucket::tools, {"chevron.left.forwardslash.chevron.right", Palette::purple}},
        {"Cursor", GrowthBucket::tools, {"chevron.left.forwardslash.chevron.right", Palette::purple}},
        {"editor extensions", GrowthBucket::tools, {"chevron.left.forwardslash.chevron.right", Palette::purple}},
        {"npm packages", GrowthBucket::projects, {"shippingbox", Palette::blue}},
        {"kestrel build output", GrowthBucket::projects, {"hammer", Palette::blue}},
        {"site project files", GrowthBucket::projects, {"folder", Palette::blue}},
        {"pip cache", GrowthBucket::appData, broom},
        {"Flatpak update files", GrowthBucket::appData, broom},
        {"Cache", GrowthBucket::appData, {"square.stack.3d.up", Palette::amber}},  // case matters
        {"chrome", GrowthBucket::files, {"doc", Palette::green}},                  // case matters
        {"kestrel", GrowthBucket::projects, {"folder", Palette::blue}},
        {"Signal", GrowthBucket::appData, {"square.stack.3d.up", Palette::amber}},
        {"Rust toolchains", GrowthBucket::tools, {"wrench.and.screwdriver", Palette::purple}},
        {"notes.txt", GrowthBucket::files, {"doc", Palette::green}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Path and size are the same in each row, so the expected look rests on the name and the
        // bucket alone.
        EXPECT_EQ(look(GrowthPlace{c.name, "", 1, c.bucket}), c.want);
    }
}

TEST(DayPanelRules, HeadingBarsAndTotals) {
    test::ScopedTz utc("UTC0");
    using namespace GrowthLogic;
    EXPECT_EQ(dayAmount(1'200 * MB, true), "1.2 GB new so far");
    EXPECT_EQ(dayAmount(1'200 * MB, false), "1.2 GB new");
    EXPECT_EQ(dayName(localDayStart(now).value(), now), "Today, Mar 17");
    EXPECT_EQ(dayName(now - 2 * day, now), "Mon, Mar 15");
    // The result is at least 1, also for a lone place of 0 bytes, so dividing by it cannot hit
    // zero.
    EXPECT_EQ(largest(dayOf(now, {})), 1) << "no places";
    EXPECT_EQ(largest(dayOf(now, {}, {GrowthPlace{"a", "", 0, GrowthBucket::files}})), 1);
    EXPECT_EQ(largest(dayOf(now, {}, {GrowthPlace{"a", "", 5 * GB, GrowthBucket::files}})), 5e9);
    EXPECT_EQ(barFraction(1), 1);
    // Small shares are raised to 0.04 so that a bar stays visible; 0.3 and 1 pass through
    // unchanged.
    EXPECT_EQ(barFraction(0.039), 0.04);
    EXPECT_EQ(barFraction(0.3), 0.3);
    EXPECT_EQ(totalText(34 * GB), "34.0 GB in all");
}

}  // namespace
}  // namespace kestrova
