#include "platform/MountTable.h"
#include "platform/Volume.h"
#include "tests/support/FakeTree.h"

#include <gtest/gtest.h>
#include <sys/sysmacros.h>

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrova {
namespace {

const char* const mountinfo =
    "22 1 254:1 / / rw,relatime shared:1 - ext4 /dev/vda1 rw\n"
    "30 22 0:25 / /home rw shared:2 - btrfs /dev/vdb rw,subvol=/home\n"
    "31 22 0:26 / /home/ada/My\\040Disk rw - vfat /dev/sdc1 rw\n"
    "32 30 0:27 / /home rw - tmpfs tmpfs rw\n"
    "garbage line\n"
    "40 22 0:40 / /mnt/a rw master:3 propagate_from:2 - xfs /dev/loop0 rw\n";

TEST(MountTable, ParsesFieldsAndUndoesEscapes) {
    auto t = MountTable::parse(mountinfo);
    ASSERT_EQ(t.entries().size(), 5u);
    EXPECT_EQ(t.entries()[2].mountPoint, "/home/ada/My Disk");
    EXPECT_EQ(t.entries()[0].major, 254u);
    EXPECT_EQ(t.entries()[0].minor, 1u);
    EXPECT_EQ(t.entries()[4].fsType, "xfs");
    EXPECT_EQ(t.entries()[4].source, "/dev/loop0");
    EXPECT_EQ(t.entries()[0].root, "/");
    EXPECT_EQ(MountTable::parse("23 22 0:31 /@home/ada\\040x /home rw - btrfs /dev/vdb rw\n").entries()[0].root,
              "/@home/ada x");
}

// A folder's place is its mount's file system and the folder within it: the
// mount's own root there, then the path below the mount point. A table that
// does not name its mount tells nothing.
TEST(MountTable, TellsWhereAFolderLiesWithinItsFileSystem) {
    test::FakeTree t;
    t.folder("a/b");
    const std::string root = std::filesystem::canonical(t.root()), inner = root + "/a/b";
    const int fd = ::open(inner.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const auto id = mountIdOf(fd);
    if (!id) GTEST_SKIP() << "this kernel names no mounts";
    const std::string at = std::to_string(*id) + " 22 0:51 ";
    struct Case {
        std::string table;
        std::optional<MountPlace> place;
    } cases[] = {
        {at + "/ / rw - ext4 /dev/vda1 rw\n", MountPlace{"/dev/vda1", "ext4", inner, ""}},
        {at + "/ " + root + " rw - fuse /srv/disk rw\n", MountPlace{"/srv/disk", "fuse", "/a/b", ""}},
        {at + "/vol " + root + " rw - nfs4 server:/export rw\n", MountPlace{"server:/export", "nfs4", "/vol/a/b", ""}},
        {at + "/vol " + inner + " rw - btrfs /dev/vdb rw\n", MountPlace{"/dev/vdb", "btrfs", "/vol", ""}},
        // Every overlay's source reads "overlay": its layers tell one from another.
        {at + "/ " + root + " rw - overlay overlay rw,lowerdir=/img,upperdir=/up/a,workdir=/up/w\n",
         MountPlace{"overlay", "overlay", "/a/b", "lowerdir=/img\nupperdir=/up/a\n"}},
        {std::to_string(*id + 1) + " 22 0:51 / / rw - ext4 /dev/vda1 rw\n", std::nullopt},
    };
    for (const auto& c : cases) {
        t.file("table", 0, c.table);
        EXPECT_EQ(placeOf(fd, t.path("table")), c.place) << c.table;
    }
    EXPECT_EQ(placeOf(fd, t.path("unreadable")), std::nullopt);
    ::close(fd);
}

// An overlay's upperdir is found by its whole name, its escapes undone (a
// comma in a path is written \054).
TEST(MountTable, GivesTheFileSystemsOwnOptions) {
    const auto t = MountTable::parse(
        "22 1 254:1 / / rw - ext4 /dev/vda1 rw\n"
        "97 22 0:51 / /home/ada rw - overlay overlay "
        "rw,lowerdir=/ro,upperdir=/persist/up\\040per\\054x,workdir=/persist/work,uuid=on\n");
    ASSERT_EQ(t.entries().size(), 2u);
    const MountEntry& overlay = t.entries()[1];
    EXPECT_EQ(overlay.id, 97u);
    EXPECT_EQ(overlay.option("upperdir"), "/persist/up per,x");
    EXPECT_EQ(overlay.option("lowerdir"), "/ro");
    EXPECT_EQ(overlay.option("uuid"), "on");
    EXPECT_EQ(overlay.option("upper"), std::nullopt);
    EXPECT_EQ(overlay.option("rw"), std::nullopt);
    EXPECT_EQ(t.entries()[0].option("upperdir"), std::nullopt);
}

// A folder held open stays on its mount while the table names that mount;
// once the mount is gone from it (detached, the folder mounted anew) it is
// not. A table that cannot be read says nothing against it.
TEST(MountTable, TellsAMountGoneFromTheTable) {
    test::FakeTree t;
    const int fd = ::open(t.root().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct statx sx {};
    ASSERT_EQ(::statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &sx), 0);
    if (!(sx.stx_mask & STATX_MNT_ID)) GTEST_SKIP() << "this kernel names no mounts";
    const std::string id = std::to_string(sx.stx_mnt_id);
    const std::string other = std::to_string(sx.stx_mnt_id + 1);
    t.file("there", 0, "22 1 254:1 / / rw - ext4 /dev/vda1 rw\n" + id + " 22 0:51 / /home rw - ext4 /dev/vdb rw\n");
    t.file("gone", 0, "22 1 254:1 / / rw - ext4 /dev/vda1 rw\n" + other + " 22 0:52 / /home rw - ext4 /dev/vdb rw\n");
    EXPECT_TRUE(stillMounted(fd, t.path("there")));
    EXPECT_FALSE(stillMounted(fd, t.path("gone")));
    EXPECT_TRUE(stillMounted(fd, t.path("unreadable")));
    ::close(fd);
}

TEST(MountTable, FindsTheInnermostMount) {
    auto t = MountTable::parse(mountinfo);
    struct Case {
        const char* path;
        const char* mountPoint;
        const char* source;
    } cases[] = {
        {"/etc/passwd", "/", "/dev/vda1"},
        {"/homework", "/", "/dev/vda1"},  // not below /home
        {"/home/ada", "/home", "tmpfs"},  // the later mount hides the earlier
        {"/home/ada/My Disk/x", "/home/ada/My Disk", "/dev/sdc1"},
        {"/mnt/a", "/mnt/a", "/dev/loop0"},
    };
    for (const auto& c : cases) {
        auto m = t.mountOf(c.path);
        ASSERT_TRUE(m.has_value()) << c.path;
        EXPECT_EQ(m->mountPoint, c.mountPoint) << c.path;
        EXPECT_EQ(m->source, c.source) << c.path;
    }
    // With the device numbers known, the matching mount wins.
    EXPECT_EQ(t.mountOf("/home/x", std::make_pair(0u, 25u))->source, "/dev/vdb");
    EXPECT_FALSE(MountTable::parse("").mountOf("/x").has_value());
}

TEST(MountTable, LabelComesFromTheLinkThatResolvesToTheDevice) {
    test::FakeTree t;
    t.file("dev/vda1");
    t.file("dev/vdb");
    t.symlink("../../vda1", "dev/disk/by-label/Work\\x20Disk");
    t.symlink("../../vdb", "dev/disk/by-label/Other");
    const std::string labels = t.path("dev/disk/by-label");
    EXPECT_EQ(volumeLabel(t.path("dev/vda1"), labels), "Work Disk");
    EXPECT_EQ(volumeLabel(t.path("dev/vdb"), labels), "Other");
    EXPECT_EQ(volumeLabel(t.path("dev/none"), labels), std::nullopt);
    EXPECT_EQ(volumeLabel("tmpfs", labels), std::nullopt);
}

// Disks are told apart by what holds their space: the subvolumes of one
// btrfs share it, separate partitions and each tmpfs do not. A disk is
// named by its label, else by the shortest place it is mounted.
TEST(VolumeDisk, ToldApartByWhatHoldsTheirSpaceAndNamed) {
    test::FakeTree t;
    // Real device files stand for the disks, so their label links resolve.
    t.symlink("/dev/zero", "by-label/Data");
    const auto mounts = MountTable::parse(
        "22 1 0:31 /@ / rw - btrfs /dev/null rw,subvol=/@\n"
        "23 22 0:31 /@home /home rw - btrfs /dev/null rw,subvol=/@home\n"
        "24 22 8:17 / /srv/data rw - ext4 /dev/zero rw\n"
        "25 22 8:17 /media /media/data rw - ext4 /dev/zero rw\n"
        "26 22 0:52 / /scratch rw - tmpfs tmpfs rw\n"
        "27 22 0:53 / /scratch/inner rw - tmpfs tmpfs rw\n");
    struct Case {
        const char* path;
        dev_t device;
        const char* id;
        const char* name;
    } cases[] = {
        // A subvolume's files carry a device number of their own.
        {"/usr/bin/nothing-here", makedev(0, 31), "/dev/null", "the disk at /"},
        {"/home/ada", makedev(0, 34), "/dev/null", "the disk at /"},
        {"/media/data/x", makedev(8, 17), "/dev/zero", "Data"},
        {"/scratch/x", makedev(0, 52), "0:52", "the disk at /scratch"},
        {"/scratch/inner/x", makedev(0, 53), "0:53", "the disk at /scratch/inner"},
    };
    for (const auto& c : cases) {
        const auto disk = Volume::diskOf(c.path, c.device, mounts, t.path("by-label"));
        ASSERT_TRUE(disk) << c.path;
        EXPECT_EQ(disk->id, c.id) << c.path;
        EXPECT_EQ(disk->name(), c.name) << c.path;
    }
    EXPECT_FALSE(Volume::diskOf("/x", makedev(0, 1), MountTable::parse(""), t.path("by-label")));
}

}  // namespace
}  // namespace kestrova
