#pragma once

#include "core/Clock.h"
#include "core/DesktopSession.h"

#include <optional>
#include <string>

namespace kestrova::SessionFacts {

// The desktop's own processes and the top-level windows with the processes
// that drew them: the window manager's check window (_NET_SUPPORTING_WM_CHECK)
// and the tray selection's owner (_NET_SYSTEM_TRAY_S<n>) by their
// _NET_WM_PID, the processes showing a desktop or dock window
// (_NET_WM_WINDOW_TYPE_DESKTOP, _NET_WM_WINDOW_TYPE_DOCK), the session bus
// owners of the notification and status-notifier services, and
// _NET_CLIENT_LIST's windows by WM_CLASS and _NET_WM_PID. A window's pid
// counts only when the X server vouches for it (Xcb::clientPids), the
// window states no other machine (Xcb::onThisMachine), its process is
// still connected by connections of its own (Xcb::connectedPids) and
// started before the window was first met: a remote client's window, one
// stating another process, and one kept after its client left name
// nothing, whoever runs under that pid now. Where that proof cannot be
// made at all (socket diagnostics refused, another network namespace), no
// window names an application, and only the desktop's own windows keep
// their processes in shellPids. Meant to be asked every sample: X11 is asked again only when the
// root window says its window list or window manager changed, a process a
// window named ended or a minute went by; the session bus once a minute,
// and only inside the application. Empty without
// a reachable display (a server silent for a second counts as none). `display` is an X11 display name; none means $DISPLAY.
DesktopSession current(const Clock& clock, const std::optional<std::string>& display = std::nullopt);

}  // namespace kestrova::SessionFacts
