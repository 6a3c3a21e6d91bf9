#pragma once

#include <optional>
#include <string>

// Pretend mode: removals and process fixes only pretend. Read once from
// KESTROVA_DRYRUN.
namespace kestrova::DryRun {

std::optional<std::string> mode();  // KESTROVA_DRYRUN, or none
bool on();                          // set to anything, the empty text included
bool fails();                       // exactly "fail"
// Blocks the calling thread (background threads only); negative counts as 0.
void pause(double seconds);

}  // namespace kestrova::DryRun
