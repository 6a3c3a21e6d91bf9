#pragma once

#include "core/Environment.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>

// Pretend mode: removals and process fixes only pretend. Read once from
// KESTROVA_DRYRUN; every `env` left out means Environment::current().
namespace kestrova::DryRun {

// KESTROVA_DRYRUN, or none; on() when set to anything, the empty text
// included; fails() when exactly "fail".
std::optional<std::string> mode(const Environment& env = Environment::current());
bool on(const Environment& env = Environment::current());
bool fails(const Environment& env = Environment::current());
// Blocks the calling thread (background threads only); negative counts as 0.
void pause(double seconds);
// pause() through `sleep`, which is called only for a positive time.
void pauseWith(double seconds, const std::function<void(std::chrono::microseconds)>& sleep);

}  // namespace kestrova::DryRun
