#pragma once

#include "core/Environment.h"
#include "platform/HeldFolder.h"

#include <optional>
#include <string>

namespace kestrova {

class DefaultsStore;
class PackageDatabase;

// The application's identifier: its defaults domain and desktop entry.
inline constexpr const char* kBundleIdentifier = "app.kestrova.Kestrova";

// The support folder and the defaults store. Every `env` left out means
// Environment::current().
namespace Support {
// KESTROVA_SUPPORT, or none; testing() when it is set.
std::optional<std::string> override(const Environment& env = Environment::current());
bool testing(const Environment& env = Environment::current());
// The override, else $XDG_DATA_HOME/Kestrova; the older "Brush Wheel" beside it.
std::string dir(const Environment& env = Environment::current());
std::string legacyDir(const Environment& env = Environment::current());
// The support folder dir() names, held: every file Kestrova keeps there is
// written only through it. Reached from the home held at the first call (the
// process's start) where it lies in the home, else held as a root of its own
// (the override, a data folder outside the home). For the process's own
// environment the one hold lasts as long as the process.
const HeldFolder& folder();
HeldFolder folderOf(const Environment& env);
// $XDG_CONFIG_HOME/Kestrova (the defaults' files) and $XDG_CONFIG_HOME/
// autostart, held as folder() is, from the same hold of the home: the
// process's own where `env` names the process's folders.
// The home itself as those folders reach it: refused where another tree,
// even one a scan took for cleaning, stands in the place of the one first held.
HeldFolder homeFolder(const Environment& env = Environment::current());
HeldFolder configFolder(const Environment& env = Environment::current());
HeldFolder autostartFolder(const Environment& env = Environment::current());
// A new measurement: the folders above follow the home only where it is the
// one first held (HeldFolder::retake); another tree in its place never gets
// them.
void retakeFolders();
// The file defaults() keeps: the standard domain's, or the override's suite.
std::string defaultsFile(const Environment& env = Environment::current());
// The standard defaults, or the test suite of the override.
DefaultsStore& defaults();
// The standard domain's store (for keys that never move into a suite).
DefaultsStore& standardDefaults();
// The live package database, its index of all lists kept in the support
// folder as "packages.index", whoever asks first.
PackageDatabase& packages();
// "app.kestrova.Kestrova.testing-" + lower-case hex FNV-1a-64 of the folder.
std::string suiteName(const std::string& overrideFolder);
}  // namespace Support

}  // namespace kestrova
