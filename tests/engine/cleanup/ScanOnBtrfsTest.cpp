// The findings scan on a btrfs home whose blocks a snapshot shares.
#include "ScanFixture.h"

#include "tests/support/OwnMounts.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace kestrova::test {
namespace {

std::string figures(const std::vector<CleanItem>& items) {
    std::string out;
    for (const auto& i : items)
        out += i.id + " frees " + std::to_string(i.size) + " keeps " + std::to_string(i.kept) + "; ";
    return out.empty() ? "nothing" : out;
}

// A home in a subvolume of its own with a finding in each tier, scanned
// before and after a read-only snapshot of it, kept outside the home as
// snapshot tools keep them. The snapshot holds every block of the findings:
// deleting them frees nothing now, yet they are the same findings, each
// with what it holds kept by the snapshot (a file with two names in it
// once). What arrives later frees its own blocks.
TEST(ScanOnBtrfs, ASnapshotLeavesTheFindingsWithNothingFreedNow) {
    ScanHome h;
    auto r = inOwnMounts([&] {
        if (const auto why = mountImage(h.tree, "disk", "/usr/sbin/mkfs.btrfs", {"-q", "-f"}, 400))
            return skipped(*why);
        const std::string home = h.tree.path("disk/home");
        const auto run = [](const std::string& command) { return std::system(command.c_str()) == 0; };
        if (!run("btrfs -q subvolume create '" + home + "' >/dev/null")) return skipped("no btrfs subvolume");
        h.home = h.ctx.home = home;
        // Written, not reserved: a snapshot shares written extents.
        const auto file = [&](const std::string& rel, std::int64_t bytes) {
            h.tree.file("disk/home/" + rel, 0, std::string(static_cast<std::size_t>(bytes), 'k'));
        };
        file(".cache/pip/wheels", 12 * MB);
        file("code/proj/node_modules/dep/index.js", 21 * MB);
        h.tree.hardLink("disk/home/code/proj/node_modules/dep/index.js",
                        "disk/home/code/proj/node_modules/dep/same.js");
        h.tree.file("disk/home/code/proj/package.json", 0, "{}");
        h.tree.setTimes("disk/home/code/proj/package.json", h.now - 8 * kDay);
        file("Downloads/big.iso", 101 * MB);
        file(".nvm/versions/node/v18.17.0/bin/node", 21 * MB);
        file(".nvm/versions/node/v20.11.0/bin/node", 1 * MB);
        ::sync();

        ChildChecks check;
        const auto before = h.scanner()->run({});
        std::printf("before the snapshot: %s\n", figures(before).c_str());
        check.expect(ids(before) == std::vector<std::string>{"xdg:pip", "project:" + home + "/code/proj",
                                                             "download:big.iso", "node:v18.17.0"},
                     "the findings: " + figures(before));

        h.tree.folder("disk/snapshots");
        if (!run("btrfs -q subvolume snapshot -r '" + home + "' '" + h.tree.path("disk/snapshots/home-1") +
                 "' >/dev/null"))
            return skipped("no btrfs snapshot");
        ::sync();
        const auto after = h.scanner()->run({});
        std::printf("after the snapshot: %s\n", figures(after).c_str());
        check.expect(ids(after) == ids(before), "other findings after the snapshot: " + figures(after));
        for (std::size_t i = 0; i < std::min(before.size(), after.size()); ++i) {
            const CleanItem &was = before[i], &is = after[i];
            check.expect(was.kept == 0 && was.size >= 12 * MB, was.id + " before: " + figures({was}));
            check.expect(is.size == 0, is.id + " frees " + std::to_string(is.size) + " with a snapshot");
            check.expect(is.kept == was.size, is.id + " keeps " + std::to_string(is.kept) + " of " +
                                                  std::to_string(was.size));
        }

        // What arrives after the snapshot is the home's alone.
        file(".cache/pip/later", 3 * MB);
        ::sync();
        const auto later = h.scanner()->run({});
        std::printf("with 3 MB more: %s\n", figures(later).c_str());
        const CleanItem* pip = byId(later, "xdg:pip");
        check.expect(pip && pip->size >= 3 * MB && pip->size < 4 * MB && !before.empty() &&
                         pip->kept == before[0].size,
                     "the cache with 3 MB more: " + figures(later));
        return check.status();
    });
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

}  // namespace
}  // namespace kestrova::test
