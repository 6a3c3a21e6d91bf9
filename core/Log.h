#pragma once

#include <optional>
#include <string>

// The optional diagnostic log named by BRUSHWHEEL_LOG.
namespace kestrova::Log {

std::optional<std::string> path();
// Appends "<unix time %.2f> <message>\n"; never replaces an existing log.
void note(const std::string& message);

}  // namespace kestrova::Log
