#include "platform/SwapFiles.h"
#include "tests/support/FakeTree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

namespace kestrova {
namespace {

TEST(SwapFiles, ParsesRowsInBytesWithEscapesUndone) {
    const auto areas = SwapFiles::parse(
        "Filename\t\t\t\tType\t\tSize\t\tUsed\t\tPriority\n"
        "/swap\\040file\t\t\t\tfile\t\t2097148\t\t1024\t\t-2\n"
        "/dev/zram0                              partition\t8388604\t\t0\t\t100\n"
        "short line\n");
    ASSERT_EQ(areas.size(), 2u);
    EXPECT_EQ(areas[0].path, "/swap file");
    EXPECT_EQ(areas[0].type, "file");
    EXPECT_EQ(areas[0].size, 2097148LL * 1024);
    EXPECT_EQ(areas[0].used, 1024LL * 1024);
    EXPECT_EQ(areas[1].type, "partition");
}

// Only swap files on the home file system take room on it, at their full
// size however little they hold: a partition, a zram device and a file on
// another file system do not.
TEST(SwapFiles, OnlyFilesOnTheSameFileSystemCountAtTheirSize) {
    test::FakeTree tree{"swapfiles"};
    const std::string home = tree.folder("home");
    const std::string swapFile = tree.file("home/.swapfile");
    struct stat proc {}, here {};
    ASSERT_EQ(::stat("/proc/version", &proc), 0);
    ASSERT_EQ(::stat(home.c_str(), &here), 0);
    ASSERT_NE(proc.st_dev, here.st_dev) << "the fixture needs a second file system";
    const std::vector<SwapArea> areas{
        {swapFile, "file", 4 << 20, 3 << 20},
        {"/dev/sda2", "partition", 8 << 20, 5 << 20},
        {"/dev/zram0", "partition", 8 << 20, 7 << 20},
        {"/proc/version", "file", 1 << 20, 1 << 20},
        {tree.path("home/gone"), "file", 1 << 20, 1 << 20},
    };
    EXPECT_EQ(SwapFiles::filesOnFileSystemOf(areas, home), 4 << 20);
    EXPECT_EQ(SwapFiles::filesOnFileSystemOf(areas, tree.path("missing")), 0);
    EXPECT_EQ(SwapFiles::filesOnFileSystemOf({}, home), 0);
}

// The usual btrfs layout mounts subvolumes of one file system apart: @home
// on the home, @swap on the swap file's folder. stat gives each subvolume a
// device number of its own; the mount table gives the file system's, the
// same for both, and the swap file takes room on the home's file system.
TEST(SwapFiles, AFileInAnotherSubvolumeOfTheHomesFileSystemCounts) {
    test::FakeTree tree{"swapsubvolumes"};
    const std::string home = std::filesystem::canonical(tree.folder("home")).string();
    // /proc/version stands for the swap file in @swap: its device number
    // differs from the home's, as a subvolume's does.
    const std::vector<SwapArea> areas{{"/proc/version", "file", 4 << 20, 1 << 20}};
    const auto mountinfo = [&](const std::string& swapDevice, const std::string& swapSource) {
        const std::string text =
            "29 1 0:33 /@ / rw,relatime shared:1 - btrfs /dev/nvme0n1p2 rw,subvol=/@\n"
            "30 29 0:33 /@home " + home + " rw,relatime shared:2 - btrfs /dev/nvme0n1p2 rw,subvol=/@home\n"
            "31 29 " + swapDevice + " /@swap /proc rw,relatime shared:3 - btrfs " + swapSource + " rw,subvol=/@swap\n";
        return tree.file("mountinfo", 0, text);
    };
    EXPECT_EQ(SwapFiles::filesOnFileSystemOf(areas, home, mountinfo("0:33", "/dev/nvme0n1p2")), 4 << 20);
    // A subvolume of another btrfs file system is another file system.
    EXPECT_EQ(SwapFiles::filesOnFileSystemOf(areas, home, mountinfo("0:41", "/dev/sda1")), 0);
    EXPECT_EQ(SwapFiles::filesOnFileSystemOf(areas, home, tree.path("no-mountinfo")), 0);
}

TEST(SwapFiles, OnlyZramDevicesAreInMemory) {
    const struct {
        SwapArea area;
        bool zram;
    } cases[] = {
        {{"/dev/zram0", "partition", 1, 0}, true},
        {{"/dev/zram12", "partition", 1, 0}, true},
        {{"/dev/sda2", "partition", 1, 0}, false},
        {{"/dev/nvme0n1p3", "partition", 1, 0}, false},
        {{"/swapfile", "file", 1, 0}, false},
        {{"/home/u/dev/zram0", "file", 1, 0}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(SwapFiles::isZram(c.area), c.zram) << c.area.path;
}

TEST(SwapFiles, AMissingTableReadsAsNoSwap) {
    EXPECT_TRUE(SwapFiles::read("/nonexistent/swaps").empty());
}

}  // namespace
}  // namespace kestrova
