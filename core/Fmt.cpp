/*
 * Turns byte counts, times and percentages into short English texts. Most functions test their
 * limits from small to large and return at the first that fits, so the order of the tests matters.
 * ago() and age() work on elapsed seconds alone, while clock(), dayMonth() and day() go through
 * LocalTime and follow the calendar. The month table serves both writing and reading back.
 */
#include "core/Fmt.h"

#include "core/CalendarDay.h"
#include "core/Num.h"

#include <cmath>
#include <string_view>

namespace kestrova::Fmt {

namespace {
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string monthDay(const LocalTime& t) {
    return std::string(monthAbbrev(t.month)) + " " + std::to_string(t.day);
}
}  // namespace

// The range test guards the table: month 0 or 13 gives an empty text instead of an index outside
// it.
const char* monthAbbrev(int month) { return (month >= 1 && month <= 12) ? kMonths[month - 1] : ""; }

int monthFromAbbrev(std::string_view name) {
    for (int i = 0; i < 12; ++i)
        if (name == kMonths[i]) return i + 1;
    // No month has the number 0, so it can stand for an unknown name; the match is case-sensitive.
    return 0;
}

std::string bytes(std::int64_t b) {
    if (b <= 0) return "0 bytes";
    const double d = static_cast<double>(b);
    if (b < 1'000) return std::to_string(b) + " bytes";
    if (b < 1'000'000) return Num::fixed(d / 1e3, 0) + " KB";
    if (b < 1'000'000'000) return Num::fixed(d / 1e6, 0) + " MB";
    // One decimal only below 100 GB: 1,234,000,000 gives "1.2 GB", 250,000,000,000 gives "250 GB".
    if (b < 100'000'000'000) return Num::fixed(d / 1e9, 1) + " GB";
    if (b < 1'000'000'000'000) return Num::fixed(d / 1e9, 0) + " GB";
    return Num::fixed(d / 1e12, 1) + " TB";
}

std::string menuBytes(std::int64_t b) {
    // Negative counts become zero. The unit stays GB at any size, so 500,000,000 reads "0.5 GB".
    const double g = static_cast<double>(b > 0 ? b : 0) / 1e9;
    return Num::fixed(g, g < 10 ? 1 : 0) + " GB";
}

// Counts elapsed time, not calendar days: "yesterday" means 24 to 48 hours back. A date after
// `now` gives a negative difference and reads "just now".
std::string ago(Date date, Date now) {
    const double e = now - date;
    if (e < 60) return "just now";
    if (e < 3'600) return std::to_string(static_cast<long long>(e / 60)) + " min ago";
    if (e < 86'400) return std::to_string(static_cast<long long>(e / 3'600)) + " h ago";
    const long long d = static_cast<long long>(e / 86'400);
    if (d == 1) return "yesterday";
    return std::to_string(d) + " days ago";
}

std::string clock(Date date, Date now) {
    const LocalTime t = LocalTime::of(date);
    if (t.sameDay(LocalTime::of(now))) {
        // The extra zero pads the minutes: 9 and 5 give "9:05".
        return std::to_string(t.hour) + (t.minute < 10 ? ":0" : ":") + std::to_string(t.minute);
    }
    return monthDay(t);
}

std::string dayMonth(Date date) { return monthDay(LocalTime::of(date)); }

std::string minutes(long long m) {
    // Whole hours are taken first, so 120 gives "2 h" and not "2 h 0 min".
    if (m > 59 && m % 60 == 0) return std::to_string(m / 60) + " h";
    if (m > 59) return std::to_string(m / 60) + " h " + std::to_string(m % 60) + " min";
    if (m == 1) return "1 minute";
    return std::to_string(m) + " minutes";
}

std::string duration(double seconds) {
    // Rounds before choosing the unit, so 59.6 becomes 60 and reads "1 min".
    const long long s = std::llround(seconds);
    if (s < 60) return std::to_string(s) + " s";
    if (s < 3'600) return std::to_string(s / 60) + " min";
    // Drops a remainder under one minute: 3,630 is "1 h", 3,660 is "1 h 1 min".
    if (s % 3'600 < 60) return std::to_string(s / 3'600) + " h";
    return std::to_string(s / 3'600) + " h " + std::to_string((s % 3'600) / 60) + " min";
}

std::string age(Date date, Date now) {
    const double e = now - date;
    if (e < 3'600) {
        const long long m = static_cast<long long>(e / 60);
        // Anything under two minutes, a future date included, reads "1 minute".
        if (m < 2) return "1 minute";
        return std::to_string(m) + " minutes";
    }
    // Hours run up to 48, so 108,000 seconds is "30 hours" and the days below start at 2, needing
    // no singular.
    if (e < 172'800) {
        const long long h = static_cast<long long>(e / 3'600);
        if (h == 1) return "1 hour";
        return std::to_string(h) + " hours";
    }
    return std::to_string(static_cast<long long>(e / 86'400)) + " days";
}

std::string days(long long n) { return n == 1 ? "1 day" : std::to_string(n) + " days"; }

std::string ram(std::int64_t b) {
    const double g = static_cast<double>(b > 0 ? b : 0) / 1'073'741'824.0;
    const double r = std::round(g);
    // Within 0.05 of a whole number the decimal goes: 15.97 reads "16 GB", 7.5 stays "7.5 GB".
    if (std::fabs(g - r) < 0.05) return std::to_string(static_cast<long long>(r)) + " GB";
    return Num::fixed(g, 1) + " GB";
}

std::string percent(double p) {
    if (p <= 0) return "0%";
    // Keeps a small share from rounding to zero: 0.4 is "under 1%".
    if (p < 1) return "under 1%";
    return std::to_string(std::llround(p)) + "%";
}

std::string day(Date date, Date now) {
    const LocalTime t = LocalTime::of(date);
    const LocalTime n = LocalTime::of(now);
    // Compares calendar days, unlike ago(): 23:59 seen two minutes later, at 00:01, is already
    // "yesterday".
    const long long d = n.dayNumber() - t.dayNumber();
    // A date after now (a file from a clock that ran ahead) is today's news.
    if (t.sameDay(n) || d < 0) return "today";
    if (d == 1) return "yesterday";
    if (d <= 6) return std::to_string(d) + " days ago";
    if (t.year == n.year) return monthDay(t);
    return monthDay(t) + ", " + std::to_string(t.year);
}

}  // namespace kestrova::Fmt
