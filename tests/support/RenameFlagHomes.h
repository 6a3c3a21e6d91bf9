#pragma once

// Header only: it calls the platform layer's seam, so only test binaries that
// link that layer include it.
#include "platform/NoReplaceRename.h"
#include "tests/support/ChildRun.h"
#include "tests/support/FakeTree.h"
#include "tests/support/OwnMounts.h"

#include <functional>
#include <ostream>
#include <string>

namespace kestrova::test {

// A home whose file system refuses rename flags: one that says so through
// the seam, or a real bindfs mount.
enum class RenameFlagHome { refusesFlags, bindfs };

inline void PrintTo(RenameFlagHome home, std::ostream* out) {
    *out << (home == RenameFlagHome::bindfs ? "bindfs" : "refusesFlags");
}

// For INSTANTIATE_TEST_SUITE_P's names.
inline std::string homeName(const ::testing::TestParamInfo<RenameFlagHome>& info) {
    return info.param == RenameFlagHome::bindfs ? "bindfs" : "refusesFlags";
}

// Runs `body` in a child on a home of that kind at tree/home (on bindfs its
// files are kept in tree/disk). Gives the child's outcome.
inline ChildResult onHome(RenameFlagHome home, FakeTree& tree, const std::function<int()>& body) {
    tree.folder("home");
    if (home == RenameFlagHome::bindfs) return onBindfs(tree.folder("disk"), tree.path("home"), body);
    return runInChild({}, [&] {
        refuseRenameFlagsForTests(true);
        return body();
    });
}

}  // namespace kestrova::test
