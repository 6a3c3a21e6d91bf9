#pragma once

#include "app/Launch.h"

#include <functional>
#include <string>
#include <vector>

namespace kestrova {

class AppModel;
class Clock;
class DesktopNotifications;
class History;
class MenuTray;
class Monitor;
class Notifier;
class Scheduler;

// The running application: the main window scene, the tray scene and the
// live services behind the one model and monitor. Returns the exit status.
namespace AppShell {

int run(int argc, char** argv, const std::vector<std::string>& arguments);

// What the start-up works through once the services exist; run() hands in
// the live ones.
struct Parts {
    AppModel& model;
    Monitor& monitor;
    History& history;
    Notifier& notifier;
    DesktopNotifications& notifications;
    Scheduler& scheduler;
    const Clock& clock;
    MenuTray& tray;
    std::function<void()> openWindow;
};

// The start-up in its order: the launch (which starts the model and the
// monitor's first sample), the stored restart reminder, the notifications'
// catch-up at each disk tick, the window hand-over and the tray. False when
// this copy must end.
bool start(const Parts& parts, LaunchServices launch, const std::vector<std::string>& arguments);

}  // namespace AppShell

}  // namespace kestrova
