#pragma once

#include "core/Clock.h"

#include <cstdint>
#include <string>

namespace kestrova::Fmt {

// Decimal byte counts: "0 bytes", "999 bytes", "1 KB", "1.2 GB", "1.0 TB".
std::string bytes(std::int64_t b);
// Gigabytes for the menu bar: "9.9 GB", "10 GB".
std::string menuBytes(std::int64_t b);
// "just now", "5 min ago", "3 h ago", "yesterday", "4 days ago".
std::string ago(Date date, Date now);
// "9:05" when the date is today, else "Dec 3".
std::string clock(Date date, Date now);
// "Dec 3".
std::string dayMonth(Date date);
// "1 minute", "45 minutes", "1 h", "1 h 30 min".
std::string minutes(long long m);
// "59 s", "4 min", "1 h", "1 h 1 min".
std::string duration(double seconds);
// "1 minute", "12 minutes", "1 hour", "30 hours", "5 days".
std::string age(Date date, Date now);
// "1 day", "3 days".
std::string days(long long n);
// Memory in gigabytes of 2^30 bytes: "16 GB", "7.5 GB".
std::string ram(std::int64_t b);
// "0%", "under 1%", "42%".
std::string percent(double p);
// "today", "yesterday", "3 days ago", "Nov 2", "Nov 2, 2025".
std::string day(Date date, Date now);

// English month abbreviation of a 1-based month ("Jan" ... "Dec"). Dates that
// are written into notes and read back later use these on both sides.
const char* monthAbbrev(int month);
// 1-based month of an English abbreviation, 0 when unknown.
int monthFromAbbrev(std::string_view name);

}  // namespace kestrova::Fmt
