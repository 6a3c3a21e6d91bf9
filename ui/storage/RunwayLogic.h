#pragma once

#include "core/Clock.h"
#include "core/Palette.h"
#include "engine/storage/History.h"
#include "engine/storage/HistoryData.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrova::RunwayLogic {

constexpr double day = 86'400;
constexpr int stripDays = 30;

// A number as a whole count, cut toward zero; not finite counts as 0, and
// values beyond the 64-bit range stop at its ends.
std::int64_t whole(double value);

// The left column shows exactly one of these, tried in this order.
enum class State { forecast, notFilling, learning };
State state(const std::optional<Pace>& pace);

// Bytes lost a day when the pace is filling; none otherwise. A rate that is
// not a finite number counts as 0, which is not filling.
std::optional<double> rate(const std::optional<Pace>& pace);
// free ÷ rate cut toward zero, at least 1.
std::int64_t daysLeft(std::int64_t free, double rate);
// Red up to 7 days, amber to 14, green from 15 and without a forecast.
Color forecastColor(std::optional<std::int64_t> daysLeft);

// Days are counted in steps of 86,400 s from the present instant.
std::string fullText(Date now, std::int64_t daysLeft);  // "Disk full around Mar 26"
std::string countText(std::int64_t daysLeft);           // "1 day", "9 days"
std::string rateText(double rate);                      // "at about 6.5 GB a day"
std::string paceTip(Date since);
std::string notFillingText(Date since);

// Days the cleans of the last seven days pushed the disk-full date out:
// none without such cleans, when they freed less than a byte in sum, or for
// a rate of 0 or less.
std::optional<std::int64_t> moved(const std::vector<CleanRecord>& cleans, double rate, Date now);
// The chip's text when the cleans moved the date by a day or more.
std::optional<std::string> movedText(std::optional<std::int64_t> moved);

// Whole hours since the oldest reading not dated after now (0 without one),
// in the sentence.
std::string learningText(const std::vector<FreeSample>& samples, Date now);

// The strip's last day, 29 days from now.
std::string stripEnd(Date now);

// One day of the strip: what the disk is expected to hold `day` days from now.
struct Cell {
    bool full = false;  // projected 0 or less: red hatching
    Color color;        // the fill when not full, opacity included
    std::string tip;
};
// `rate` none: no forecast; a rate that is not finite counts as 0.
double projected(std::int64_t free, std::optional<double> rate, int day);
Cell cell(int day, std::int64_t free, std::optional<double> rate, Date now);

}  // namespace kestrova::RunwayLogic
