/*
 * Turns the monitor's findings into at most one posted alert per call: slow applications come
 * first, and memory is looked at only when none of them is new. The history carries state between
 * calls, asked before posting and marked after.
 */
#include "engine/monitor/Alerts.h"

#include "core/Rendering.h"
#include "engine/monitor/MonitorCore.h"
#include "engine/storage/History.h"

#include <algorithm>
#include <string>

namespace kestrova::Alerts {

void evaluate(const MonitorCore& monitor, History& history, AlertPoster& poster, Date now) {
    if (Tools::rendering) return;

    const auto slow = monitor.sustainedSlow();
    // Holds pointers into `slow`, which must stay alive and unchanged until they are marked below.
    std::vector<const AppUsage*> fresh;
    for (const auto& app : slow)
        if (!history.alertedRecently(slowKeyPrefix + app.id, now)) fresh.push_back(&app);
    if (!fresh.empty()) {
        // The busiest two of all, so an application alerted before may be
        // named again beside a new one.
        poster.slow(std::vector<AppUsage>(slow.begin(), slow.begin() + std::min<std::size_t>(2, slow.size())));
        for (const AppUsage* app : fresh) history.markAlerted(slowKeyPrefix + app->id);
        return;
    }

    if (!monitor.memoryTightTenMinutes() || history.alertedRecently(memoryKey, now)) return;
    std::optional<AppUsage> biggest;
    // Strict comparison keeps the first of equals; `biggest` stays empty when every application is
    // kept.
    for (const auto& app : monitor.apps())
        if (!MonitorCore::isKept(app) && (!biggest || app.memory > biggest->memory)) biggest = app;
    poster.memory(biggest, monitor.vitals().swapUsed, monitor.vitals().swapPlaces);
    history.markAlerted(memoryKey);
}

}  // namespace kestrova::Alerts
