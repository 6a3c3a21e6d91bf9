#include "platform/SwapFiles.h"
#include "tests/support/FakeTree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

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
