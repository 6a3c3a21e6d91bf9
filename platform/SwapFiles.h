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
};

namespace SwapFiles {

std::vector<SwapArea> parse(const std::string& text);
std::vector<SwapArea> read(const std::string& swapsPath = "/proc/swaps");

// Bytes of swap in use that are stored on the file system holding `folder`:
// swap files only, on the same device as the folder. Partitions and zram
// take no room there; a file on another file system neither.
std::int64_t usedOnFileSystemOf(const std::vector<SwapArea>& areas, const std::string& folder);

}  // namespace SwapFiles

}  // namespace kestrova
