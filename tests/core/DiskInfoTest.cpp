#include "core/DiskInfo.h"
#include "platform/MountTable.h"
#include "tests/support/FakeTree.h"

#include <gtest/gtest.h>

#include <sys/statvfs.h>

#include <filesystem>

namespace kestrova {
namespace {

struct statvfs reading(std::uint64_t blocks, std::uint64_t free, std::uint64_t avail) {
    struct statvfs v {};
    v.f_bsize = 1'048'576;  // the preferred I/O size, never the unit of the counts
    v.f_frsize = 4096;
    v.f_blocks = blocks;
    v.f_bfree = free;
    v.f_bavail = avail;
    return v;
}

// Blocks held back for the superuser (5 % on ext4 by default) are neither
// used nor the user's: used is what df shows as Used, total is used plus
// available.
TEST(DiskInfo, ReservedBlocksAreNeitherUsedNorTotal) {
    const struct {
        std::uint64_t blocks, free, avail;
        std::int64_t used, available;
    } cases[] = {
        // 500 GB ext4 disk, 18 GB used, 5 % reserved.
        {122'070'313, 117'675'782, 111'572'266, 4'394'531LL * 4096, 111'572'266LL * 4096},
        {1000, 300, 300, 700LL * 4096, 300LL * 4096},  // nothing reserved
        {1000, 40, 0, 960LL * 4096, 0},                // only reserved blocks left
        {1000, 1000, 950, 0, 950LL * 4096},            // empty disk
    };
    for (const auto& c : cases) {
        const DiskInfo d = DiskInfo::capacity(reading(c.blocks, c.free, c.avail));
        EXPECT_EQ(d.used(), c.used) << c.blocks << " " << c.free << " " << c.avail;
        EXPECT_EQ(d.available, c.available);
        EXPECT_EQ(d.total, c.used + c.available);
    }
}

// The volume's swap is the size of the swap files on it, read from the
// kernel's table, however little they hold: a restart gives none of it
// back. A partition elsewhere adds nothing.
TEST(DiskInfo, SwapOnDiskCountsSwapFilesOnThisVolumeAtTheirSize) {
    test::FakeTree tree{"diskinfo-swap"};
    const std::string home = tree.folder("home");
    const std::string file = tree.file("home/swapfile");
    const std::string swaps = tree.file("swaps", 0,
                                        "Filename Type Size Used Priority\n" + file +
                                            " file 2048 1024 -2\n/dev/sda2 partition 4096 4096 -3\n");
    EXPECT_EQ(DiskInfo::of(home, swaps).swapOnDisk, 2048 * 1024);
    EXPECT_EQ(DiskInfo::of(home, tree.path("no-swaps")).swapOnDisk, 0);
}

// The disk is named by its file-system label; without one it has no name
// (texts say "your disk"), never its mount point.
TEST(DiskInfo, NamedByItsLabelNeverByItsMountPoint) {
    test::FakeTree tree{"diskinfo-label"};
    const std::string home = tree.folder("home");
    const std::string noLabels = tree.folder("by-label-empty");
    const DiskInfo unnamed = DiskInfo::of(home, tree.path("no-swaps"), noLabels);
    EXPECT_EQ(unnamed.name, "");
    EXPECT_EQ(unnamed.nameInSentence(), "your disk");
    EXPECT_EQ(unnamed.nameAtStart(), "Your disk");

    // A label link that resolves to the device holding the folder names it.
    const auto mount = MountTable::read().mountOf(std::filesystem::canonical(home).string());
    ASSERT_TRUE(mount.has_value());
    if (mount->source.empty() || mount->source[0] != '/') GTEST_SKIP() << "no block device under " << home;
    tree.symlink(mount->source, "by-label/Work\\x20Disk");
    const DiskInfo named = DiskInfo::of(home, tree.path("no-swaps"), tree.path("by-label"));
    EXPECT_EQ(named.name, "Work Disk");
    EXPECT_EQ(named.nameInSentence(), "Work Disk");
}

}  // namespace
}  // namespace kestrova
