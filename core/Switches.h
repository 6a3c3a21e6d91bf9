#pragma once

#include <optional>
#include <string>

namespace kestrova {

class DefaultsStore;

// Pretend mode: removals and process fixes only pretend.
namespace DryRun {
std::optional<std::string> mode();  // KESTROVA_DRYRUN, or none
bool on();                          // set to anything, the empty text included
bool fails();                       // exactly "fail"
// Blocks the calling thread (background threads only); negative counts as 0.
void pause(double seconds);
}  // namespace DryRun

// The optional diagnostic log named by BRUSHWHEEL_LOG.
namespace Log {
std::optional<std::string> path();
// Appends "<unix time %.2f> <message>\n"; never replaces an existing log.
void note(const std::string& message);
}  // namespace Log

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

inline constexpr const char* kBundleIdentifier = "app.kestrova.Kestrova";

}  // namespace kestrova
