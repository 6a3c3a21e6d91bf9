#pragma once

#include <functional>
#include <string>
#include <vector>

class QDBusConnection;

namespace kestrova::RebootPrompt {

// Who is asked, and how a leave dialog that is a program of its own starts.
struct Desktops {
    // XDG_CURRENT_DESKTOP: its desktops are asked first, in its order.
    std::string current;
    // Starts a program detached; false when it could not be started.
    std::function<bool(const std::string& program)> launch;
};

// Asks the desktop for its own restart (or leave) dialog over the session
// bus: GNOME's session manager, KDE's logout prompt, XFCE's logout dialog,
// Cinnamon's and MATE's session managers, and LXQt's leave dialog when its
// session runs (its session manager restarts without asking, so it is never
// told to). The running desktop's come first; the first that answers without
// an error wins. Nothing here ever restarts the machine: the user decides in
// that dialog. `answer` runs once, from the event loop of the calling thread:
// true when a desktop showed its dialog, false when none did within `limit`
// seconds.
void ask(double limit, std::function<void(bool opened)> answer);
// The same on another bus and with other desktops (tests use a private bus).
void ask(const QDBusConnection& bus, const Desktops& desktops, double limit,
         std::function<void(bool opened)> answer);

// The order in which the desktops' names are asked for `current`
// (XDG_CURRENT_DESKTOP): "gnome", "kde", "xfce", "cinnamon", "mate", "lxqt".
std::vector<std::string> order(const std::string& current);

}  // namespace kestrova::RebootPrompt
