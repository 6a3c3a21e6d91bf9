#pragma once

#include "app/ModelServices.h"
#include "engine/cleanup/FileOps.h"
#include "engine/cleanup/Remover.h"
#include "platform/Trash.h"

#include <string>
#include <vector>

namespace kestrova::test {

// Removal allowed inside one folder for a test.
struct AllowedRoot {
    explicit AllowedRoot(const std::string& root) : saved(Remover::allowedRoots()) {
        Remover::setAllowedRoots({root});
    }
    ~AllowedRoot() { Remover::setAllowedRoots(saved); }
    std::vector<std::string> saved;
};

// The real remover over the home's own Trash, removing inside the home only.
struct RealRemoval {
    explicit RealRemoval(const std::string& home)
        : root(home), ops(Trash::home(home + "/.local/share")), live([this] {
              Remover::Options o;
              o.ops = &ops;
              o.dryRun = DryRunSetting{false, false, {}};
              return o;
          }()) {}
    AllowedRoot root;
    RealFileOps ops;
    LiveFindingsRemover live;
};

}  // namespace kestrova::test
