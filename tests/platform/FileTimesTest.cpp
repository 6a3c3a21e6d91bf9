#include "platform/FileClone.h"
#include "platform/FileTimes.h"
#include "tests/support/FakeTree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <cerrno>
#include <ctime>
#include <fstream>

namespace kestrova {
namespace {

using test::FakeTree;

TEST(FileTimes, BirthTimeIsWhenTheEntryWasMadeNotItsModificationTime) {
    FakeTree t;
    std::time_t before = std::time(nullptr);
    t.file("f", 0, "x");
    t.symlink(t.path("missing"), "dangling");
    std::time_t after = std::time(nullptr);
    t.setTimes("f", 1000000000);  // an old modification time changes nothing

    for (const char* rel : {"f", "dangling"}) {
        auto born = FileTimes::birthTime(t.path(rel).c_str());
        ASSERT_TRUE(born.has_value()) << rel;
        // File times come from the kernel's coarse clock, which can trail
        // time() by a tick across a second boundary.
        EXPECT_GE(*born, before - 1) << rel;
        EXPECT_LE(*born, after) << rel;
    }
    EXPECT_EQ(FileTimes::birthTime(t.path("missing").c_str()), std::nullopt);
    EXPECT_EQ(FileTimes::birthTime(nullptr), std::nullopt);
}

TEST(FileClone, CloneSharesContentOrFailsCleanly) {
    FakeTree t;
    std::string from = t.file("from", 0, std::string(65536, 'a'));
    std::string to = t.path("to");
    std::string error;
    int code = 0;
    if (FileClone::clone(from, to, &error, &code)) {
        std::ifstream in(to);
        std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(content, std::string(65536, 'a'));
        EXPECT_TRUE(FileClone::canShareExtents(to.c_str()));
    } else {
        EXPECT_FALSE(error.empty());
        // A file system that makes no clones says so, not that something failed.
        EXPECT_TRUE(FileClone::refused(code)) << error;
        struct stat st {};
        EXPECT_NE(::lstat(to.c_str(), &st), 0) << "a failed clone leaves nothing behind";
    }
    // Never over an existing file, never from a folder; neither is a refusal.
    EXPECT_FALSE(FileClone::clone(from, from, &error, &code));
    EXPECT_EQ(code, EEXIST);
    EXPECT_FALSE(FileClone::refused(code));
    EXPECT_FALSE(FileClone::clone(t.folder("dir"), t.path("x"), &error));
}

TEST(FileClone, RefusalsAreTheFileSystemsNotFaults) {
    for (int code : {EOPNOTSUPP, EINVAL, EXDEV, ENOTTY}) EXPECT_TRUE(FileClone::refused(code)) << code;
    for (int code : {0, EEXIST, ENOENT, EACCES, ENOSPC, EIO, EBADF}) EXPECT_FALSE(FileClone::refused(code)) << code;
}

TEST(FileClone, OnlyXfsAndBtrfsShareExtents) {
    EXPECT_TRUE(FileClone::sharesExtents(0x58465342));                      // XFS
    EXPECT_TRUE(FileClone::sharesExtents(static_cast<long>(0x9123683eL)));  // btrfs
    EXPECT_FALSE(FileClone::sharesExtents(0xEF53));                         // ext4
    EXPECT_FALSE(FileClone::sharesExtents(0x01021994));                     // tmpfs
}

}  // namespace
}  // namespace kestrova
