#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace kestrova {

// What the desktop itself tells about processes, as plain numbers and names:
// the desktop layer gathers it from X11 and the session bus, the monitor
// reads it with the process table.
struct DesktopSession {
    // The processes that hold the desktop together: the window manager (its
    // check window's owner), the tray host, the processes drawing the
    // desktop or a dock, and the owners of the notification and
    // status-notifier services.
    std::set<std::int32_t> shellPids;
    // A top-level window and the process that drew it, as the display vouches.
    struct Window {
        std::int32_t pid = 0;
        std::string instance;     // WM_CLASS, first part
        std::string windowClass;  // WM_CLASS, second part
        bool operator==(const Window&) const = default;
    };
    std::vector<Window> windows;
    bool operator==(const DesktopSession&) const = default;
};

}  // namespace kestrova
