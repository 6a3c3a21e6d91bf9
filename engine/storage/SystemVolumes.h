#pragma once

#include "engine/storage/StorageReport.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace kestrova {

// The system's own volumes beside the data volume, as rows of the "macOS"
// category, and the in-use bytes of the virtual-memory volumes.
struct SystemVolumes {
    std::vector<StorageItem> macOS;  // largest first
    std::int64_t vm = 0;

    // The disk utility's APFS listing (an XML property list). None when the
    // text is no property list or has no "Containers" array.
    static std::optional<SystemVolumes> parseApfsList(std::string_view plist);
    // One run of the disk utility: a non-zero exit status gives none.
    static std::optional<SystemVolumes> fromDiskUtility(int status, std::string_view output);
    // Linux has no APFS containers to list: always none.
    static std::optional<SystemVolumes> current();
};

}  // namespace kestrova
