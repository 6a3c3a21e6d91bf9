#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kestrova::WindowClose {

// The managed windows whose _NET_WM_PID is `pid`, its dialogs (transient
// for another window, or of the dialog type) counted apart.
struct Shown {
    int windows = 0;  // dialogs included
    int dialogs = 0;
    bool operator==(const Shown&) const = default;
};

// Asks the window manager to close every managed window whose _NET_WM_PID is
// `pid` (_NET_CLOSE_WINDOW on the root window), as the user's close button
// would: the application may still ask about unsaved work. Its dialogs are
// never asked: closing one answers the application's question for the user.
// The number of windows asked (0 also when the window manager does not
// announce the request in _NET_SUPPORTED); none without a reachable X11
// display. `display` is an X11 display name; none means $DISPLAY.
std::optional<int> request(std::int32_t pid, const std::optional<std::string>& display = std::nullopt);

// What `pid` shows now; none without a reachable X11 display.
std::optional<Shown> shown(std::int32_t pid, const std::optional<std::string>& display = std::nullopt);

}  // namespace kestrova::WindowClose
