#pragma once

#include "tests/support/FakeTree.h"

#include <sys/types.h>
#include <functional>
#include <optional>
#include <set>
#include <string>

namespace kestrova::test {

// Mounts an overlay at `tree`/root whose layers lie on a tmpfs at
// `tree`/disk, so that a tmpfs mounted over "disk" hides the upper layer as
// a container hides its host's upperdir. The lower layer holds the home
// home/u of `user`: six notes in Documents, a 1 MiB clip.bin in `clipFolder`
// and whatever `fill` writes below "disk/lower/home/u" first. Called in a
// child of inOwnMounts; gives why it could not, else none.
std::optional<std::string> mountOverlayHome(FakeTree& tree, uid_t user, const std::string& clipFolder,
                                            const std::function<void()>& fill = {});

// Every path below `folder`, relative to it.
std::set<std::string> everythingBelow(const std::string& folder);

}  // namespace kestrova::test
