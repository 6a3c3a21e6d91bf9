#pragma once

#include "core/Environment.h"

#include <string>

namespace kestrova::LoginItem {

// The XDG autostart entry that starts the program at login with
// "--background". "On" means the file exists, whatever it holds. It is read
// and written only through the home held (Support::autostartFolder), never
// in another tree standing in its place.
std::string path(const Environment& env);
bool isEnabled(const Environment& env);

// The program the autostart entry starts: an installed copy's
// <prefix>/bin/kestrova, which an upgrade replaces in place; otherwise the
// running executable. Empty when unknown.
std::string executable();
// The same for the text /proc/self/exe gave: a file replaced while running
// reads "<path> (deleted)", and that suffix is never part of the program.
std::string executableFor(const std::string& linkText);

// The Exec value for `exe`: the path quoted so the desktop runs exactly
// that file (spaces, quotes, "$", "`", "\" and "%" included), then
// " --background"; escaped for a desktop-entry string value.
std::string execLine(const std::string& exe);
std::string entry(const std::string& exe);

// On writes the entry (creating the folder), off deletes it; other failures
// are only visible through isEnabled. Nothing happens for an empty `exe`.
// False where the home is away: nothing was read or written anywhere, and
// the change is the caller's to keep until the home is back.
bool set(const Environment& env, bool on, const std::string& exe);

// Deletes what the older build left to start itself at login: its autostart
// entry and its launch agent under the home folder. Errors are disregarded.
void removeLegacy(const Environment& env);

}  // namespace kestrova::LoginItem
