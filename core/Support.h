#pragma once

#include <optional>
#include <string>

namespace kestrova {

class DefaultsStore;

// The application's identifier: its defaults domain and desktop entry.
inline constexpr const char* kBundleIdentifier = "app.kestrova.Kestrova";

// The support folder and the defaults store.
namespace Support {
std::optional<std::string> override();  // KESTROVA_SUPPORT
bool testing();                         // the override is set
std::string dir();                      // the override, else $XDG_DATA_HOME/Kestrova
std::string legacyDir();                // the older "Brush Wheel" folder beside dir()
// The standard defaults, or the test suite of the override.
DefaultsStore& defaults();
// The standard domain's store (for keys that never move into a suite).
DefaultsStore& standardDefaults();
// "app.kestrova.Kestrova.testing-" + lower-case hex FNV-1a-64 of the folder.
std::string suiteName(const std::string& overrideFolder);
}  // namespace Support

}  // namespace kestrova
