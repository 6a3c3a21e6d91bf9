#include "engine/storage/StorageScan.h"
#include "ui/storage/StorageRules.h"

#include "tests/support/FakeTree.h"
#include "tests/support/OwnMounts.h"
#include "tests/ui/storage/MeasureOnDisk.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <random>
#include <string>

namespace kestrova {
namespace {

using test::ChildChecks;
using test::FakeTree;

constexpr std::int64_t MiB = 1024 * 1024;

StorageReport measure(const FakeTree& tree, const std::string& home, std::vector<InstalledApp> installed = {}) {
    return test::measureOnDisk(tree, home, std::move(installed));
}

// Bytes that do not compress, so a file takes on the disk what it holds.
std::string noise(std::int64_t bytes) {
    std::mt19937_64 random(7);
    std::string out(static_cast<std::size_t>(bytes), '\0');
    for (std::size_t i = 0; i + 8 <= out.size(); i += 8) {
        const std::uint64_t v = random();
        std::memcpy(out.data() + i, &v, 8);
    }
    return out;
}

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

struct Disk {
    const char* name;
    const char* mkfs;
    std::vector<std::string> options;
    int megabytes;
    bool snapshots;
};

void PrintTo(const Disk& d, std::ostream* out) { *out << d.name; }

class StorageOnSharedBlocks : public ::testing::TestWithParam<Disk> {};

// Two reflink copies of a 30 MB file in a home on a file system that shares
// extents, made with cp as coreutils makes them: the blocks count once, so
// the home disk's figures fit the space `df` says is used. On btrfs, a
// read-only snapshot of the home's subvolume mounted inside the home shows
// the same blocks again: they still count once. An application on another
// disk of the same kind, laid out as the home is, lies at the same block
// addresses there: its blocks count for it, apart from the home's disk.
TEST_P(StorageOnSharedBlocks, ABlockSeveralFilesShareCountsOnce) {
    const Disk& d = GetParam();
    FakeTree tree(std::string("shared-blocks-") + d.name);
    auto r = test::inOwnMounts([&] {
        if (const auto why = test::mountImage(tree, "disk", d.mkfs, d.options, d.megabytes)) {
            std::printf("%s", why->c_str());
            return 77;
        }
        const std::string home = tree.path("disk/ada");
        if (d.snapshots && !run("btrfs -q subvolume create '" + home + "' >/dev/null")) {
            std::printf("no btrfs subvolume could be made");
            return 77;
        }
        for (const char* folder :
             {".cache", ".config", ".local/share/Trash/files", ".local/share/Trash/info"})
            tree.folder(std::string("disk/ada/") + folder);
        tree.file("disk/ada/Documents/doc.bin", 0, noise(30 * MiB));
        tree.folder("disk/ada/Videos");
        tree.folder("disk/ada/Music");
        if (!run("cp --reflink=always '" + home + "/Documents/doc.bin' '" + home + "/Videos/doc-copy.bin'") ||
            !run("cp --reflink=always '" + home + "/Documents/doc.bin' '" + home + "/Music/doc-copy.bin'")) {
            std::printf("no reflink copy on %s", d.name);
            return 77;
        }
        ::sync();

        ChildChecks check;
        const auto fits = [&](const std::string& what) {
            const StorageReport report = measure(tree, home);
            const DiskInfo disk = DiskInfo::of(home);
            const std::int64_t measured = report.measuredOnHomeDisk();
            std::printf("%s: %lld bytes measured on %lld used\n", what.c_str(),
                        static_cast<long long>(measured), static_cast<long long>(disk.used()));
            check.expect(measured >= 30 * MiB && measured <= disk.used(),
                         what + ": the home disk holds " + std::to_string(measured) + " bytes on " +
                             std::to_string(disk.used()) + " used");
            check.expect(measured < 31 * MiB,
                         what + ": the file counts more than once: " + std::to_string(measured));
            check.expect(
                StorageRules::system(report, disk) == disk.used() - measured,
                what + ": System and the rest " + std::to_string(StorageRules::system(report, disk)));
        };
        fits("two reflink copies");
        {
            if (const auto why = test::mountImage(tree, "system", d.mkfs, d.options, d.megabytes)) {
                std::printf("%s", why->c_str());
                return 77;
            }
            const std::string editor = tree.path("system/opt/editor");
            tree.file("system/opt/editor/editor.bin", 0, noise(30 * MiB));
            if (!run("cp --reflink=always '" + editor + "/editor.bin' '" + editor + "/editor-copy.bin'")) {
                std::printf("no reflink copy on %s", d.name);
                return 77;
            }
            ::sync();
            const StorageReport report =
                measure(tree, home, {InstalledApp{"editor.desktop", "Editor", editor, {}, {}, false}});
            std::int64_t apart = 0;
            for (const auto& a : StorageRules::apart(report)) apart += a.bytes;
            std::printf("an application on another disk: %lld bytes apart\n", static_cast<long long>(apart));
            check.expect(apart >= 30 * MiB && apart < 31 * MiB,
                         "the application on another disk counts " + std::to_string(apart) + " bytes");
            check.expect(
                report.measuredOnHomeDisk() < 31 * MiB,
                "with the application, the home disk holds " + std::to_string(report.measuredOnHomeDisk()));
        }
        if (d.snapshots) {
            tree.folder("disk/snapshots");
            tree.folder("disk/ada/snap");
            if (!run("btrfs -q subvolume snapshot -r '" + home + "' '" + tree.path("disk/snapshots/ada-1") +
                     "' >/dev/null") ||
                !run("mount -o subvol=/snapshots/ada-1 \"$(findmnt -no SOURCE '" + tree.path("disk") +
                     "')\" '" + home + "/snap'")) {
                std::printf("no snapshot mounted in the home");
                return 77;
            }
            ::sync();
            fits("a snapshot of the home mounted in it");
        }
        return check.status();
    });
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

INSTANTIATE_TEST_SUITE_P(
    Disks, StorageOnSharedBlocks,
    ::testing::Values(Disk{"btrfs", "/usr/sbin/mkfs.btrfs", {"-q", "-f"}, 200, true},
                      Disk{"xfs", "/usr/sbin/mkfs.xfs", {"-q", "-f", "-m", "reflink=1"}, 320, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrova
