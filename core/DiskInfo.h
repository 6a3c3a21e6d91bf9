#pragma once

#include <cstdint>
#include <string>

namespace kestrova {

// Capacity of the volume that holds the home folder.
struct DiskInfo {
    std::string name;
    std::int64_t total = 0;
    std::int64_t available = 0;

    std::int64_t used() const { return total > available ? total - available : 0; }
    bool operator==(const DiskInfo&) const = default;

    static DiskInfo current();
    // statvfs of a given folder; the name is the file-system label, else the
    // mount point, else "Macintosh HD" when nothing can be read.
    static DiskInfo of(const std::string& folder);
};

}  // namespace kestrova
