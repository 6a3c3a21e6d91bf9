#include "core/CalendarDay.h"

#include <cmath>
#include <ctime>

namespace kestrova {

LocalTime LocalTime::of(Date date) {
    std::time_t t = static_cast<std::time_t>(std::floor(date));
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return {};
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

long long daysFromCivil(int y, int m, int d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + static_cast<unsigned>(d) - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

std::optional<Date> localDayStart(Date date, int daysBack) {
    if (!std::isfinite(date)) return std::nullopt;
    std::time_t t = static_cast<std::time_t>(std::floor(date));
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return std::nullopt;
    std::tm day{};
    day.tm_year = tm.tm_year;
    day.tm_mon = tm.tm_mon;
    day.tm_mday = tm.tm_mday - daysBack;  // mktime normalises across months and years
    day.tm_isdst = -1;
    const std::time_t start = std::mktime(&day);
    if (start == static_cast<std::time_t>(-1)) return std::nullopt;
    return static_cast<Date>(start);
}

long long LocalTime::dayNumber() const { return daysFromCivil(year, month, day); }

Date LocalTime::startOfDay() const {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_isdst = -1;
    // A zone whose midnight is skipped by a clock change starts the day at the
    // first instant that exists; mktime normalises forward for that.
    return static_cast<Date>(std::mktime(&tm));
}

}  // namespace kestrova
