#pragma once

#include <sys/statvfs.h>

#include <cstdint>
#include <string>

namespace kestrova {

// Capacity of the volume that holds the home folder.
struct DiskInfo {
    std::string name;
    std::int64_t total = 0;
    std::int64_t available = 0;
    // Bytes of swap in use kept in swap files on this volume. Swap on a
    // partition or in zram takes no room here, so the disk pictures count
    // only this (the Speed tab shows the machine's swap).
    std::int64_t swapOnDisk = 0;

    std::int64_t used() const { return total > available ? total - available : 0; }
    bool operator==(const DiskInfo&) const = default;

    static DiskInfo current();
    // Total and available from one statvfs reading, as df counts them: used
    // is blocks less free blocks, and total is used plus available.
    static DiskInfo capacity(const struct statvfs& vfs);
    // statvfs of a given folder; the name is the file-system label, else the
    // mount point, else "Macintosh HD" when nothing can be read; the swap
    // files of `swapsPath` on the folder's file system.
    static DiskInfo of(const std::string& folder, const std::string& swapsPath = "/proc/swaps");
};

}  // namespace kestrova
