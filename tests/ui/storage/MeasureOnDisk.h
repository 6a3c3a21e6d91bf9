#pragma once

#include "engine/storage/StorageScan.h"
#include "tests/support/FakeTree.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kestrova::test {

// A whole Storage measurement of `home` as it lies on its disk, with
// `installed` the applications installed and no system folders of its own;
// its biggest files those of at least `floor` bytes.
inline StorageReport measureOnDisk(const FakeTree& tree, const std::string& home,
                                   std::vector<InstalledApp> installed = {},
                                   std::int64_t floor = StorageScan::bigFileFloor) {
    StorageScan::Options o;
    o.floor = floor;
    o.plan.home = home;
    o.plan.paths.applicationFolders = {tree.path("none/Applications")};
    o.plan.paths.applications = tree.path("none/Applications");
    for (std::string* none : {&o.plan.paths.homebrewPrefix, &o.plan.paths.homebrewRepository,
                              &o.plan.paths.localCellar, &o.plan.paths.commandLineTools})
        *none = tree.path("none");
    o.plan.paths.assetFolders = {};
    o.plan.trashFolder = home + "/.local/share/Trash";
    o.plan.installed = std::move(installed);
    o.volumes = [] { return std::optional<SystemVolumes>(); };
    o.threads = 2;
    ScanToken token;
    StorageScan scan(token, std::move(o));
    return scan.run([](const StorageReport&) {});
}

}  // namespace kestrova::test
