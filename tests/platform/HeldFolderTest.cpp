#include "platform/AtomicFile.h"
#include "platform/DeclaredMounts.h"
#include "platform/HeldFolder.h"
#include "platform/PackageDatabase.h"
#include "platform/PathText.h"
#include "tests/support/FakeTree.h"
#include "tests/support/OwnMounts.h"
#include "tests/support/Slurp.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <string>

namespace kestrova {
namespace {

using test::FakeTree;

bool isFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A home whose own links lead the way to Kestrova's folder: the folders
// missing at the end of the way are made where the links lead. What a link
// names is never made (it may lie beneath a share's empty mount point):
// away until the user makes it.
struct Way {
    const char* name;
    std::function<void(FakeTree&, const std::string& home)> lay;
    const char* madeAt;  // below the tree
    const char* named = nullptr;  // a folder a link names that is missing, below the tree
};

void PrintTo(const Way& way, std::ostream* out) { *out << way.name; }

const Way kWays[] = {
    {"Plain", [](FakeTree&, const std::string&) {}, "home/.local/share/Kestrova"},
    {"RelativeLink",
     [](FakeTree& t, const std::string&) {
         t.folder("home/dotfiles/local");
         t.symlink("dotfiles/local", "home/.local");
     },
     "home/dotfiles/local/share/Kestrova"},
    {"AbsoluteLinkIntoTheHome",
     [](FakeTree& t, const std::string& home) {
         t.folder("home/.local");
         t.symlink(home + "/data/share", "home/.local/share");
     },
     "home/data/share/Kestrova", "home/data/share"},
    {"LinkOutOfTheHome",
     [](FakeTree& t, const std::string&) {
         t.folder("home/.local");
         t.symlink(t.path("elsewhere"), "home/.local/share");
         t.folder("elsewhere");
     },
     "elsewhere/Kestrova"},
    {"DanglingLinkUpAndAcross",
     [](FakeTree& t, const std::string&) {
         t.folder("home/.local/share");
         t.symlink("../../kept/Kestrova", "home/.local/share/Kestrova");
     },
     "home/kept/Kestrova", "home/kept/Kestrova"},
};

class HeldFolderWays : public ::testing::TestWithParam<Way> {};

TEST_P(HeldFolderWays, MakesWhatIsMissingWhereTheHomesOwnLinksLead) {
    FakeTree t("held-folder");
    const std::string home = t.folder("home");
    GetParam().lay(t, home);
    const HeldFolder support = HeldFolder::root(home, false).below(home + "/.local/share/Kestrova");
    EXPECT_FALSE(support.open(false)) << "made without being asked";
    if (GetParam().named) {
        bool away = false;
        EXPECT_FALSE(support.open(true, &away)) << "made what a link names";
        EXPECT_TRUE(away);
        EXPECT_FALSE(std::filesystem::exists(t.path(GetParam().named))) << "made what a link names";
        t.folder(GetParam().named);
    }
    const auto made = support.open(true);
    ASSERT_TRUE(made) << std::strerror(errno);
    EXPECT_TRUE(isFolder(t.path(GetParam().madeAt)));
    EXPECT_TRUE(AtomicFile::writeIn(*made, "history.json", "{}"));
    EXPECT_TRUE(isFolder(home + "/.local/share/Kestrova"));
    EXPECT_TRUE(std::filesystem::exists(home + "/.local/share/Kestrova/history.json"));
}

INSTANTIATE_TEST_SUITE_P(Homes, HeldFolderWays, ::testing::ValuesIn(kWays),
                         [](const auto& info) { return std::string(info.param.name); });

std::set<std::string> entriesBelow(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        names.insert(std::filesystem::relative(e.path(), folder).string());
    return names;
}

// Another folder bound over the home: Kestrova's folder in it is neither
// made nor opened, the package index stays in memory, and once the home is
// uncovered its own folder opens again.
TEST(HeldFolder, WithAnotherTreeAtTheHomesPathNothingIsMadeThereOrReadFromIt) {
    FakeTree t("held-folder-away");
    const std::string home = t.folder("home"), other = t.folder("other");
    t.file("other/.local/share/Kestrova/packages.index", 0, "not ours\n");
    t.file("dpkg/info/vim.list", 0, "/usr/bin/vim.basic\n");
    const std::set<std::string> before = entriesBelow(other);
    auto r = test::inOwnMounts([&] {
        test::ChildChecks check;
        const HeldFolder support = HeldFolder::root(home, false).below(home + "/.local/share/Kestrova");
        PackageDatabase db(t.path("dpkg"));
        db.keepIndexIn(support, "packages.index");
        if (::mount(other.c_str(), home.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            std::printf("no bind mount here");
            return 77;
        }
        bool refused = false;
        check.expect(!support.open(true, &refused) && refused, "the folder in the other tree was opened");
        check.expect(db.ownerOf("/usr/bin/vim.basic") == "vim", "the index in memory did not answer");
        check.expect(entriesBelow(other) == before, "something was made in the other tree");
        std::string kept;
        check.expect(AtomicFile::read(other + "/.local/share/Kestrova/packages.index", kept) && kept == "not ours\n",
                     "the other tree's index was replaced");
        if (::umount2(home.c_str(), MNT_DETACH) != 0) return 77;
        check.expect(support.open(true).has_value(), "the home's own folder did not open again");
        check.expect(isFolder(home + "/.local/share/Kestrova"), "the folder was not made in the home");
        return check.status();
    });
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

// A folder reached through a link out of the home is held from its first
// resolution: the link pointed elsewhere later is not walked again, and a
// root of its own deleted after it was held is not made again by its path
// (what stands there then may be any tree); each is refused, not failed.
TEST(HeldFolder, ALinkOutOfTheHomeAndARootOfItsOwnAreHeldFromTheirFirstResolution) {
    FakeTree t("held-folder-out");
    const std::string home = t.folder("home");
    t.folder("home/.local");
    t.folder("disk");
    t.folder("later");
    t.symlink(t.path("disk"), "home/.local/share");
    const HeldFolder support = HeldFolder::root(home, false).below(home + "/.local/share/Kestrova");
    ASSERT_TRUE(support.open(true)) << std::strerror(errno);
    EXPECT_TRUE(isFolder(t.path("disk/Kestrova")));
    std::filesystem::remove(home + "/.local/share");
    t.symlink(t.path("later"), "home/.local/share");
    const auto again = support.open(true);
    ASSERT_TRUE(again) << std::strerror(errno);
    EXPECT_TRUE(AtomicFile::writeIn(*again, "history.json", "{}"));
    EXPECT_TRUE(std::filesystem::exists(t.path("disk/Kestrova/history.json")));
    EXPECT_TRUE(entriesBelow(t.path("later")).empty()) << "the link was walked again by its path";

    // A root of its own is made only in a folder that stands.
    const HeldFolder own = HeldFolder::root(t.path("own/Kestrova"), true);
    bool away = false;
    EXPECT_FALSE(own.open(true, &away));
    EXPECT_TRUE(away);
    EXPECT_FALSE(std::filesystem::exists(t.path("own")));
    t.folder("own");
    ASSERT_TRUE(own.open(true)) << std::strerror(errno);
    std::filesystem::remove_all(t.path("own"));
    bool refused = false;
    EXPECT_FALSE(own.open(true, &refused));
    EXPECT_TRUE(refused);
    EXPECT_FALSE(std::filesystem::exists(t.path("own"))) << "made again by its path after it was held";
}

// ~/.local/share a link to a share's folder, the share mounted inside the
// home (~/mnt/data) or outside it: while the share is not mounted, nothing
// is made beneath its mount point (bindfs would then refuse to mount it
// there) and the folder is away; once the share is mounted again, or first
// mounted after the start, the folder is made and written in the share.
struct Share {
    const char* name;
    bool inHome;
    bool mountedAtStart;    // else first mounted once the folder was asked for
    bool bindfs;            // else a bind mount
    bool anotherMeanwhile;  // another share mounted in its place while it is gone
};

void PrintTo(const Share& share, std::ostream* out) { *out << share.name; }

const Share kShares[] = {
    {"InTheHomeGoneAndBack", true, true, false, false},
    {"InTheHomeGoneAndBackOnBindfs", true, true, true, false},
    {"InTheHomeAnotherInItsPlace", true, true, false, true},
    {"InTheHomeNotMountedAtStart", true, false, true, false},
    {"OutOfTheHomeGoneAndBack", false, true, true, false},
    {"OutOfTheHomeNotMountedAtStart", false, false, true, false},
};

class HeldFolderShares : public ::testing::TestWithParam<Share> {};

TEST_P(HeldFolderShares, NothingIsMadeBeneathTheShareWhileItIsNotMounted) {
    const Share share = GetParam();
    FakeTree t("held-folder-share");
    const std::string home = t.folder("home"), data = t.folder("data/share"), other = t.folder("other");
    t.file("data/share/theirs.txt", 0, "theirs");
    t.folder("home/.local");
    const std::string at = share.inHome ? t.folder("home/mnt/data") : t.folder("mnt");
    t.symlink(at + "/share", "home/.local/share");
    const std::string dataRoot = t.path("data");
    auto r = test::inOwnMounts([&] {
        test::ChildChecks check;
        std::optional<test::BindfsMount> fuse;
        const auto mount = [&](const std::string& folder) -> std::optional<std::string> {
            if (share.bindfs) {
                fuse.reset();
                fuse.emplace(folder, at);
                return fuse->problem();
            }
            if (::mount(folder.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) != 0)
                return "no bind mount here";
            return std::nullopt;
        };
        const auto gone = [&]() -> std::optional<std::string> {
            if (::umount2(at.c_str(), MNT_DETACH) != 0) return "the share cannot be detached";
            if (fuse) fuse.reset();
            return std::nullopt;
        };
        const HeldFolder support = HeldFolder::root(home, false).below(home + "/.local/share/Kestrova");
        if (share.mountedAtStart) {
            if (const auto why = mount(dataRoot)) return test::skipped(*why);
            const auto first = support.open(true);
            check.expect(first && AtomicFile::writeIn(*first, "history.json", "{}"),
                         "not written in the share");
            if (const auto why = gone()) return test::skipped(*why);
        }
        bool away = false;
        check.expect(!support.open(true, &away) && away, "the share's folder was not away");
        check.expect(entriesBelow(at).empty(), "made beneath the share's mount point");
        if (share.anotherMeanwhile) {
            if (const auto why = mount(other)) return test::skipped(*why);
            check.expect(!support.open(true, &away) && away, "another share's folder was taken for it");
            check.expect(entriesBelow(other).empty(), "made in another share");
            if (const auto why = gone()) return test::skipped(*why);
        }
        // A mount point that is not empty makes this fail: the fault, no skip.
        if (const auto why = mount(dataRoot)) {
            check.expect(false, "the share cannot be mounted again: " + *why);
            return check.status();
        }
        const auto back = support.open(true);
        check.expect(back && AtomicFile::writeIn(*back, "history.json", "{\"back\":1}"),
                     "the share's folder does not open once it is back");
        check.expect(test::slurp(data + "/Kestrova/history.json") == "{\"back\":1}",
                     "not written in the share once it is back");
        check.expect(test::slurp(data + "/theirs.txt") == "theirs", "the share's own file changed");
        fuse.reset();
        return check.status();
    });
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

INSTANTIATE_TEST_SUITE_P(Homes, HeldFolderShares, ::testing::ValuesIn(kShares),
                         [](const auto& info) { return std::string(info.param.name); });

// A mount point the system declares (fstab, a mount unit, pam_mount) with
// nothing mounted on it yet, as at login before the share is there: it
// stands empty, and no look at the file system tells it from an empty
// folder. Nothing is made in it and the folder is away; once the share is
// mounted there, the folder is made and written in the share.
struct Declared {
    const char* name;
    const char* mountPoint;  // below the tree; "home/…" in the home
    const char* link;        // where ~/.local/share leads, below the tree; none: asked by its path
    const char* asked;       // below the tree
    bool ownRoot;            // a root of its own (the support override), else below the home
    enum class By { fstab, unit, pamMount } by;
    const char* kept;  // where the folder is then, below the share
};

void PrintTo(const Declared& d, std::ostream* out) { *out << d.name; }

const Declared kDeclared[] = {
    {"LinkToTheMountPointOutOfTheHome", "mnt", "mnt", "home/.local/share/Kestrova", false,
     Declared::By::fstab, "Kestrova"},
    {"LinkToTheMountPointInTheHome", "home/mnt/data", "home/mnt/data", "home/.local/share/Kestrova", false,
     Declared::By::unit, "Kestrova"},
    {"ConfigItselfAMountPoint", "home/.config", nullptr, "home/.config/Kestrova", false,
     Declared::By::pamMount, "Kestrova"},
    {"ARootOfItsOwnInTheMountPoint", "mnt", nullptr, "mnt/Kestrova", true, Declared::By::fstab, "Kestrova"},
    {"AMountPointNamedWithABlank", "my data", "my data", "home/.local/share/Kestrova", false,
     Declared::By::fstab, "Kestrova"},
};

class HeldFolderDeclaredMounts : public ::testing::TestWithParam<Declared> {};

TEST_P(HeldFolderDeclaredMounts, NothingIsMadeInADeclaredMountPointBeforeItsShareIsMounted) {
    const Declared d = GetParam();
    FakeTree t("held-folder-declared");
    const std::string home = t.folder("home"), data = t.folder("data");
    t.file("data/theirs.txt", 0, "theirs");
    t.folder("home/.local");
    const std::string at = t.folder(d.mountPoint);
    if (d.link) t.symlink(t.path(d.link), "home/.local/share");
    DeclaredMounts::Sources sources;
    sources.fstab = t.file("etc/fstab", 0,
                           "# <file system> <mount point> <type> <options> <dump> <pass>\n"
                           "UUID=1234 / ext4 defaults 0 1\n"
                           "/swapfile none swap sw 0 0\n");
    sources.unitFolders = {t.folder("etc/systemd/system")};
    sources.pamMount = t.path("etc/pam_mount.conf.xml");
    sources.user = "someone";
    sources.home = home;
    std::string mountPoint = at;
    switch (d.by) {
        case Declared::By::fstab:
            for (std::size_t blank; (blank = mountPoint.find(' ')) != std::string::npos;)
                mountPoint.replace(blank, 1, "\\040");
            t.file("etc/fstab", 0,
                   "UUID=1234 / ext4 defaults 0 1\n"
                   "server:/export\t" +
                       mountPoint + "\tnfs4  noauto,user,x-systemd.automount  0 0\n");
            break;
        case Declared::By::unit:
            t.file("etc/systemd/system/data.mount", 0,
                   "[Unit]\nDescription=Data\n\n[Mount]\nWhat=server:/export\nWhere=" + at + "\nType=nfs4\n");
            break;
        case Declared::By::pamMount:
            t.file("etc/pam_mount.conf.xml", 0,
                   "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n<pam_mount>\n"
                   "<!-- <volume user=\"someone\" path=\"/nowhere\" mountpoint=\"~/Music\" /> -->\n"
                   "<volume user=\"someone\" fstype=\"fuse\" path=\"sshfs#someone@server:\" mountpoint=\"~/" +
                       std::string(PathText::below(at, home)) + "\" />\n</pam_mount>\n");
            break;
    }
    auto r = test::inOwnMounts([&] {
        test::ChildChecks check;
        DeclaredMounts::use(sources);
        const HeldFolder support = d.ownRoot ? HeldFolder::root(t.path(d.asked), true)
                                             : HeldFolder::root(home, false).below(t.path(d.asked));
        bool away = false;
        const auto first = support.open(true, &away);
        check.expect(!first && away, "the folder in the declared mount point was not away");
        check.expect(entriesBelow(at).empty(), "made beneath the share's mount point");
        // A mount point that is not empty makes this fail: the fault, no skip.
        test::BindfsMount share(data, at);
        if (share.problem()) {
            check.expect(false, "the share cannot be mounted: " + *share.problem());
            return check.status();
        }
        const auto back = support.open(true);
        check.expect(back && AtomicFile::writeIn(*back, "history.json", "{\"back\":1}"),
                     "the folder does not open once the share is mounted");
        check.expect(test::slurp(data + "/" + d.kept + "/history.json") == "{\"back\":1}",
                     "not written in the share once it is mounted");
        check.expect(test::slurp(data + "/theirs.txt") == "theirs", "the share's own file changed");
        return check.status();
    });
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

INSTANTIATE_TEST_SUITE_P(Homes, HeldFolderDeclaredMounts, ::testing::ValuesIn(kDeclared),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrova
