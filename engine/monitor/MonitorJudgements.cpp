/*
 * Judges from stored samples which applications are slow now, which have been slow for ten
 * minutes, whether memory stays tight and what may be offered for quitting. It takes no probe
 * itself: it reads the applications, minute lists, pressure levels and leftovers already held.
 * Both minute lists are read with the newest entry last, and no ten-minute judgement says yes
 * before ten are stored. Forgetting leftovers is the one change made here.
 */
#include "engine/monitor/Browsers.h"
#include "engine/monitor/KnownApps.h"
#include "engine/monitor/MonitorCore.h"
#include "core/Text.h"

#include <algorithm>

namespace kestrova {

namespace {

constexpr double slowCores = 0.5;
constexpr double busyMinuteCores = 0.4;
constexpr std::size_t sustainedMinutes = 10;
constexpr double sustainedSpan = 720;  // ten minute samples older than this mean sampling stopped a while
constexpr std::int64_t tightPressure = 2;

bool isBrowser(const AppUsage& app) { return Browsers::isBrowser(Browsers::App::of(app)); }

}  // namespace

const std::set<std::string>& MonitorCore::kept() { return KnownApps::kept(); }

const std::set<std::string>& MonitorCore::nothingToSaveIds() { return KnownApps::nothingToSave(); }

bool MonitorCore::isKept(const AppUsage& app) {
    if (app.desktopPart || app.terminal) return true;
    if (app.bundleID && (kept().count(*app.bundleID) || Text::startsWith(*app.bundleID, "app.kestrova.")))
        return true;
    if (!app.bundlePath) return true;  // bare processes are never offered for quitting
    return Text::startsWith(*app.bundlePath, "/System/Library/") ||
           Text::startsWith(*app.bundlePath, "/Library/Apple/");
}

bool MonitorCore::canQuit(const AppUsage& app) { return !isKept(app) && app.mainPID.has_value(); }

bool MonitorCore::nothingToSave(const AppUsage& app) {
    // Tested first, so a desktop part is refused even when its id is on the list.
    if (app.desktopPart) return false;
    // A desktop entry's NoDisplay hides it from menus; it says nothing of its work.
    const bool entry = app.bundlePath && Text::endsWith(*app.bundlePath, ".desktop");
    return (app.accessory && !entry) || (app.bundleID && nothingToSaveIds().count(*app.bundleID));
}

int MonitorCore::busyMinutes(const std::string& id) const {
    const auto& list = minutes(id);
    int count = 0;
    // Walks back from the newest minute and stops at the first quiet or frontmost one: background
    // minutes of 0.6, 0.3, 0.5 and 0.4, oldest first, give 2.
    for (auto it = list.rbegin(); it != list.rend() && it->cores >= busyMinuteCores && !it->front; ++it) ++count;
    return count;
}

std::vector<AppUsage> MonitorCore::slowApps() const {
    std::vector<AppUsage> slow;
    for (const auto& app : apps_) {
        if (isKept(app) || !app.mainPID || app.isFront || app.cores < slowCores || isBrowser(app)) continue;
        const auto& list = minutes(app.id);
        // Being frontmost at either of the last two minute ticks excuses an application that has
        // since gone to the background.
        if (list.size() >= 2 && (list.end()[-1].front || list.end()[-2].front)) continue;
        slow.push_back(app);
    }
    return slow;
}

std::vector<AppUsage> MonitorCore::sustainedSlow() const {
    const Date now = clock_.now();
    std::vector<AppUsage> slow;
    for (const auto& app : apps_) {
        if (isKept(app) || !app.mainPID || isBrowser(app)) continue;
        const auto& list = minutes(app.id);
        if (list.size() < sustainedMinutes) continue;
        const auto first = list.end() - sustainedMinutes;
        // Ten samples a minute apart reach back about 600 seconds; an oldest one 800 seconds old
        // means a gap, so the ten are not judged.
        if (first->date < now - sustainedSpan) continue;
        double sum = 0;
        bool front = false;
        for (auto it = first; it != list.end(); ++it) {
            sum += it->cores;
            front = front || it->front;
        }
        // The average decides, not each minute: nine at 0.4 and one at 1.5 make 0.51 and count as
        // slow. A single frontmost minute rules the application out.
        if (front || sum / sustainedMinutes < slowCores) continue;
        slow.push_back(app);
    }
    return slow;
}

bool MonitorCore::memoryTightTenMinutes() const {
    if (pressureMinutes_.size() < sustainedMinutes) return false;
    // The size check above keeps the start iterator inside the list. Level 4 counts as tight too,
    // and one minute at level 1 among the ten gives false.
    return std::all_of(pressureMinutes_.end() - sustainedMinutes, pressureMinutes_.end(),
                       [](std::int64_t level) { return level >= tightPressure; });
}

std::optional<AppUsage> MonitorCore::app(const std::string& id) const {
    for (const auto& app : apps_)
        if (app.id == id) return app;
    return std::nullopt;
}

std::int64_t MonitorCore::memoryCounted() const {
    std::int64_t total = 0;
    for (const auto& app : apps_) total += app.memory;
    for (const auto& tree : leftovers_) total += tree.memory;
    return total;
}

void MonitorCore::forgetLeftovers(const std::set<std::int32_t>& ids) {
    std::erase_if(leftovers_, [&](const Leftover& tree) { return ids.count(tree.id) > 0; });
    announce(MonitorField::leftovers);
}

}  // namespace kestrova
