#pragma once

#include <functional>
#include <optional>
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

// What a desktop's dialog does when no one answers it.
enum class Unattended {
    restarts,   // counts down, then restarts: GNOME's, KDE's and Cinnamon's
    waits,      // stays until a choice is made: XFCE's log-out dialog, LXQt's leave dialog
    powersOff,  // counts down, then shuts down: MATE's, so it is never asked for
};

// Whether a dialog opened; when none did, the words the user reads instead
// (empty: no desktop answered at all).
using Answer = std::function<void(bool opened, const std::string& instead)>;

// Asks the desktop for its own restart (or leave) dialog over the session
// bus: GNOME's session manager, KDE's logout prompt, XFCE's log-out dialog,
// Cinnamon's session manager, and LXQt's leave dialog when its session runs
// (its session manager restarts without asking, so it is never told to).
// MATE's only dialog powers off when its countdown ends: when its session
// runs, nothing is asked and the answer says where its own menu restarts.
// The running desktop's come first; the first that answers without an error
// wins. Nothing here ever restarts the machine, and no dialog asked for ever
// ends in a power-off. `answer` runs once, from the event loop of the calling
// thread, within `limit` seconds.
void ask(double limit, Answer answer);
// The same on another bus and with other desktops (tests use a private bus).
void ask(const QDBusConnection& bus, const Desktops& desktops, double limit, Answer answer);

// The order in which the desktops' names are asked for `current`
// (XDG_CURRENT_DESKTOP): "gnome", "kde", "xfce", "cinnamon", "mate", "lxqt".
std::vector<std::string> order(const std::string& current);

// The desktop a restart turns to: the first of order(current) whose session
// service is among `busNames`; none when none is.
std::optional<std::string> expected(const std::vector<std::string>& busNames, const std::string& current);
// The same from the names on `bus`, asked once and waited for at most
// `timeoutMs`.
std::optional<std::string> expected(const QDBusConnection& bus, const std::string& current, int timeoutMs = 250);

Unattended unattended(const std::string& desktop);

// The note under Kestrova's own restart dialog: what the desktop found will
// do once Restart is clicked (none found: where to restart instead).
std::string note(const std::optional<std::string>& desktop);
// The note for the session bus and XDG_CURRENT_DESKTOP.
std::string note();

}  // namespace kestrova::RebootPrompt
