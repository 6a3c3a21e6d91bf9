/*
 * Pins the exact text that the formatter produces for sizes, ages, durations, percentages and
 * dates. The parameterised tests run once per time zone and locale setting; the fixture installs
 * that setting before each body and restores the defaults afterwards, because both are
 * process-wide. The tables hold values on either side of each unit or rounding change, so a
 * shifted threshold shows up as a wrong string. The comma-decimal setting proves that the output
 * keeps its decimal point whatever the C locale says.
 */
#include "core/Fmt.h"
#include "tests/support/ScopedTz.h"

#include <gtest/gtest.h>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <ostream>
#include <string>

using namespace kestrova;

namespace {

// Time zone and numeric locale for one run of every table. The comma-decimal
// locale is compiled once per test run by the comma_locale CTest fixture,
// since a fresh machine has none.
struct Setting {
    const char* tz;
    bool commaLocale;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to describe the
// parameter in failure messages.
void PrintTo(const Setting& s, std::ostream* os) {
    *os << s.tz << (s.commaLocale ? " with comma decimals" : "");
}

class FmtTest : public ::testing::TestWithParam<Setting> {
protected:
    // The zone is set first, so that it applies in every setting. A skip or a fatal assertion
    // leaves SetUp early, yet TearDown still runs and undoes whatever was already changed.
    void SetUp() override {
        tz_.emplace(GetParam().tz);
        if (GetParam().commaLocale) {
            const char* dir = std::getenv("KESTROVA_COMMA_LOCALE");
            if (!dir) GTEST_SKIP() << "run through ctest, whose comma_locale fixture compiles the locale";
            ::setenv("LOCPATH", dir, 1);
            // glibc consults LOCPATH while loading a locale, so the variable has to be set before
            // this call.
            ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "no de_DE locale in " << dir;
            // Proof that the locale really is comma-decimal for printf.
            char probe[16];
            std::snprintf(probe, sizeof probe, "%.1f", 1.5);
            ASSERT_STREQ(probe, "1,5");
        }
    }
    void TearDown() override {
        // Locale and environment outlive the fixture object, so they are put back by hand;
        // otherwise the next test would inherit the comma decimals.
        std::setlocale(LC_ALL, "C");
        ::unsetenv("LOCPATH");
        tz_.reset();
    }
    // A local wall-clock time in the zone under test.
    static Date local(int y, int mo, int d, int h, int mi, int s = 0) {
        std::tm tm{};
        // struct tm counts years from 1900 and months from 0, so December 2026 is stored as 126
        // and 11.
        tm.tm_year = y - 1900;
        tm.tm_mon = mo - 1;
        tm.tm_mday = d;
        tm.tm_hour = h;
        tm.tm_min = mi;
        tm.tm_sec = s;
        // A negative flag lets mktime decide whether daylight saving time applies on that date. A
        // fixed 0 would shift summer times by an hour.
        tm.tm_isdst = -1;
        // mktime reads the current process zone, so this helper gives the intended time only after
        // SetUp has installed it.
        return static_cast<Date>(std::mktime(&tm));
    }

private:
    // Optional because the parameter is applied in SetUp and must be released in TearDown, not
    // when the fixture is destroyed.
    std::optional<test::ScopedTz> tz_;
};

// The unit is picked before rounding, so 999'999 stays in KB and prints as 1000 KB. Halves go to
// the even digit: 1'500 and 2'500 both give 2 KB. GB values carry one decimal below 100 GB, which
// is why 99'999'999'999 gives 100.0 GB but one byte more gives 100 GB. Negative sizes count as
// zero.
TEST_P(FmtTest, BytesBoundaries) {
    const struct {
        std::int64_t in;
        const char* out;
    } cases[] = {
        {0, "0 bytes"},
        {-5, "0 bytes"},
        {1, "1 bytes"},
        {999, "999 bytes"},
        {1'000, "1 KB"},
        {1'500, "2 KB"},
        {2'500, "2 KB"},
        {999'999, "1000 KB"},
        {1'000'000, "1 MB"},
        {999'999'999, "1000 MB"},
        {1'000'000'000, "1.0 GB"},
        {1'234'567'890, "1.2 GB"},
        {99'999'999'999, "100.0 GB"},
        {100'000'000'000, "100 GB"},
        {999'999'999'999, "1000 GB"},
        {1'000'000'000'000, "1.0 TB"},
        {12'345'000'000'000, "12.3 TB"},
    };
    for (const auto& c : cases) EXPECT_EQ(Fmt::bytes(c.in), c.out) << c.in;
}

// The menu form stays in GB and drops the decimal from 10 GB upwards. 9'949'999'999 is just under
// 9.95 and so rounds down to 9.9; a negative size is clamped to 0.0 GB.
TEST_P(FmtTest, MenuBytes) {
    EXPECT_EQ(Fmt::menuBytes(9'949'999'999), "9.9 GB");
    EXPECT_EQ(Fmt::menuBytes(10'000'000'000), "10 GB");
    EXPECT_EQ(Fmt::menuBytes(-3), "0.0 GB");
    EXPECT_EQ(Fmt::menuBytes(123'600'000'000), "124 GB");
}

// Both texts truncate to whole units but switch at different points. At 86'400 seconds ago() says
// "yesterday", while age() keeps counting hours up to 48, so 172'799 seconds gives 47 hours.
TEST_P(FmtTest, AgoAgeAndSpans) {
    const Date now = 1'800'000'000;
    const struct {
        double e;
        const char* ago;
        const char* age;
    } cases[] = {
        {-30, "just now", "1 minute"},       {0, "just now", "1 minute"},
        {59, "just now", "1 minute"},        {60, "1 min ago", "1 minute"},
        {119, "1 min ago", "1 minute"},      {120, "2 min ago", "2 minutes"},
        {3'599, "59 min ago", "59 minutes"}, {3'600, "1 h ago", "1 hour"},
        {7'199, "1 h ago", "1 hour"},        {7'200, "2 h ago", "2 hours"},
        {86'399, "23 h ago", "23 hours"},    {86'400, "yesterday", "24 hours"},
        {172'799, "yesterday", "47 hours"},  {172'800, "2 days ago", "2 days"},
        {864'000, "10 days ago", "10 days"},
    };
    for (const auto& c : cases) {
        // The offset is subtracted from now, so a larger value is older and -30 is a moment in the
        // future.
        EXPECT_EQ(Fmt::ago(now - c.e, now), c.ago) << c.e;
        EXPECT_EQ(Fmt::age(now - c.e, now), c.age) << c.e;
    }
}

TEST_P(FmtTest, MinutesDurationDaysRamPercent) {
    // A zero remainder is left out, so 120 gives "2 h" and not "2 h 0 min". Negative input is
    // printed with its sign instead of being clamped.
    const struct {
        long long m;
        const char* out;
    } minutes[] = {
        {59, "59 minutes"}, {60, "1 h"},      {61, "1 h 1 min"},  {90, "1 h 30 min"},
        {1, "1 minute"},    {0, "0 minutes"}, {-4, "-4 minutes"}, {120, "2 h"},
    };
    for (const auto& c : minutes) EXPECT_EQ(Fmt::minutes(c.m), c.out) << c.m;

    // Seconds are rounded first: 59.5 becomes 60 and prints as 1 min. Above a minute the rest is
    // cut off, so 7'325 = 2 x 3'600 + 2 x 60 + 5 prints as 2 h 2 min.
    const struct {
        double s;
        const char* out;
    } durations[] = {
        {0, "0 s"},     {59.4, "59 s"}, {59.5, "1 min"},      {119, "1 min"},       {3'599, "59 min"},
        {3'600, "1 h"}, {3'659, "1 h"}, {3'660, "1 h 1 min"}, {7'325, "2 h 2 min"},
    };
    for (const auto& c : durations) EXPECT_EQ(Fmt::duration(c.s), c.out) << c.s;

    EXPECT_EQ(Fmt::days(1), "1 day");
    EXPECT_EQ(Fmt::days(0), "0 days");
    EXPECT_EQ(Fmt::days(14), "14 days");

    // RAM is divided by 1'073'741'824, not by a billion: 8'000'000'000 comes to about 7.45 and
    // shows as 7.5. A decimal that rounds to zero is dropped, so 7.96 prints as 8 GB.
    const struct {
        std::int64_t b;
        const char* out;
    } rams[] = {
        {17'179'869'184, "16 GB"},
        {8'000'000'000, "7.5 GB"},
        {static_cast<std::int64_t>(1'073'741'824.0 * 7.96), "8 GB"},
        {static_cast<std::int64_t>(1'073'741'824.0 * 7.94), "7.9 GB"},
        {-1, "0 GB"},
    };
    for (const auto& c : rams) EXPECT_EQ(Fmt::ram(c.b), c.out) << c.b;

    // A small positive share gets its own wording so that it does not read as nothing. Here 2.5
    // rounds up to 3, unlike the byte table, where 2'500 gives 2 KB.
    const struct {
        double p;
        const char* out;
    } percents[] = {
        {0, "0%"}, {-2, "0%"}, {0.4, "under 1%"}, {1, "1%"}, {2.5, "3%"}, {99.4, "99%"},
    };
    for (const auto& c : percents) EXPECT_EQ(Fmt::percent(c.p), c.out) << c.p;
}

TEST_P(FmtTest, ClockAndDayMonth) {
    const Date now = local(2026, 12, 14, 18, 30);
    EXPECT_EQ(Fmt::clock(local(2026, 12, 14, 9, 5), now), "9:05");
    EXPECT_EQ(Fmt::clock(local(2026, 12, 14, 0, 0), now), "0:00");
    // This is under 19 hours before now, but the calendar day differs, so the date is shown
    // instead of the time.
    EXPECT_EQ(Fmt::clock(local(2026, 12, 13, 23, 59), now), "Dec 13");
    EXPECT_EQ(Fmt::dayMonth(local(2026, 3, 1, 12, 0)), "Mar 1");
}

TEST_P(FmtTest, DayCountsCalendarDays) {
    // In New York, 8 March 2026 has only 23 hours. From midnight on 4 March to midnight on 10
    // March is then 143 hours, which whole-day division would count as 5 days instead of 6.
    const Date now = local(2026, 3, 10, 10, 0);  // two days after the US clock change
    const struct {
        Date date;
        const char* out;
    } cases[] = {
        {local(2026, 3, 10, 9, 0), "today"},      {local(2026, 3, 10, 0, 0), "today"},
        {local(2026, 3, 9, 23, 59), "yesterday"}, {local(2026, 3, 9, 0, 0), "yesterday"},
        {local(2026, 3, 8, 23, 0), "2 days ago"}, {local(2026, 3, 4, 0, 30), "6 days ago"},
        {local(2026, 3, 3, 23, 0), "Mar 3"},      {local(2025, 12, 31, 12, 0), "Dec 31, 2025"},
        // A date after now (a clock that ran ahead) is today, never "-2 days ago".
        {local(2026, 3, 10, 23, 0), "today"},     {local(2026, 3, 12, 9, 0), "today"},
        {local(2027, 1, 1, 0, 0), "today"},
    };
    // From seven calendar days back the date replaces the count, and a different year is appended
    // to it.
    for (const auto& c : cases) EXPECT_EQ(Fmt::day(c.date, now), c.out) << c.out;
}

INSTANTIATE_TEST_SUITE_P(Zones, FmtTest,
                         ::testing::Values(Setting{"UTC", false}, Setting{"America/New_York", false},
                                           Setting{"Europe/Berlin", true}),
                         [](const auto& info) {
                             std::string n = info.param.tz;
                             // GoogleTest parameter names may hold only letters, digits and
                             // underscores, so America/New_York becomes America_New_York.
                             for (char& ch : n)
                                 if (ch == '/') ch = '_';
                             return n + (info.param.commaLocale ? "_comma" : "");
                         });

// The names are fixed English ones, so the German "Dez" is unknown and gives 0. A month number
// past 12 gives an empty string, not a null pointer.
TEST(FmtMonths, EnglishAbbreviationsRoundTrip) {
    for (int m = 1; m <= 12; ++m) EXPECT_EQ(Fmt::monthFromAbbrev(Fmt::monthAbbrev(m)), m);
    EXPECT_EQ(Fmt::monthFromAbbrev("Dez"), 0);
    EXPECT_STREQ(Fmt::monthAbbrev(13), "");
}

}  // namespace
