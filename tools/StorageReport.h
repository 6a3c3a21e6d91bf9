#pragma once

#include "core/Clock.h"
#include "engine/storage/StorageReport.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kestrova::Tools {

// "--storage": one full measurement of the home folder and the applications,
// printed as text. Stores nothing. False when the home folder is missing or
// is not a folder (said on standard error; nothing is printed).
bool storageReport();

// The report's text for a finished measurement, every line ending in "\n".
std::string storageReportText(const StorageReport& report, std::int64_t swapUsed, Date now,
                              const std::string& home);

// Swap in use from the machine counters (total less free), 0 when unknown.
std::int64_t swapUsed();

}  // namespace kestrova::Tools
