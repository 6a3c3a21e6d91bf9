#pragma once

#include "core/Clock.h"

#include <optional>

namespace kestrova {

// A date broken down in the current time zone (TZ honoured), with the
// calendar-day arithmetic the formatters and day buckets need.
struct LocalTime {
    int year = 1970;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;

    static LocalTime of(Date date);

    bool sameDay(const LocalTime& o) const { return year == o.year && month == o.month && day == o.day; }
    // Days since 1970-01-01 of this calendar day, whatever the time zone's offsets.
    long long dayNumber() const;
    // The first instant of this calendar day in the current time zone.
    Date startOfDay() const;
};

// The first instant of the local calendar day `daysBack` days before the one
// holding `date` (days are 23 or 25 hours long across clock changes); none
// when the date is not finite or the time zone cannot say.
std::optional<Date> localDayStart(Date date, int daysBack = 0);

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
long long daysFromCivil(int year, int month, int day);

}  // namespace kestrova
