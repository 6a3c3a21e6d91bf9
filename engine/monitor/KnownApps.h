#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace kestrova {

// The applications some rules name, by identifier: each table holds the
// bundle identifiers the rules were written with and, beside them, the
// desktop ids of the same programs and roles on Linux.
namespace KnownApps {

// Never offered for quitting: terminals, file managers, editors, system
// monitors and the like.
const std::set<std::string>& kept();
// Terminal emulators' program file names, for entries that do not say they
// are one (Categories without TerminalEmulator).
const std::set<std::string>& terminalPrograms();
// Quitting them loses nothing: settings, stores, weather.
const std::set<std::string>& nothingToSave();
// Browsers of one engine family.
const std::set<std::string>& browsers();
// The calculator the action self-test opens, quits and relaunches.
const std::set<std::string>& calculators();

// The desktop's own components (shells, window managers and compositors,
// panels, desktops, session managers, settings daemons, X servers, portals
// and agents), by desktop id and by program file name: never an
// application to quit or relaunch.
const std::set<std::string>& desktopComponents();

// Browsers and editors whose launcher is a script that starts another
// program: that program's location in their Debian, vendor and Flatpak
// packages, with the desktop ids it runs under, best first.
const std::map<std::string, std::vector<std::string>>& programLocations();

}  // namespace KnownApps

}  // namespace kestrova
