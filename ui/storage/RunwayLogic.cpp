/*
 * Turns free space, a fill rate and the list of cleans into the numbers, colors and sentences of a
 * disk-full forecast. The functions keep no state: the present time is passed in wherever it is
 * needed. rate() decides whether there is a forecast at all, and state() follows its answer; the
 * caller hands the same rate on to the days left, the moved days and the strip's cells. Doubles
 * become counts through whole(), so an odd stored value gives a number instead of an undefined
 * cast.
 */
#include "ui/storage/RunwayLogic.h"

#include "core/Fmt.h"
#include "core/Units.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kestrova::RunwayLogic {

namespace {

constexpr double week = 604'800;

double finiteOr0(double v) { return std::isfinite(v) ? v : 0; }

}  // namespace

std::int64_t whole(double value) {
    if (!std::isfinite(value)) return 0;
    // 2^63 as a double; anything at or past it would overflow the cast.
    constexpr double limit = 9'223'372'036'854'775'808.0;
    if (value >= limit) return std::numeric_limits<std::int64_t>::max();
    if (value <= -limit) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

std::optional<double> rate(const std::optional<Pace>& pace) {
    if (!pace) return std::nullopt;
    // Cleaned on a copy before filling() is asked, so a NaN rate is judged as 0.
    Pace p = *pace;
    p.bytesPerDay = finiteOr0(p.bytesPerDay);
    if (!p.filling()) return std::nullopt;
    return p.bytesPerDay;
}

State state(const std::optional<Pace>& pace) {
    if (!pace) return State::learning;
    // Asks rate() itself, so State::forecast guarantees that rate() has a value for the same pace.
    return rate(pace) ? State::forecast : State::notFilling;
}

std::int64_t daysLeft(std::int64_t free, double rate) {
    // 40 GB at 6.5 GB a day is 6.15, so 6 days. A rate of 0 would give infinity, which whole()
    // makes 0 and the floor makes 1 day, so this needs a real forecast.
    return std::max<std::int64_t>(whole(static_cast<double>(free) / rate), 1);
}

Color forecastColor(std::optional<std::int64_t> daysLeft) {
    if (!daysLeft) return Palette::green;
    if (*daysLeft <= 7) return Palette::red;
    if (*daysLeft <= 14) return Palette::amber;
    return Palette::green;
}

std::string fullText(Date now, std::int64_t daysLeft) {
    return "Disk full around " + Fmt::dayMonth(now + static_cast<double>(daysLeft) * day);
}

std::string countText(std::int64_t daysLeft) { return Fmt::days(daysLeft); }

std::string rateText(double rate) { return "at about " + Fmt::bytes(whole(rate)) + " a day"; }

std::string paceTip(Date since) {
    return "From free space readings since " + Fmt::dayMonth(since) +
           ", adding back what Kestrova cleaned in between.";
}

std::string notFillingText(Date since) { return "Free space has not dropped since " + Fmt::dayMonth(since) + "."; }

std::optional<std::int64_t> moved(const std::vector<CleanRecord>& cleans, double rate, Date now) {
    const Date from = now - week;
    bool any = false;
    std::uint64_t sum = 0;  // wraps rather than overflows on absurd stored values
    for (const auto& c : cleans) {
        if (!(c.date > from)) continue;
        any = true;
        sum += static_cast<std::uint64_t>(c.freed);
    }
    // A sum past the signed range turns negative here, and the test below drops it.
    const auto freed = static_cast<std::int64_t>(sum);
    if (!any || freed < 1) return std::nullopt;
    rate = finiteOr0(rate);
    if (rate <= 0) return std::nullopt;
    // 13 GB freed at 6.5 GB a day is 2 days; 3 GB is 0, for which movedText() returns nothing.
    return whole(static_cast<double>(freed) / rate);
}

std::optional<std::string> movedText(std::optional<std::int64_t> moved) {
    if (!moved || *moved < 1) return std::nullopt;
    return "Cleaning this week moved it out by " + std::to_string(*moved) + (*moved == 1 ? " day" : " days");
}

std::string learningText(const std::vector<FreeSample>& samples, Date now) {
    // Counted from the reading the pace starts at: readings dated after now
    // or older than its window count for nothing here either.
    const auto first = paceStart(samples, now);
    // 5,400 s since the first reading is 1.5, so 1 hour.
    const std::int64_t hours = first ? std::max<std::int64_t>(whole((now - first->date) / 3'600), 0) : 0;
    return "Kestrova needs a day of free space readings to forecast. It has " + std::to_string(hours) +
           (hours == 1 ? " hour" : " hours") + " so far.";
}

std::string stripEnd(Date now) { return Fmt::dayMonth(now + (stripDays - 1) * day); }

double projected(std::int64_t free, std::optional<double> rate, int d) {
    const double r = rate ? finiteOr0(*rate) : 0;
    // Not held at 0: 40 GB at 6.5 GB a day leaves 1 GB on day 6 and -5.5 GB on day 7, which cell()
    // takes as full.
    return finiteOr0(static_cast<double>(free) - r * d);
}

Cell cell(int d, std::int64_t free, std::optional<double> rate, Date now) {
    const double p = projected(free, rate, d);
    Cell c;
    c.tip = (d == 0 ? "Today, " : "") + Fmt::dayMonth(now + d * day) + ": ";
    c.full = p <= 0;
    if (!rate) {
        c.tip += "about " + Fmt::bytes(free) + " free, if nothing changes";
    } else if (c.full) {
        c.tip += "disk full";
    } else {
        c.tip += "about " + Fmt::bytes(whole(p)) + " free";
    }
    if (c.full) {
        c.color = Palette::red;
        return c;
    }
    const Color base = p < 5 * GB ? Palette::red : p < 10 * GB ? Palette::amber : Palette::green;
    // The fill fades as space runs out: half of today's free space left gives 0.5 * 0.65 + 0.35 =
    // 0.675, and it stays above 0.35. The floor of 1 keeps the divisor from being 0.
    const double opacity =
        rate ? std::min(1.0, p / static_cast<double>(std::max<std::int64_t>(free, 1))) * 0.65 + 0.35 : 0.75;
    c.color = base.opacity(opacity);
    return c;
}

}  // namespace kestrova::RunwayLogic
