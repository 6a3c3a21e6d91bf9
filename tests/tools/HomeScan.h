#pragma once

#include "core/Clock.h"
#include "engine/cleanup/Scanner.h"
#include "tests/support/FakeTree.h"

#include <string>
#include <vector>

namespace kestrova::test {

// A findings scan of `home` alone: no process, no application, nothing installed.
inline std::vector<CleanItem> scanOf(const std::string& home, const FakeTree& tree, const Clock& clock,
                                     Date now) {
    ScanContext ctx;
    ctx.home = home;
    ctx.clock = &clock;
    ctx.now = now;
    ctx.paths.applications = tree.path("Applications");
    ctx.paths.applicationFolders = {ctx.paths.applications};
    ctx.paths.dockerApp = ctx.paths.applications + "/Docker.app";
    ctx.paths.brewCandidates = {};
    return Scanner(ctx).run({});
}

}  // namespace kestrova::test
