#pragma once

#include "core/DiskInfo.h"
#include "core/Finding.h"

#include <string>
#include <vector>

namespace kestrova::Tools {

// "--scan": one findings scan printed by tier, then the disk's free space.
// False when the home folder is missing or is not a folder (said on standard
// error; nothing is printed).
bool scanReport();

// The report's lines for the findings of one scan (in the scanner's order),
// without the closing line.
std::vector<std::string> scanReportLines(const std::vector<CleanItem>& findings);
// The closing line.
std::string scanClosingLine(const DiskInfo& disk, double seconds);

}  // namespace kestrova::Tools
