#pragma once

#include <functional>

class QDBusConnection;

namespace kestrova::RebootPrompt {

// Asks the desktop for its own restart dialog over the session bus: GNOME's
// session manager (Cinnamon and MATE answer to the same name), then KDE's
// logout prompt, then XFCE's logout dialog; the first that answers without
// an error wins. Nothing here ever restarts the machine: the user decides in
// that dialog. `answer` runs once, from the event loop of the calling thread:
// true when a desktop showed its dialog, false when none did within `limit`
// seconds.
void ask(double limit, std::function<void(bool opened)> answer);
// The same on another bus (tests use a private one).
void ask(const QDBusConnection& bus, double limit, std::function<void(bool opened)> answer);

}  // namespace kestrova::RebootPrompt
