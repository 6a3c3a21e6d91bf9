#pragma once

#include "core/Environment.h"

#include <optional>
#include <string>

// The optional diagnostic log named by BRUSHWHEEL_LOG.
namespace kestrova::Log {

// Every `env` left out means Environment::current().
std::optional<std::string> path(const Environment& env = Environment::current());
// Appends "<unix time %.2f> <message>\n"; never replaces an existing log.
void note(const std::string& message, const Environment& env = Environment::current());

}  // namespace kestrova::Log
