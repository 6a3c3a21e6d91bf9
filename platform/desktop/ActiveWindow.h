#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kestrova::ActiveWindow {

// The process owning the active window: the X11 root's _NET_ACTIVE_WINDOW,
// then that window's _NET_WM_PID. None without a reachable X11 display
// (Wayland alone, no desktop), without an active window, or when the window
// names no process. `display` is an X11 display name; none means $DISPLAY.
std::optional<std::int32_t> pid(const std::optional<std::string>& display = std::nullopt);

}  // namespace kestrova::ActiveWindow
