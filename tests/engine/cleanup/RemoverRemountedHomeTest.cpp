// A network or FUSE home that reconnects is mounted anew while Kestrova
// runs: the remover's home is the one at its path again, for a clean and
// for Storage's Move to Trash alike; while it is not mounted at all, nothing
// is touched and the words say so.
#include "engine/cleanup/FileOps.h"
#include "engine/cleanup/Remover.h"
#include "engine/storage/StorageKinds.h"
#include "tests/engine/cleanup/RemoverTestSupport.h"
#include "tests/support/FakeTree.h"
#include "tests/support/OwnMounts.h"
#include "tests/support/Slurp.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <cstdio>
#include <filesystem>
#include <string>

namespace kestrova {
namespace {

using test::finding;

bool present(const std::string& path) { return std::filesystem::exists(std::filesystem::symlink_status(path)); }

int skipped(const std::string& why) {
    std::printf("%s", why.c_str());
    return 77;
}

TEST(RemoverOnARemountedHome, CleansAndMovesToTheTrashOnceTheHomeIsMountedAgain) {
    test::FakeTree tree("remover-remount");
    const std::string disk = tree.folder("disk"), home = tree.folder("home");
    auto r = test::inOwnMounts([&] {
        test::ChildChecks check;
        std::optional<test::BindfsMount> mount(std::in_place, disk, home);
        if (mount->problem()) return skipped(*mount->problem());
        test::AllowedRoot only(home);  // held from here on, as the home is from the start
        RealFileOps ops{Trash(home + "/.local/share/Trash")};
        Remover::Options options;
        options.ops = &ops;
        options.dryRun = DryRunSetting{};
        const auto plant = [&] {
            tree.file("disk/.cache/app/blob", 0, "cache");
            tree.file("disk/Downloads/debian.iso", 0, "iso");
            tree.file("disk/Videos/film.mkv", 0, "film");
        };
        const std::vector<CleanItem> clean{finding("cache", {home + "/.cache/app"}, Removal::del()),
                                           finding("iso", {home + "/Downloads/debian.iso"}, Removal::trash())};
        const std::string film = home + "/Videos/film.mkv";
        const auto cleansAndMoves = [&](const std::string& when) {
            plant();
            const RemovalResult cleaned = Remover::run(clean, nullptr, options);
            check.expect(cleaned.removed == 2 && cleaned.failures.empty(),
                         when + ", the clean failed: " + (cleaned.failures.empty() ? "" : cleaned.failures.front()));
            check.expect(!present(disk + "/.cache/app") && !present(disk + "/Downloads/debian.iso"),
                         when + ", the clean left its findings");
            check.expect(FileKinds::trashable(film, home, Remover::isSafe), when + ", Storage offers no Move to Trash");
            const TrashOutcome moved = Remover::trash(film, options);
            check.expect(moved.moved.has_value(), when + ", the film not moved: " + moved.problem.value_or(""));
            check.expect(test::slurp(disk + "/.local/share/Trash/files/film.mkv") == "film",
                         when + ", the film is not in the home's Trash");
            check.expect(!Remover::emptyTrash(options), when + ", the Trash not emptied");
        };

        if (const auto why = mount->remount()) return skipped(*why);
        cleansAndMoves("mounted anew");

        // Gone with nothing in its place yet: the folder beneath is not the home.
        plant();
        if (::umount2(home.c_str(), MNT_DETACH) != 0) return skipped("the bindfs mount cannot be detached");
        const std::string notMounted =
            home + " is not mounted now: its disk or its connection is gone. Once it is mounted again, try "
            "again.";
        const RemovalResult refused = Remover::run(clean, nullptr, options);
        check.expect(refused.removed == 0 &&
                         refused.failures == std::vector<std::string>{"cache: " + notMounted, "iso: " + notMounted},
                     "unmounted, the clean said: " + (refused.failures.empty() ? "" : refused.failures.front()));
        check.expect(Remover::trash(film, options).problem == notMounted, "unmounted, the move said otherwise");
        check.expect(present(disk + "/.cache/app/blob") && present(disk + "/Downloads/debian.iso") &&
                         present(disk + "/Videos/film.mkv"),
                     "unmounted, something of the home went");

        mount.emplace(disk, home);
        if (mount->problem()) return skipped(*mount->problem());
        cleansAndMoves("mounted again");
        return check.status();
    });
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

}  // namespace
}  // namespace kestrova
