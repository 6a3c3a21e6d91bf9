/*
 * Pins the limits History works by: how far apart readings are, when records age out, when a cache
 * counts as refilled fast, how pace, snoozes and alerts are reckoned, and which calls write the
 * file. Many tests probe both sides of a limit, one second or one byte apart. To see whether a
 * call saved, a test first overwrites the file with a sentinel and then looks whether it is still
 * there. Where cases would disturb each other, each gets a folder and a History of its own.
 */
#include "engine/storage/History.h"
#include "tests/support/FakeTree.h"
#include "tests/support/ScopedTz.h"
#include "tests/support/Slurp.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <limits>

namespace kestrova {
namespace {

using nlohmann::json;
using test::ScopedTz;

constexpr Date T0 = 1'800'000'000;  // a Friday, 08:00 UTC
// Not valid JSON, so parsing it through stored() throws: the tests call that once a save has
// replaced the sentinel.
constexpr const char* kUntouched = "untouched";

CleanItem item(const std::string& id, std::int64_t size, Tier tier = Tier::safe) {
    CleanItem i;
    i.id = id;
    i.size = size;
    i.tier = tier;
    return i;
}

// Each test drives one history on a temp support folder. `mark()` replaces
// the file with a sentinel; `saved()` tells whether a save rewrote it since.
class HistoryRulesTest : public ::testing::Test {
protected:
    std::string file() const { return tree.path("support/history.json"); }
    std::string text() const { return test::slurp(file()); }
    void mark() { std::ofstream(file(), std::ios::binary) << kUntouched; }
    bool saved() const { return text() != kUntouched; }
    json stored() const { return json::parse(text()); }

