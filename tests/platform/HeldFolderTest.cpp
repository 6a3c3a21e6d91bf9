#include "platform/HeldFolder.h"
#include "platform/AtomicFile.h"
#include "platform/PackageDatabase.h"
#include "tests/support/FakeTree.h"
#include "tests/support/OwnMounts.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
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
// missing at the end of the way are made where the links lead.
struct Way {
    const char* name;
    std::function<void(FakeTree&, const std::string& home)> lay;
    const char* madeAt;  // below the tree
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
     "home/data/share/Kestrova"},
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
     "home/kept/Kestrova"},
};

class HeldFolderWays : public ::testing::TestWithParam<Way> {};

TEST_P(HeldFolderWays, MakesWhatIsMissingWhereTheHomesOwnLinksLead) {
    FakeTree t("held-folder");
    const std::string home = t.folder("home");
    GetParam().lay(t, home);
    const HeldFolder support = HeldFolder::root(home, false).below(home + "/.local/share/Kestrova");
    EXPECT_FALSE(support.open(false)) << "made without being asked";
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

    const HeldFolder own = HeldFolder::root(t.path("own/Kestrova"), true);
    ASSERT_TRUE(own.open(true)) << std::strerror(errno);
    std::filesystem::remove_all(t.path("own"));
    bool refused = false;
    EXPECT_FALSE(own.open(true, &refused));
    EXPECT_TRUE(refused);
    EXPECT_FALSE(std::filesystem::exists(t.path("own"))) << "made again by its path after it was held";
}

}  // namespace
}  // namespace kestrova
