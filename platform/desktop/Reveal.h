#pragma once

#include "platform/DesktopEntries.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QDBusConnection;

namespace kestrova::Desktop {

// What a reveal does, worked out before anything is asked of the desktop.
struct RevealPlan {
    QStringList uris;                   // file:// URIs of the paths that exist, in order
    std::optional<std::string> folder;  // the folder to open when nothing can be selected
};

// The paths that exist (a final symbolic link counts, and is not followed)
// as file:// URIs made from their bytes, so a name that is not UTF-8 still
// names its file; the folder that held the first existing path, or, with
// none left, the nearest existing folder above the first path. An empty
// list plans nothing.
RevealPlan planReveal(const std::vector<std::string>& paths);

// How a plan is carried out; tests record the calls.
struct RevealActions {
    // Asks the file manager to select `uris`; `done(false)` when it could not.
    std::function<void(const QStringList& uris, std::function<void(bool shown)> done)> showItems;
    // Opens a folder with the desktop's folder handler.
    std::function<void(const std::string& folder)> openFolder;
};

// Selects the existing paths in the file manager, else opens the folder of
// the plan. Never opens an item itself: a script or a desktop entry handed
// to the desktop's opener would run.
void reveal(const std::vector<std::string>& paths, const RevealActions& actions);

// In the file manager the texts name (FileManagerName::currentEntry()),
// asked on the session bus.
void reveal(const std::vector<std::string>& paths);

// Opens `folder`, or the nearest one above it that exists, in the file
// manager the texts name ("Open ~/Videos in Thunar"), from its bytes.
void openFolder(const std::string& folder);

// Starts a program detached with its arguments; false when it could not start.
using Launch = std::function<bool(const std::vector<std::string>& argv)>;

// The folders the session bus reads service files from, first one first, as
// dbus-daemon's standard session folders are: the runtime folder's, the
// user's data folder's, each data folder's (default /usr/local/share and
// /usr/share) and always /usr/share's. Relative folders are left out.
std::vector<std::string> busServiceFolders(const std::optional<std::string>& runtimeDir,
                                           const std::string& dataHome, const std::string& dataDirs);

// The real actions for the file manager `manager`, so the program that
// opens is the one the texts name. The items are selected through
// org.freedesktop.FileManager1.ShowItems on `bus` while that service's owner
// runs `manager`'s program, or, with no owner, when the bus would surely
// start that program for it: the first of busServiceFolders() with a service
// file claiming the name holds no other, and none before it is unreadable.
// Else `manager` selects the first item from its own command line where it
// has a way to (Nautilus, Dolphin, and Thunar and Nemo for a file; Caja's
// only asks that service again); else the folder opens in `manager`, started
// by its Exec with the folder after it. Without a manager, whoever owns or is
// started for the service selects them, and the desktop's folder handler
// (QDesktopServices) opens the folder.
RevealActions desktopActions(const QDBusConnection& bus, const std::optional<DesktopEntry>& manager,
                             Launch launch = {});

}  // namespace kestrova::Desktop
