#pragma once

#include "platform/FileClone.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kestrova::TrashTwins {

// The shared runs of blocks of one file, and whether it is the moved entry's.
struct FileRuns {
    std::vector<FileClone::BlockRun> runs;
    bool moved = false;
};

// Of the blocks the moved entry's files share, the bytes two files or more
// of `files` hold, counted once.
std::int64_t heldTwice(const std::vector<FileRuns>& files);

// Of the blocks the entry `moved` of a Trash's `files` folder shares
// (reflink copies, snapshots), the bytes another file of that folder holds
// too: another entry's or one of its own. Emptying the Trash frees them
// unless something outside it holds them besides. Each file is counted once
// whatever its names; nothing below a mount is asked.
std::int64_t sharedInTrash(const std::string& files, const std::string& moved);

}  // namespace kestrova::TrashTwins
