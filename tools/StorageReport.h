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
// `swapFiles`: the bytes swap files take on the home folder's disk.
std::string storageReportText(const StorageReport& report, std::int64_t swapFiles, Date now,
                              const std::string& home);

// The size of the swap files on the home folder's file system (the kernel's
// swap table); a swap partition and zram take no room there.
std::int64_t swapFiles();

}  // namespace kestrova::Tools
