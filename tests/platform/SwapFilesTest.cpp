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

// Only swap files on the home file system take room on it: a partition, a
// zram device and a file on another file system do not.
TEST(SwapFiles, OnlyFilesOnTheSameFileSystemCount) {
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
    EXPECT_EQ(SwapFiles::usedOnFileSystemOf(areas, home), 3 << 20);
    EXPECT_EQ(SwapFiles::usedOnFileSystemOf(areas, tree.path("missing")), 0);
    EXPECT_EQ(SwapFiles::usedOnFileSystemOf({}, home), 0);
}

TEST(SwapFiles, AMissingTableReadsAsNoSwap) {
    EXPECT_TRUE(SwapFiles::read("/nonexistent/swaps").empty());
}

}  // namespace
}  // namespace kestrova
