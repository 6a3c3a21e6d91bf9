#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kestrova::WindowClose {

// Asks the window manager to close every managed window whose _NET_WM_PID is
// `pid` (_NET_CLOSE_WINDOW on the root window), as the user's close button
// would: the application may still ask about unsaved work. The number of
// windows asked (0 also when the window manager does not announce the
// request in _NET_SUPPORTED); none without a reachable X11 display. `display` is an X11
// display name; none means $DISPLAY.
std::optional<int> request(std::int32_t pid, const std::optional<std::string>& display = std::nullopt);

}  // namespace kestrova::WindowClose
