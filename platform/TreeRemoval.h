#pragma once

#include <string>

namespace kestrova::TreeRemoval {

// Removes the entry at the absolute `path` and everything below it, sharing
// the folders among idle threads. No link is ever followed, the last
// component's included: a link is removed as a link. A folder on another
// file system, or any mount point, is never entered, so the removal fails
// there (EXDEV) and keeps it. A path that is already gone counts as removed.
// False with `error` set to the first failure ("<reason>: <path>").
bool remove(const std::string& path, std::string* error);

// True when a file system is mounted at `path` or anywhere below it, or when
// that cannot be told (the path cannot be resolved). A removal by other
// means (rm, which only compares devices) must not run there.
bool holdsMount(const std::string& path);

}  // namespace kestrova::TreeRemoval
