#pragma once

#include "core/Environment.h"

#include <string>

namespace kestrova::LoginItem {

// The XDG autostart entry that starts the program at login with
// "--background". "On" means the file exists, whatever it holds.
std::string path(const Environment& env);
bool isEnabled(const Environment& env);

// The running program's executable, resolved; empty when unknown.
std::string executable();

// The Exec value for `exe`: the path quoted so the desktop runs exactly
// that file (spaces, quotes, "$", "`", "\" and "%" included), then
// " --background"; escaped for a desktop-entry string value.
std::string execLine(const std::string& exe);
std::string entry(const std::string& exe);

// On writes the entry (creating the folder), off deletes it; failures are
// only visible through isEnabled. Nothing happens for an empty `exe`.
void set(const Environment& env, bool on, const std::string& exe);

// Deletes what the older build left to start itself at login: its autostart
// entry and its launch agent under the home folder. Errors are disregarded.
void removeLegacy(const Environment& env);

}  // namespace kestrova::LoginItem
