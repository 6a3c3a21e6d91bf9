#include "platform/HomeMounts.h"
#include "platform/MountTable.h"
#include "platform/Volume.h"
#include "tests/support/FakeTree.h"
#include "tests/support/OwnMounts.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kestrova {
namespace {

using test::ChildChecks;
using test::FakeTree;

std::optional<std::string> mounted(const char* source, const std::string& at, const char* type, unsigned long flags,
                                   const char* options) {
    if (::mount(source, at.c_str(), type, flags, options) != 0)
        return std::string("cannot mount ") + (type ? type : source) + " at " + at + ": " + std::strerror(errno);
    return std::nullopt;
}

bool same(const std::string& a, const std::string& b) {
    struct stat x {}, y {};
    if (::stat(a.c_str(), &x) != 0 || ::stat(b.c_str(), &y) != 0) return false;
    return Volume::sameSpace(a, x.st_dev, b, y.st_dev, MountTable::read());
}

// One space is told by what the file system is, not by the mount or the
// device number it is reached through: a FUSE home over a folder of a disk,
// a bind mount and an overlay over it are that disk; another image, and
// another tmpfs with the very same figures, are not, nor is such a tmpfs
// beside an overlay whose upper layer's path holds a comma.
TEST(VolumeSpace, ToldByWhatTheFileSystemIs) {
    FakeTree tree("volume-space");
    auto r = test::inOwnMounts([&] {
        if (const auto why = test::mountImage(tree, "disk", "/usr/sbin/mkfs.ext4", {"-q", "-F"}, 32)) {
            std::printf("%s", why->c_str());
            return 77;
        }
        if (const auto why = test::mountImage(tree, "other", "/usr/sbin/mkfs.ext4", {"-q", "-F"}, 32)) {
            std::printf("%s", why->c_str());
            return 77;
        }
        const std::string disk = tree.path("disk");
        for (const char* folder :
             {"disk/home", "disk/upper", "disk/work", "disk/lower", "fuse", "bound", "overlay", "tmp1",
              "tmp2", "disk/out/upper", "disk/out/work", "hidden", "commas", "tmp3", "tmp4"})
            tree.folder(folder);
        test::BindfsMount fuse(disk + "/home", tree.path("fuse"));
        if (fuse.problem()) {
            std::printf("%s", fuse.problem()->c_str());
            return 77;
        }
        const std::string overlay = "lowerdir=" + disk + "/lower,upperdir=" + disk + "/upper,workdir=" + disk + "/work";
        for (const auto& why :
             {mounted((disk + "/home").c_str(), tree.path("bound"), nullptr, MS_BIND, nullptr),
              mounted("overlay", tree.path("overlay"), "overlay", 0, overlay.c_str()),
              mounted("tmpfs", tree.path("tmp1"), "tmpfs", 0, "size=8m"),
              mounted("tmpfs", tree.path("tmp2"), "tmpfs", 0, "size=8m"),
              mounted("overlay", tree.path("hidden"), "overlay", 0,
                      ("lowerdir=" + disk + "/lower,upperdir=" + disk + "/out/upper,workdir=" + disk +
                       "/out/work")
                          .c_str()),
              // Its upper layer out of sight, as a container sees the host's path.
              mounted("tmpfs", disk + "/out", "tmpfs", 0, "size=8m"),
              mounted("tmpfs", tree.path("tmp3"), "tmpfs", 0, "size=8m"),
              mounted("tmpfs", tree.path("tmp4"), "tmpfs", 0, "size=8m")})
            if (why) {
                std::printf("%s", why->c_str());
                return 77;
            }
        tree.folder("tmp3/up,per");
        tree.folder("tmp3/work");
        const std::string commas = "lowerdir=" + disk + "/lower,upperdir=" + tree.path("tmp3/up\\,per") +
                                   ",workdir=" + tree.path("tmp3/work");
        if (const auto why = mounted("overlay", tree.path("commas"), "overlay", 0, commas.c_str())) {
            std::printf("%s", why->c_str());
            return 77;
        }
        // The other tmpfs holds as many files, so only what they are tells them apart.
        for (int i = 0;
             Volume::reading(tree.path("tmp4"))->f_ffree > Volume::reading(tree.path("tmp3"))->f_ffree; ++i)
            tree.file("tmp4/f" + std::to_string(i), 0, "");
        ChildChecks check;
        const struct {
            const char* name;
            std::string a, b;
            bool same;
        } rows[] = {
            {"a FUSE mount of a folder of the disk", tree.path("fuse"), disk, true},
            {"a bind mount", tree.path("bound"), disk, true},
            {"an overlay with its upper layer there", tree.path("overlay"), disk, true},
            {"an overlay with its upper layer out of sight", tree.path("hidden"), disk, true},
            {"another disk", tree.path("other"), disk, false},
            {"a FUSE mount and another disk", tree.path("fuse"), tree.path("other"), false},
            {"two tmpfs with the same figures", tree.path("tmp1"), tree.path("tmp2"), false},
            {"an overlay whose upper layer's path holds a comma, and a tmpfs with the figures of its upper's",
             tree.path("commas"), tree.path("tmp4"), false},
            {"an overlay whose upper layer's path holds a comma, and the tmpfs it lies on",
             tree.path("commas"), tree.path("tmp3"), true},
        };
        for (const auto& row : rows)
            check.expect(same(row.a, row.b) == row.same && same(row.b, row.a) == row.same,
                         std::string(row.name) + (row.same ? ": told apart" : ": taken as one"));
        return check.status();
    });
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

// A folder the home shows at more than one place: its own place, where the
// home's file system puts it, and every mount point inside the home showing
// it; a folder from outside the home shown once is no such folder.
TEST(VolumeSpace, FoldersTheHomeShowsAgain) {
    FakeTree tree("volume-again");
    auto r = test::inOwnMounts([&] {
        if (const auto why = test::mountImage(tree, "disk", "/usr/sbin/mkfs.ext4", {"-q", "-F"}, 32)) {
            std::printf("%s", why->c_str());
            return 77;
        }
        const std::string home = tree.path("disk/ada");
        for (const char* folder : {"disk/ada/Documents/letters", "disk/ada/mirror", "disk/ada/b/mirror",
                                   "disk/ada/photos", "disk/ada/also", "disk/outside/photos", "disk/outside/once",
                                   "disk/ada/once", "disk/ada/loop"})
            tree.folder(folder);
        const std::pair<std::string, std::string> binds[] = {
            {home + "/Documents", home + "/mirror"},   {home + "/Documents", home + "/b/mirror"},
            {tree.path("disk/outside/photos"), home + "/photos"}, {tree.path("disk/outside/photos"), home + "/also"},
            {tree.path("disk/outside/once"), home + "/once"},     {home, home + "/loop"}};
        for (const auto& [from, to] : binds)
            if (const auto why = mounted(from.c_str(), to, nullptr, MS_BIND, nullptr)) {
                std::printf("%s", why->c_str());
                return 77;
            }
        // Reached through a link, as /home to /var/home is.
        const std::string link = tree.symlink(home, "link");
        const HomeMounts inside = HomeMounts::read(link, MountTable::read());
        std::vector<std::pair<std::string, std::string>> byOwn;  // own place, mount points showing it
        for (const auto& view : inside.views()) {
            if (!view.own) continue;
            auto group = std::find_if(byOwn.begin(), byOwn.end(), [&](const auto& g) { return g.first == *view.own; });
            if (group == byOwn.end()) group = byOwn.insert(byOwn.end(), {*view.own, ""});
            group->second += " " + view.at;
        }
        std::string found;
        for (const auto& [own, at] : byOwn) found += "[" + own + at + "]";
        for (const auto& twice : inside.shownTwice()) {
            found += "[-";
            for (const auto& m : twice) found += " " + m;
            found += "]";
        }
        const std::string expected = "[" + link + "/Documents " + link + "/mirror " + link + "/b/mirror]" + "[- " +
                                     link + "/photos " + link + "/also]" + "[" + link + " " + link + "/loop]";
        ChildChecks check;
        // Their order is the table's: compare each group's presence.
        for (const std::string& group :
             {"[" + link + "/Documents " + link + "/mirror " + link + "/b/mirror]", "[- " + link + "/photos " + link + "/also]",
              "[" + link + " " + link + "/loop]"})
            check.expect(found.find(group) != std::string::npos, "missing " + group + " in " + found);
        check.expect(found.size() == expected.size(), "more than expected: " + found);
        return check.status();
    });
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

}  // namespace
}  // namespace kestrova
