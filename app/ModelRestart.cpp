#include "app/AppModel.h"

#include "app/Monitor.h"
#include "app/Notifier.h"
#include "app/ProcessFixes.h"
#include "core/CalendarDay.h"
#include "core/Fmt.h"

#include <ctime>
#include <tuple>

namespace kestrova {

namespace {

using Wall = std::tuple<int, int, int, int, int, int>;

std::optional<Wall> wallAt(std::time_t t) {
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return std::nullopt;
    return Wall{tm.tm_year, tm.tm_mon, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

// `hour`:00:00 on the local day of `date`: the first of two when the clock
// passes it twice, the first instant after the gap when a clock change skips
// it; none when the time zone cannot tell.
std::optional<Date> localHour(Date date, int hour) {
    const std::time_t at = static_cast<std::time_t>(date);
    std::tm day{};
    if (!localtime_r(&at, &day)) return std::nullopt;
    const Wall target{day.tm_year, day.tm_mon, day.tm_mday, hour, 0, 0};
    std::optional<std::time_t> best;
    std::time_t guess = -1;
    for (int dst : {0, 1}) {
        std::tm tm{};
        tm.tm_year = day.tm_year;
        tm.tm_mon = day.tm_mon;
        tm.tm_mday = day.tm_mday;
        tm.tm_hour = hour;
        tm.tm_isdst = dst;
        const std::time_t t = std::mktime(&tm);
        if (t == static_cast<std::time_t>(-1)) continue;
        guess = t;
        if (wallAt(t) == target && (!best || t < *best)) best = t;
    }
    if (best) return static_cast<Date>(*best);
    if (guess == static_cast<std::time_t>(-1)) return std::nullopt;
    // Skipped: the first instant whose clock reads later than the hour.
    std::time_t low = guess - 3 * 3600, high = guess + 3 * 3600;
    while (low < high) {
        const std::time_t mid = low + (high - low) / 2;
        const auto wall = wallAt(mid);
        if (wall && *wall >= target)
            high = mid;
        else
            low = mid + 1;
    }
    return static_cast<Date>(low);
}

}  // namespace

void AppModel::restartNow() {
    setRestartSheet(false);
    if (!services_.fixes) return;
    // The desktop answers later; the window keeps drawing meanwhile.
    services_.fixes->restart(guarded([this](Actions::Outcome outcome) {
        if (outcome.failure) say(*outcome.failure, Toast::Kind::problem);
        // The dialog may well be on screen: what the user reads is a note.
        if (outcome.note) say(*outcome.note, Toast::Kind::info);
    }));
}

void AppModel::remindRestart() {
    setRestartSheet(false);
    const Date current = now();
    Date at = localHour(current, remindHour).value_or(current);
    if (at < current + remindLeadSeconds) at = current + remindLaterSeconds;
    if (services_.history) services_.history->setRestartReminder(at);
    if (services_.notifier) {
        const Vitals vitals = services_.monitor ? services_.monitor->vitals() : Vitals(current);
        services_.notifier->restartReminder(at, vitals.swapUsed, vitals.swapPlaces,
                                            vitals.uptimeDays(current));
    }
    setSnoozeTick(snoozeTick() + 1);
    say("Kestrova reminds you at " + Fmt::clock(at, current) + ".", Toast::Kind::info);
}

}  // namespace kestrova
