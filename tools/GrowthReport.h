#pragma once

#include "engine/storage/GrowthRecords.h"

#include <optional>
#include <string>
#include <vector>

namespace kestrova {
class History;
}

namespace kestrova::Tools {

// "--growth": one 14-day growth scan of the home folder, printed day by day
// with the bucket totals and the day's biggest places, then the biggest
// additions and the time taken; the report then replaces the one stored in
// the history. False, said on standard error, when the home folder is missing
// or is not a folder (nothing is printed or stored) or when the report could
// not be stored, also when another program held the history's lock for
// longer than the tool waits.
bool growthReport();

// Stores the report in the history; none when stored, else the line that
// says why not.
std::optional<std::string> storeGrowth(History& history, const GrowthReport& report);

// Every line of the printed report before the closing time line.
std::vector<std::string> growthLines(const GrowthReport& report);

}  // namespace kestrova::Tools
