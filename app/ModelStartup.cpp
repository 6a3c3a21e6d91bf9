/*
 * Starts the model's repeating work and brings up the window, whichever comes first, start() or
 * the menu bar. A foreground start scans at once; a background one asks for no window and leaves
 * its scan to a delayed check.
 */
#include "app/AppModel.h"

#include "app/Monitor.h"
#include "core/Log.h"

namespace kestrova {

void AppModel::start(bool background) {
    refreshDisk();
    if (services_.monitor) services_.monitor->start();
    services_.scheduler->every(diskInterval, guarded([this] { refreshDisk(); }));

    double growthDelay = foregroundGrowthDelay;
    if (!background) {
        wantsWindowAtLaunch = true;
        // Skipped while there is no action to open with: showWindow() clears wantsWindowAtLaunch,
        // and menuBarReady() needs it still set to open the window later.
        if (openWindowAction) showWindow();
        scan();
    } else {
        services_.scheduler->after(backgroundScanDelay, guarded([this] { scanIfStale(600); }));
        growthDelay = backgroundGrowthDelay;
    }
    services_.scheduler->after(growthDelay, guarded([this] { refreshGrowthIfStale(43'200); }));
}

void AppModel::showWindow(std::optional<Tab> tab) {
    Log::note(std::string("show window, can open: ") + (openWindowAction ? "true" : "false"), services_.env);
    wantsWindowAtLaunch = false;
    if (tab) go(*tab);
    if (hooks.setActivationPolicy) hooks.setActivationPolicy(ActivationPolicy::regular);
    if (openWindowAction) openWindowAction();
    if (hooks.activate) hooks.activate();
}

void AppModel::menuBarReady(std::function<void()> openWindow) {
    Log::note(std::string("menu bar ready, wants window: ") + (wantsWindowAtLaunch ? "true" : "false"),
              services_.env);
    // Stored before the check below, since showWindow() opens through it.
    openWindowAction = std::move(openWindow);
    if (wantsWindowAtLaunch) showWindow();
}

void AppModel::openSettings() {
    showWindow();
    setSettingsOpen(true);
}

}  // namespace kestrova
