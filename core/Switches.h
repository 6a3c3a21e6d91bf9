#pragma once

#include "core/Environment.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace kestrova {

class DefaultsStore;

// Pretend mode: removals and process fixes only pretend.
namespace DryRun {
// Every `env` left out means Environment::current().
// KESTROVA_DRYRUN, or none; on() when set to anything, the empty text
// included; fails() when exactly "fail".
std::optional<std::string> mode(const Environment& env = Environment::current());
bool on(const Environment& env = Environment::current());
bool fails(const Environment& env = Environment::current());
// Blocks the calling thread (background threads only); negative counts as 0.
void pause(double seconds);
// pause() through `sleep`, which is called only for a positive time.
void pauseWith(double seconds, const std::function<void(std::chrono::microseconds)>& sleep);
}  // namespace DryRun

// The optional diagnostic log named by BRUSHWHEEL_LOG.
namespace Log {
std::optional<std::string> path(const Environment& env = Environment::current());
// Appends "<unix time %.2f> <message>\n"; never replaces an existing log.
void note(const std::string& message, const Environment& env = Environment::current());
}  // namespace Log

// The support folder and the defaults store.
namespace Support {
// Every `env` left out means Environment::current().
// KESTROVA_SUPPORT, or none; testing() when it is set.
std::optional<std::string> override(const Environment& env = Environment::current());
bool testing(const Environment& env = Environment::current());
// The override, else $XDG_DATA_HOME/Kestrova; the older "Brush Wheel" beside it.
std::string dir(const Environment& env = Environment::current());
std::string legacyDir(const Environment& env = Environment::current());
// The file defaults() keeps: the standard domain's, or the override's suite.
std::string defaultsFile(const Environment& env = Environment::current());
// The standard defaults, or the test suite of the override.
DefaultsStore& defaults();
// The standard domain's store (for keys that never move into a suite).
DefaultsStore& standardDefaults();
// "app.kestrova.Kestrova.testing-" + lower-case hex FNV-1a-64 of the folder.
std::string suiteName(const std::string& overrideFolder);
}  // namespace Support

inline constexpr const char* kBundleIdentifier = "app.kestrova.Kestrova";

}  // namespace kestrova