    // The history is built from the tree's path and the clock and goes on reading the clock, so
    // both are declared before it and outlive it.
    test::FakeTree tree{"history-rules"};
    ManualClock clock{T0};
    History h{tree.path("support"), clock};
};

TEST_F(HistoryRulesTest, ReadingsAreAtLeastHalfAnHourApart) {
    struct Case {
        double gap;
        bool kept;
    };
    // The clock stays at T0 throughout; the gap counts between the readings' own dates. In the
    // cases that are kept, the first reading also survives a save over a file that no longer
    // parses.
    for (const Case c : {Case{1'799, false}, Case{1'800, true}, Case{1'801, true}}) {
        SCOPED_TRACE(c.gap);
        test::FakeTree t("rules-free");
        History fresh(t.path("s"), clock);
        fresh.recordFree(100, 1, T0);
        std::ofstream(t.path("s/history.json")) << kUntouched;
        fresh.recordFree(90, 2, T0 + c.gap);
        EXPECT_EQ(fresh.data().samples.size(), c.kept ? 2u : 1u);
        const std::string content = test::slurp(t.path("s/history.json"));
        EXPECT_EQ(content != kUntouched, c.kept) << "saves only when a reading is added";
    }
}

// A reading dated after now (the clock ran ahead once) must not hold off
// every later reading nor keep the forecast learning for good.
TEST_F(HistoryRulesTest, AReadingDatedAfterNowIsIgnored) {
    h.recordFree(5'000'000'000, 0, T0 + 10'000);
    // The date passed in acts as now for the call: the reading at T0 + 10,000 lies after T0 less
    // two days, so it is dropped from memory and file instead of blocking this one.
    h.recordFree(4'000'000'000, 0, T0 - 2 * 86'400);
    EXPECT_EQ(h.data().samples, (std::vector<FreeSample>{{T0 - 2 * 86'400, 4'000'000'000, 0}}));
    EXPECT_EQ(stored()["samples"].size(), 1u);
    h.recordFree(3'000'000'000, 0, T0);
    EXPECT_EQ(h.data().samples.size(), 2u);
    const auto p = h.pace(3'000'000'000, T0);
    ASSERT_TRUE(p) << "the forecast is not left learning";
    EXPECT_EQ(p->since, T0 - 2 * 86'400);
}


TEST_F(HistoryRulesTest, ReadingsExactlySixtyDaysOldStayOlderOnesGo) {
    h.recordFree(1, 0, T0);
    h.recordFree(2, 0, T0 + 5'184'000);
    ASSERT_EQ(h.data().samples.size(), 2u) << "exactly 60 days old stays";
    // The first reading is now 60 days and 1,801 seconds old and goes. The extra 1,800 seconds put
    // this reading 1,801 seconds after the second, past the half-hour spacing, or it would not be
    // stored.
    h.recordFree(3, 0, T0 + 5'184'001 + 1'800);
    ASSERT_EQ(h.data().samples.size(), 2u);
    EXPECT_EQ(h.data().samples.front().free, 2);
    EXPECT_EQ(stored()["samples"].size(), 2u);
}

TEST_F(HistoryRulesTest, CleansNeedBytesAndAgeOutAfterNinetyDays) {
    mark();
    h.recordClean(0, "nothing");
    h.recordClean(-5, "negative");
    EXPECT_TRUE(h.data().cleans.empty());
    EXPECT_FALSE(saved());

    h.recordClean(1, "first");
    EXPECT_TRUE(saved());
    EXPECT_EQ(h.data().cleans.back(), (CleanRecord{T0, 1, "first"})) << "dated by the clock";

    clock.set(T0 + 7'776'000);
    h.recordClean(2, "second");
    EXPECT_EQ(h.data().cleans.size(), 2u) << "exactly 90 days old stays";
    clock.advance(1);
    // One second later the first clean is 90 days and 1 second old and drops out, while the second
    // stays. Cleans need no spacing, so the third is stored one second after it.
    h.recordClean(3, "third");
    ASSERT_EQ(h.data().cleans.size(), 2u);
    EXPECT_EQ(h.data().cleans.front().label, "second");
}

TEST_F(HistoryRulesTest, CacheClearsAlwaysSaveAndKeepOnlyTrackedFindings) {
    mark();
    h.recordCacheClears({item("build", 10, Tier::rebuildable)}, T0);
    EXPECT_TRUE(saved()) << "saves even when nothing was tracked";
    EXPECT_TRUE(stored()["cacheClears"].is_object() && stored()["cacheClears"].empty());

    // The safe npm and the device-support item count; x is as much yourCall as device-support but
    // is passed over, so the tier alone does not decide.
    h.recordCacheClears(
        {item("npm", 500), item("device-support", 70, Tier::yourCall), item("x", 5, Tier::yourCall)},
        T0 + 10);
    const auto& clears = *h.data().cacheClears;
    EXPECT_EQ(clears.size(), 2u);
    EXPECT_EQ(clears.at("npm"), (CacheClear{T0 + 10, 500}));
    EXPECT_EQ(clears.at("device-support"), (CacheClear{T0 + 10, 70}));

    // npm was cleared at T0 + 10 and is one second short of 30 days here; the empty clearing a
    // second later ages it out although it clears nothing itself.
    h.recordCacheClears({item("yarn", 1)}, T0 + 10 + 2'591'999);
    EXPECT_EQ(h.data().cacheClears->count("npm"), 1u) << "younger than 30 days stays";
    h.recordCacheClears({}, T0 + 10 + 2'592'000);
    EXPECT_EQ(h.data().cacheClears->count("npm"), 0u) << "exactly 30 days old goes";
    EXPECT_EQ(h.data().cacheClears->count("yarn"), 1u);
}

TEST_F(HistoryRulesTest, FastRefillNeedsMoreThanAnHourAtMostTwoDaysAndHalfTheSize) {
    struct Case {
        double elapsed;
        std::int64_t size;
        bool marked;
    };
    const Case cases[] = {
        {3'600, 1'000, false},   {3'601, 1'000, true}, {172'800, 1'000, true},
        {172'801, 1'000, false}, {7'200, 500, true},   {7'200, 499, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.elapsed << " s, " << c.size << " bytes");
        test::FakeTree t("rules-refill");
        History fresh(t.path("s"), clock);
        fresh.recordCacheClears({item("npm", 1'000)}, T0);
        // The clear holds 1,000 bytes, so half is 500: 500 marks and 499 does not. The time limits
        // are open below and closed above, more than 3,600 and up to 172,800 seconds.
        fresh.noteRefills({item("npm", c.size)}, T0 + c.elapsed);
        EXPECT_EQ(fresh.refillsFast("npm"), c.marked);
        std::ifstream in(t.path("s/history.json"));
        const json j = json::parse(in);
        EXPECT_EQ(j.contains("fastRefill"), c.marked) << "saves only when the marks change";
    }
}

TEST_F(HistoryRulesTest, RefillsNeedATrackedFindingAndAClearWithBytes) {
    h.recordCacheClears({item("empty", 0), item("npm", 1'000)}, T0);
    h.noteRefills({item("empty", 10), item("npm", 900, Tier::rebuildable), item("other", 900)}, T0 + 7'200);
    EXPECT_FALSE(h.refillsFast("empty")) << "a clearing of 0 bytes never marks";
    EXPECT_FALSE(h.refillsFast("npm")) << "not tracked now";
    EXPECT_FALSE(h.refillsFast("other")) << "never cleared";
    EXPECT_FALSE(h.data().fastRefill) << "nothing changed, nothing stored";
    EXPECT_FALSE(h.refillNote(item("empty", 10), T0 + 7'200));
}

// A cache refills by what it holds: a snapshot that holds its blocks, at
// the clear or at the next scan, changes what deleting frees, not how full
// the cache is.
TEST_F(HistoryRulesTest, RefillsGoByWhatTheCacheHoldsWhateverASnapshotKeeps) {
    struct Case {
        const char* what;
        std::int64_t clearedSize, clearedKept, foundSize, foundKept;
        bool marked;
        const char* note;
    };
    // What counts is size plus kept. In the last case 400 + 600 were cleared and 100 + 300 found,
    // 400 of 1,000 or 40%, below half, so there is neither mark nor note. By size alone the first
    // case would be 0 of 1,000 and miss its 90%.
    const Case cases[] = {
        {"a snapshot since the clear", 1'000, 0, 0, 900, true, "Back to 90% within a day of the last clear"},
        {"a snapshot held the cleared cache", 0, 1'000, 900, 0, true, "Back to 90% within a day of the last clear"},
        {"both held in part", 400, 600, 100, 300, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::FakeTree t("rules-refill-kept");
        History fresh(t.path("s"), clock);
        CleanItem cleared = item("npm", c.clearedSize), found = item("npm", c.foundSize);
        cleared.kept = c.clearedKept;
        found.kept = c.foundKept;
        fresh.recordCacheClears({cleared}, T0);
        EXPECT_EQ(fresh.data().cacheClears->at("npm"), (CacheClear{T0, c.clearedSize, c.clearedKept}));
        fresh.noteRefills({found}, T0 + 7'200);
        EXPECT_EQ(fresh.refillsFast("npm"), c.marked);
        const auto note = fresh.refillNote(found, T0 + 7'200);
        EXPECT_EQ(note.value_or("none"), c.note ? c.note : "none");
    }
}

TEST_F(HistoryRulesTest, MarkingAnIdAgainNeitherSavesNorMovesItsDate) {
    h.recordCacheClears({item("npm", 1'000)}, T0);
    h.noteRefills({item("npm", 800)}, T0 + 4'000);
    ASSERT_TRUE(h.refillsFast("npm"));
    mark();
    // Expiry counts from the first mark, so a repeat that moved the date would keep a mark alive
    // for as long as scans go on finding the cache full.
    h.noteRefills({item("npm", 900)}, T0 + 8'000);
    EXPECT_FALSE(saved());
    EXPECT_EQ(h.data().fastRefill->at("npm"), T0 + 4'000);
}

TEST_F(HistoryRulesTest, MarksExpireThirtyDaysAfterTheirDate) {
    h.recordCacheClears({item("npm", 1'000)}, T0);
    h.noteRefills({item("npm", 800)}, T0 + 4'000);
    mark();
    h.noteRefills({}, T0 + 4'000 + 2'591'999);
    EXPECT_FALSE(saved());
    EXPECT_TRUE(h.refillsFast("npm"));
    h.noteRefills({}, T0 + 4'000 + 2'592'000);
    EXPECT_TRUE(saved());
    EXPECT_FALSE(h.refillsFast("npm"));
    EXPECT_TRUE(stored()["fastRefill"].is_object() && stored()["fastRefill"].empty());
}

TEST_F(HistoryRulesTest, RefillNoteTellsPercentAndHowSoon) {
    h.recordCacheClears({item("npm", 1'000)}, T0);
    // One mark at 60% serves the whole table: once the mark is there, the note is worked out from
    // the size asked about, even below half.
    h.noteRefills({item("npm", 600)}, T0 + 4'000);
    struct Case {
        std::int64_t size;
        double hours;
        const char* note;
    };
    // Time runs from the clear at T0, not from the mark 4,000 seconds later: 30 hours already
    // reads two days. Percentages are rounded half up and stop at 100, so 125 of 1,000 gives 13
    // and 5,000 gives 100.
    const Case cases[] = {
        {600, 29 + 59 / 60.0, "Back to 60% within a day of the last clear"},
        {600, 30, "Back to 60% within two days of the last clear"},
        {5'000, 1, "Back to 100% within a day of the last clear"},
        {125, 1, "Back to 13% within a day of the last clear"},  // 12.5 rounds up
        {124, 1, "Back to 12% within a day of the last clear"},
        {0, 1, "Back to 0% within a day of the last clear"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(h.refillNote(item("npm", c.size), T0 + c.hours * 3'600), c.note);
    }
    EXPECT_FALSE(h.refillNote(item("yarn", 10), T0));

    // A tiny clearing refilled past any integer percent still reads 100.
    h.recordCacheClears({item("tiny", 1)}, T0);
    // Multiplying the largest 64-bit size by 100 would overflow in integers, so this guards the
    // way the percentage is calculated as well as the cap at 100.
    h.noteRefills({item("tiny", 1)}, T0 + 4'000);
    EXPECT_EQ(h.refillNote(item("tiny", std::numeric_limits<std::int64_t>::max()), T0 + 4'000),
              "Back to 100% within a day of the last clear");
}

TEST_F(HistoryRulesTest, FreedTodayCountsTheLocalCalendarDay) {
    ScopedTz tz("CET-1");                 // midnight there is 23:00 UTC
    const Date midnight = 1'800'054'000;  // 2027-01-16 00:00 local (2027-01-15 23:00 UTC)
    clock.set(midnight - 1);
    h.recordClean(100, "yesterday 23:59:59");
    clock.set(midnight);
    h.recordClean(20, "today 00:00");
    clock.set(midnight + 86'399);
    h.recordClean(3, "today 23:59:59");
    // The whole calendar day counts, even past the moment asked about: at 01:00 the sum is 20 + 3,
    // although the 3 bytes came at 23:59:59.
    EXPECT_EQ(h.freedToday(midnight + 3'600), 23);
    EXPECT_EQ(h.freedToday(midnight - 5), 100);
    EXPECT_EQ(h.freedToday(midnight + 86'400), 0);
    mark();
    (void)h.freedToday();
    EXPECT_FALSE(saved()) << "queries never write";
}

TEST_F(HistoryRulesTest, PaceNeedsAReadingOfTheLastFourteenDaysAtLeastADayOld) {
    struct Case {
        const char* what;
        double age;  // of the only reading
        std::optional<double> days;
    };
    const Case cases[] = {
        {"older than 14 days", 1'209'601, std::nullopt},
        {"exactly 14 days", 1'209'600, 14.0},
        {"less than a day", 86'399, std::nullopt},
        {"exactly a day", 86'400, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::FakeTree t("rules-pace");
        History fresh(t.path("s"), clock);
        fresh.recordFree(1'000'000'000, 0, T0 - c.age);
        auto p = fresh.pace(900'000'000, T0);
        ASSERT_EQ(p.has_value(), c.days.has_value());
        if (!p) continue;
        EXPECT_DOUBLE_EQ(p->days, *c.days);
        EXPECT_EQ(p->since, T0 - c.age);
    }
}

TEST_F(HistoryRulesTest, PaceUsesTheFirstReadingOfTheWindowAndAddsBackCleansAfterIt) {
    h.recordFree(5'000'000'000, 0, T0 - 1'209'601);  // outside the window
    const Date first = T0 - 2 * 86'400;
    h.recordFree(3'000'000'000, 200, first);
    // Nearly nothing free an hour ago, yet this reading plays no part: pace compares the window's
    // first reading with the free space passed in.
    h.recordFree(1, 1, T0 - 3'600);
    clock.set(first);
    h.recordClean(7, "same moment as the first reading");
    clock.set(T0 - 10);
    h.recordClean(40'000'000, "inside");
    clock.set(T0);
    h.recordClean(60'000'000, "exactly now");
    clock.set(T0 + 1);
    h.recordClean(999, "after now");
    // Free space fell from 3,000,000,000 to 2,900,000,000, and cleans freed another 100,000,000
    // after the first reading up to T0, so 200,000,000 bytes were used in 2 days. The clean at the
    // first moment itself and the one after T0 stay out.
    auto p = h.pace(2'900'000'000, T0);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->since, first);
    EXPECT_DOUBLE_EQ(p->days, 2.0);
    EXPECT_DOUBLE_EQ(p->bytesPerDay, (100'000'000.0 + 100'000'000.0) / 2);
}

TEST_F(HistoryRulesTest, FillingIsStrictlyAboveFiftyMegabytesADay) {
    EXPECT_FALSE((Pace{50'000'000, 1, 0}).filling());
    EXPECT_TRUE((Pace{50'000'000.5, 1, 0}).filling());
    EXPECT_FALSE((Pace{-80'000'000, 1, 0}).filling());
    h.recordFree(150'000'000, 0, T0 - 86'400);
    EXPECT_FALSE(h.pace(100'000'000, T0)->filling());
    EXPECT_TRUE(h.pace(99'999'999, T0)->filling());
}

TEST_F(HistoryRulesTest, SnoozesEndExclusivelyAndAlwaysSave) {
    mark();
    h.snooze("rec", T0 + 100);
    EXPECT_TRUE(saved());
    EXPECT_TRUE(h.isSnoozed("rec", T0 + 99));
    EXPECT_FALSE(h.isSnoozed("rec", T0 + 100));
    EXPECT_FALSE(h.isSnoozed("other", T0));
    mark();
    h.snooze("rec", T0 - 5);  // replaces, even with an earlier end
    EXPECT_TRUE(saved());
    EXPECT_FALSE(h.isSnoozed("rec", T0));
    EXPECT_EQ(h.data().snoozed.size(), 1u);
}

TEST_F(HistoryRulesTest, AlertsAreRecentForTwentyHoursAndFromTheFuture) {
    EXPECT_FALSE(h.alertedRecently("memory", T0));
    mark();
    h.markAlerted("memory");
    EXPECT_TRUE(saved());
    EXPECT_EQ(stored()["alerted"]["memory"].get<double>(), T0) << "dated by the clock";
    EXPECT_TRUE(h.alertedRecently("memory", T0 + 71'999));
    EXPECT_FALSE(h.alertedRecently("memory", T0 + 72'000));
    EXPECT_TRUE(h.alertedRecently("memory", T0 - 500)) << "an entry after now counts as recent";
    EXPECT_FALSE(h.alertedRecently("slow", T0));
}

TEST_F(HistoryRulesTest, GrowthAndRestartReminderAlwaysSave) {
    GrowthReport report{T0, std::vector<GrowthDay>(kGrowthDays, GrowthDay{T0 - 3'600, {0, 0, 0, 0}, {}}), {}};
    report.days[0].buckets = {1, 2, 3, 4};
    mark();
    h.setGrowth(report);
    EXPECT_TRUE(saved());
    EXPECT_EQ(stored()["growth"]["days"][0]["buckets"], json({1, 2, 3, 4}));

    mark();
    h.setRestartReminder(T0 + 5);
    EXPECT_TRUE(saved());
    EXPECT_EQ(stored()["restartReminder"].get<double>(), T0 + 5);
    // Clearing the reminder removes the key from the file, and the growth report set before is
    // still held after these saves.
    h.setRestartReminder(std::nullopt);
    EXPECT_FALSE(stored().contains("restartReminder"));
    EXPECT_EQ(h.data().growth, report);
}

TEST(TomorrowMorning, IsSixOClockOfTheNextDay) {
    ScopedTz tz("UTC0");
    // Midnight of that day plus 30 hours is 06:00 on the next. Asked at midnight itself, the
    // answer is still the following day, 30 hours ahead, not the same morning.
    EXPECT_EQ(tomorrowMorning(T0), 1'800'000'000 - 8 * 3'600 + 30 * 3'600);
    EXPECT_EQ(tomorrowMorning(T0 - 8 * 3'600), T0 - 8 * 3'600 + 30 * 3'600) << "from midnight";
    EXPECT_EQ(tomorrowMorning(T0 + 16 * 3'600 - 1), T0 - 8 * 3'600 + 30 * 3'600) << "from 23:59:59";
}

TEST(TomorrowMorning, FollowsTheLocalZone) {
    // EST5 is five hours behind UTC without summer time, so the result is 11:00 UTC on the 16th.
    ScopedTz tz("EST5");
    // 2027-01-15 08:00 UTC is 03:00 in New York; its day started at 05:00 UTC.
    EXPECT_EQ(tomorrowMorning(T0), T0 - 3 * 3'600 + 30 * 3'600);
}

}  // namespace
}  // namespace kestrova
