#pragma once

#include <functional>
#include <memory>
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

// Whether a dialog opened: true also when the user cancelled it; none when
// the desktop asked has not answered in time, so its dialog may be on
// screen or may still open. When none is known to be open, the words the
// user reads instead (empty: the usual ones): GNOME's, which answers only
// once a choice is made, say both that its dialog should be open and where
// to restart when none is.
using Answer = std::function<void(std::optional<bool> opened, const std::string& instead)>;

// Asks the desktop for its own restart (or leave) dialog over the session
// bus: GNOME's session manager, KDE's logout prompt, XFCE's log-out dialog,
// Cinnamon's session manager, and LXQt's leave dialog when its session runs
// (its session manager restarts without asking, so it is never told to).
// MATE's only dialog powers off when its countdown ends: when its session
// runs, nothing is asked and the answer says where its own menu restarts.
// Only a desktop whose name has an owner on the bus is asked (a name the bus
// could start counts for nothing), or KDE while Plasma's session manager
// owns org.kde.ksmserver: its logout prompt is then started by the bus if
// need be. The running desktop's is asked first: its answer, whatever it
// is, ends the walk, and only a name that lost its owner before it was
// called (or a prompt the bus has nothing to start for) passes the question
// on. One that has not answered when `limit` runs out is the last asked; one
// that leaves the bus without answering opened no dialog. Nothing here ever
// restarts the machine, and no dialog asked for ever ends in a power-off.
// `answer` runs once, from the event loop of the calling thread, within
// `limit` seconds.
void ask(double limit, Answer answer);
// The same on another bus and with other desktops (tests use a private bus).
void ask(const QDBusConnection& bus, const Desktops& desktops, double limit, Answer answer);

// The order in which the desktops' names are asked for `current`
// (XDG_CURRENT_DESKTOP): "gnome", "kde", "xfce", "cinnamon", "mate", "lxqt".
std::vector<std::string> order(const std::string& current);

// What the session bus shows of the desktops: the names on it, and what the
// owner of GNOME's session manager name is called (its executable's file
// name and its process name), for MATE's session manager takes that name too.
struct Seen {
    std::vector<std::string> names;
    std::vector<std::string> sessionManager;
};

// Looks at `bus` without waiting for it: `seen` runs once, from the event
// loop of the calling thread, within `limit` seconds (with nothing seen
// when the bus did not answer in time).
void look(const QDBusConnection& bus, double limit, std::function<void(Seen)> seen);

// The desktop a restart turns to: the first of order(current) whose session
// runs; none when none does. MATE's runs where its session manager owns
// GNOME's name, or where `current` names MATE and that name is owned.
std::optional<std::string> expected(const Seen& seen, const std::string& current);
std::optional<std::string> expected(const std::vector<std::string>& busNames, const std::string& current);

Unattended unattended(const std::string& desktop);

// The note under Kestrova's own restart dialog: what the desktop found will
// do once Restart is clicked (none found: where to restart instead).
std::string note(const std::optional<std::string>& desktop);

// Follows the desktop a restart turns to on `bus`, never waiting for the
// bus: `changed` gets its note (see note()) once the bus answered, and again
// each time one of the desktops' session services comes, goes or changes
// hands. Answers come from the event loop of the creating thread; none come
// once the watch is gone.
class Watch {
public:
    // On the session bus, for XDG_CURRENT_DESKTOP.
    explicit Watch(std::function<void(const std::string& note)> changed);
    Watch(const QDBusConnection& bus, std::string current, std::function<void(const std::string& note)> changed);
    ~Watch();
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

private:
    struct State;
    static void refresh(const std::shared_ptr<State>& state);
    std::shared_ptr<State> state_;
};

}  // namespace kestrova::RebootPrompt
