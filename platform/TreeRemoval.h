#pragma once

#include <string>

namespace kestrova {
struct PinnedEntry;
}

namespace kestrova::TreeRemoval {

// Removes the entry at the absolute `path` (its folder opened by that path)
// and everything below it, sharing the folders among idle threads. No link
// is followed from there on, the entry's own included: a link is removed as
// a link. A folder on another
// file system, or any mount point, is never entered, so the removal fails
// there (EXDEV) and keeps it. A path that is already gone counts as removed.
// False with `error` set to the first failure ("<reason>: <path>").
bool remove(const std::string& path, std::string* error);

// Where a removal met a mount point, which it always keeps.
enum class MountKept { none, itself, inside };

// What a removal that failed left: where it kept a mount point, whether
// anything of the entry went all the same, and the first failure's errno.
struct Left {
    MountKept mount = MountKept::none;
    bool someWent = false;
    int err = 0;
};

// The same for the entry inside a folder held open: whatever happens to its
// path meanwhile, only what lies in that folder is removed. A folder below
// that is not the one just listed by the time it is opened (one moved in
// under its name) is kept and fails the removal. `left`, when given, says
// whether a mount point was met on the way and whether anything went.
bool remove(const PinnedEntry& entry, std::string* error, Left* left = nullptr);

}  // namespace kestrova::TreeRemoval
