/*
 * Checks which mount points are read from three kinds of configuration text: fstab lines, systemd
 * units and pam_mount volumes. Each reader takes the text itself, so no real system file is
 * touched. Entries that name no absolute folder, or that need rules the reader does not apply, are
 * left out rather than guessed.
 */
#include "platform/DeclaredMounts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrova {
namespace {

using Points = std::vector<std::string>;

TEST(DeclaredMounts, FstabGivesEachMountPointWithItsEscapesUndone) {
    // Octal escapes are undone, so \040 becomes a space, and a trailing slash is dropped. The
    // targets "none", "swap" and "relative" are no absolute paths. The proc line shows that four
    // fields are enough, while the line with two is ignored.
    EXPECT_EQ(DeclaredMounts::fromFstab(
                  "# /etc/fstab\n"
                  "UUID=ab12 / ext4 errors=remount-ro 0 1\n"
                  "  UUID=cd34\t/home\text4 defaults 0 2\n"
                  "/swapfile none swap sw 0 0\n"
                  "/dev/sdb1 swap swap defaults 0 0\n"
                  "server:/export /mnt/My\\040Share/ nfs4 noauto,user,x-systemd.automount 0 0\n"
                  "LABEL=x /mnt/tab\\011and\\134back vfat noauto 0 0\n"
                  "proc /proc proc defaults\n"
                  "half-a-line /mnt/half\n"
                  "tmpfs relative tmpfs defaults 0 0\n"),
              (Points{"/", "/home", "/mnt/My Share", "/mnt/tab\tand\\back", "/proc"}));
}

TEST(DeclaredMounts, AUnitGivesWhereInItsMountSection) {
    // The Where under [Unit] must be ignored; spaces around the key and value do not matter.
    EXPECT_EQ(
        DeclaredMounts::fromUnit("[Unit]\nWhere=/not/here\n[Mount]\nWhat=/dev/sdb1\n Where = /srv/data/ \n"),
        std::optional<std::string>("/srv/data"));
    EXPECT_EQ(DeclaredMounts::fromUnit("[Automount]\n# Where=/commented\nWhere=/net/home\n"),
              std::optional<std::string>("/net/home"));
    // Specifiers and quoting are systemd's to expand: left out.
    EXPECT_EQ(DeclaredMounts::fromUnit("[Mount]\nWhere=%h/data\n"), std::nullopt);
    EXPECT_EQ(DeclaredMounts::fromUnit("[Mount]\nWhat=/dev/sdb1\n"), std::nullopt);
}

TEST(DeclaredMounts, PamMountGivesTheVolumesOfThisUser) {
    // Of the volumes here, those for another user, for a group, with nested conditions or with the
    // unknown variable USERUID are left out.
    const std::string conf = R"xml(<?xml version="1.0" encoding="utf-8" ?>
<pam_mount>
<!-- <volume user="ann" path="/srv/commented" mountpoint="~/commented" /> -->
<volume user="ann" fstype="fuse" path="sshfs#ann@host:" mountpoint="~" />
<volume user="ann" fstype="nfs" server="host" path="/data" mountpoint="~/Data &amp; more" />
<volume user="*" fstype="cifs" server="nas" path="%(USER)" mountpoint="/shares/%(USER)" />
<volume fstype="cifs" server="nas" path="music" />
<volume user="bob" fstype="nfs" server="host" path="/bob" mountpoint="/bob" />
<volume pgrp="staff" fstype="nfs" server="host" path="/staff" mountpoint="/staff" />
<volume user="ann" fstype="nfs" server="host" path="/x" mountpoint="/by/%(USERUID)" />
<volume user="ann" fstype="nfs" server="host" path="/y" mountpoint="/nested"><or><user>ann</user></or></volume>
<volumes_are_not mountpoint="/other" />
<mntoptions allow="nosuid,nodev" />
</pam_mount>
)xml";
    // The order follows the file and repeats are kept: /home/ann comes first from "~" and last
    // from the music volume, which names neither a user nor a mount point and so falls back to the
    // home.
    EXPECT_EQ(DeclaredMounts::fromPamMount(conf, "ann", "/home/ann"),
              (Points{"/home/ann", "/home/ann/Data & more", "/shares/ann", "/home/ann"}));
}

}  // namespace
}  // namespace kestrova
