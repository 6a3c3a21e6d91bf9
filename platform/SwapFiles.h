#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrova {

// One row of the kernel's swap table (/proc/swaps), escapes undone.
struct SwapArea {
    std::string path;
    std::string type;     // "file" or "partition" (zram and disks are partitions)
    std::int64_t size = 0;  // bytes
    std::int64_t used = 0;  // bytes in use
    bool operator==(const SwapArea&) const = default;
};

namespace SwapFiles {

std::vector<SwapArea> parse(const std::string& text);
std::vector<SwapArea> read(const std::string& swapsPath = "/proc/swaps");

// A zram device: swap kept compressed in memory, on no disk. The kernel
// lists it as a partition named /dev/zramN.
bool isZram(const SwapArea& area);

// Bytes the swap files on the file system holding `folder` take there: a
// swap file keeps its size whatever it holds, through a restart too.
// Partitions and zram take no room there; a file on another file system
// neither. A file in another subvolume of the same btrfs file system (an
// @swap beside @home) counts: the mount table tells the file system.
std::int64_t filesOnFileSystemOf(const std::vector<SwapArea>& areas, const std::string& folder,
                                 const std::string& mountinfoPath = "/proc/self/mountinfo");

}  // namespace SwapFiles

}  // namespace kestrova
