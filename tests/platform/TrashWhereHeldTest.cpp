// The Trash Kestrova holds, when what stands at its path changes while it
// runs: a home whose mount went keeps what its Trash holds, out of reach; a
// Trash deleted with the folders above it is made again; one a mount covers
// is told so.
#include "platform/Trash.h"
#include "tests/platform/TrashFixtures.h"
#include "tests/support/FakeTree.h"
#include "tests/support/OwnMounts.h"
#include "tests/support/Slurp.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>

namespace kestrova {
namespace {

using test::ChildChecks;
using test::FakeTree;
using test::present;
using test::slurp;

int skipped(const std::string& why) {
    std::printf("%s", why.c_str());
    return 77;
}

std::optional<std::string> bindFolder(const std::string& from, const std::string& at) {
    if (::mount(from.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) != 0) return "cannot bind " + from;
    return std::nullopt;
}

const std::string kOutOfReach = "The Trash is out of reach: its disk or its connection is gone";

// How the home's mount is made, and what takes its place once it is gone.
struct GoneHome {
    enum class Kind { bindOnTheSameDisk, ext4Image, bindfs } kind;
    bool anotherTree;  // another tree, without a Trash, mounted at the home's path
};

void PrintTo(const GoneHome& g, std::ostream* out) {
    *out << (g.kind == GoneHome::Kind::bindOnTheSameDisk ? "bind mount"
             : g.kind == GoneHome::Kind::ext4Image      ? "ext4 image"
                                                        : "bindfs")
         << (g.anotherTree ? ", another tree in its place" : "");
}

class TrashOfAGoneHome : public ::testing::TestWithParam<GoneHome> {};

// A network home that dropped, or another tree mounted in its place: an
// Empty Trash of a clean's entries keeps them all and says the Trash is out
// of reach, a move makes no Trash in what stands there; once the home is
// back, both work.
TEST_P(TrashOfAGoneHome, KeepsItsEntriesOutOfReachUntilTheHomeIsBack) {
    const GoneHome g = GetParam();
    FakeTree tree("trash-gone-home");
    tree.folder("disk");
    tree.folder("other");
    const std::string home = tree.folder("home");
    auto r = test::inOwnMounts([&] {
        ChildChecks check;
        std::optional<test::BindfsMount> fuse;
        if (g.kind == GoneHome::Kind::ext4Image)
            if (const auto why = test::mountImage(tree, "disk", "/usr/sbin/mkfs.ext4", {"-q", "-F"}, 16))
                return skipped(*why);
        const auto mountHome = [&]() -> std::optional<std::string> {
            if (g.kind != GoneHome::Kind::bindfs) return bindFolder(tree.path("disk"), home);
            fuse.emplace(tree.path("disk"), home);
            return fuse->problem();
        };
        if (const auto why = mountHome()) return skipped(*why);
        Trash trash(home + "/.local/share/Trash");
        std::map<std::string, TrashedEntry> entries;
        for (const char* name : {"a.txt", "b.txt"}) {
            const std::string original = tree.file(std::string("home/docs/") + name, 0, name);
            std::string error;
            const auto moved = trash.moveToTrash(original, &error);
            if (!moved) return skipped("the move failed: " + error);
            entries[original] = *moved;
        }

        if (::umount2(home.c_str(), MNT_DETACH) != 0) return skipped("the home cannot be detached");
        fuse.reset();
        if (g.anotherTree)
            if (const auto why = bindFolder(tree.path("other"), home)) return skipped(*why);
        std::string error;
        Expunged done;
        const bool emptied = trash.expunge(entries, &error, &done);
        check.expect(!emptied, "gone, the emptying said it emptied");
        check.expect(error.starts_with(kOutOfReach), "gone, the emptying said: " + error);
        Expunged kept;
        kept.notReached = 2;
        check.expect(done == kept, "gone, the emptying counted " + std::to_string(done.gone) + " gone");
        const std::string beneath = tree.file("home/new.txt", 0, "new");
        error.clear();
        const bool moved = trash.moveToTrash(beneath, &error).has_value();
        check.expect(!moved, "gone, a move went into what stands there");
        check.expect(error.starts_with(kOutOfReach), "gone, the move said: " + error);
        check.expect(!present(home + "/.local"), "gone, a Trash was made in what stands there");
        check.expect(slurp(tree.path("disk/.local/share/Trash/files/a.txt")) == "a.txt" &&
                         slurp(tree.path("disk/.local/share/Trash/files/b.txt")) == "b.txt",
                     "gone, the entries left the home's Trash");

        if (g.anotherTree) ::umount2(home.c_str(), MNT_DETACH);
        ::unlink(beneath.c_str());
        if (const auto why = mountHome()) return skipped(*why);
        error.clear();
        const bool back = trash.expunge(entries, &error, &done);
        check.expect(back && done.removed == 2,
                     "back, the emptying removed " + std::to_string(done.removed) + ": " + error);
        return check.status();
    });
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

std::string goneHomeName(const ::testing::TestParamInfo<GoneHome>& info) {
    const char* const kinds[] = {"BindOnTheSameDisk", "Ext4Image", "Bindfs"};
    return std::string(kinds[static_cast<int>(info.param.kind)]) +
           (info.param.anotherTree ? "WithAnotherTreeInItsPlace" : "");
}

INSTANTIATE_TEST_SUITE_P(Homes, TrashOfAGoneHome,
                         ::testing::Values(GoneHome{GoneHome::Kind::bindOnTheSameDisk, false},
                                           GoneHome{GoneHome::Kind::ext4Image, true},
                                           GoneHome{GoneHome::Kind::bindfs, false}),
                         goneHomeName);

// The Trash deleted while Kestrova runs, with folders above it or alone, on
// the file system it was on: the next move makes it again, and an emptying
// of what was in it finds those entries gone.
TEST(TrashDeleted, IsMadeAgainWithTheFoldersAboveIt) {
    for (const char* deleted : {".local/share/Trash", ".local/share", ".local"}) {
        SCOPED_TRACE(deleted);
        FakeTree tree("trash-deleted");
        Trash trash(tree.path("home/.local/share/Trash"));
        const std::string first = tree.file("home/docs/a.txt", 0, "a");
        std::string error;
        const auto moved = trash.moveToTrash(first, &error);
        ASSERT_TRUE(moved) << error;
        std::filesystem::remove_all(tree.path(std::string("home/") + deleted));

        Expunged done;
        EXPECT_TRUE(trash.expunge({{first, *moved}}, &error, &done)) << error;
        EXPECT_EQ(done.gone, 1);
        const std::string second = tree.file("home/docs/b.txt", 0, "b");
        EXPECT_TRUE(trash.moveToTrash(second, &error)) << error;
        EXPECT_EQ(slurp(tree.path("home/.local/share/Trash/files/b.txt")), "b");
    }
}

// A mount made over the Trash, or over a folder above it, while Kestrova
// runs: nothing goes into, or is emptied from, what it shows, and the words
// say a mount covers the Trash and how to go on; once it is unmounted, the
// Trash held is used again.
TEST(TrashCovered, ByAMountIsToldSoAndUsedAgainOnceItGoes) {
    const struct {
        const char* over;  // below the home
        bool withTrash;    // what the mount shows has a Trash of its own
    } cases[] = {{".local/share", false}, {".local/share", true}, {".local/share/Trash", true}, {"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.over);
        FakeTree tree("trash-covered");
        const std::string home = tree.folder("home");
        const std::string shown = tree.folder("shown");
        auto r = test::inOwnMounts([&] {
            ChildChecks check;
            Trash trash(home + "/.local/share/Trash");
            const std::string original = tree.file("home/docs/a.txt", 0, "a");
            std::string error;
            const auto moved = trash.moveToTrash(original, &error);
            if (!moved) return skipped("the move failed: " + error);
            // Where the Trash's path leads in what the mount shows.
            const std::string theirs = std::string("shown") + (std::string(c.over) == ".local/share/Trash" ? ""
                                                               : std::string(c.over).empty() ? "/.local/share/Trash"
                                                                                              : "/Trash");
            if (c.withTrash) {
                tree.file(theirs + "/files/theirs", 0, "theirs");
                tree.file(theirs + "/info/theirs.trashinfo", 0, "[Trash Info]\nPath=/x/theirs\n");
            }
            const std::string at = std::string(c.over).empty() ? home : home + "/" + c.over;
            if (const auto why = bindFolder(shown, at)) return skipped(*why);
            const std::string words = "The Trash is covered by a mount on " + at +
                                      " made after Kestrova began to use it; Kestrova will not use the one it "
                                      "shows. Once that is unmounted, try again; to use the one it shows, quit "
                                      "Kestrova and open it again.";
            const std::string second = tree.file("outside/b.txt", 0, "b");
            error.clear();
            const bool went = trash.moveToTrash(second, &error).has_value();
            check.expect(!went && error == words, "the move said: " + error);
            error.clear();
            Expunged done;
            const bool expunged = trash.expunge({{original, *moved}}, &error, &done);
            check.expect(!expunged && error == words && done.notReached == 1, "the emptying said: " + error);
            error.clear();
            const bool emptied = trash.empty(&error);
            check.expect(!emptied && error == words, "the whole emptying said: " + error);
            check.expect(slurp(second) == "b", "the file left");
            check.expect(c.withTrash ? test::names(tree.path(theirs + "/files")) == std::vector<std::string>{"theirs"}
                                     : test::names(shown).empty(),
                         "what the mount shows was changed");

            if (::umount2(at.c_str(), 0) != 0) return skipped("cannot unmount");
            error.clear();
            const bool back = trash.expunge({{original, *moved}}, &error, &done);
            check.expect(back && done.removed == 1, "unmounted, the emptying failed: " + error);
            return check.status();
        });
        if (r.status == 77) GTEST_SKIP() << r.output;
        EXPECT_EQ(r.status, 0) << r.output;
    }
}

// A mount over the Trash's files/ or info/ hides what the Trash holds there:
// a put-back and a move are told the Trash is covered (not that the entry
// left the Trash, nor that the file is on another volume), nothing goes into
// what the mount shows, and once it is unmounted the put-back works.
TEST(TrashCovered, AMountOverItsFilesOrInfoIsToldAsCoveringTheTrash) {
    for (const char* part : {"files", "info"}) {
        SCOPED_TRACE(part);
        FakeTree tree("trash-part-covered");
        const std::string home = tree.folder("home");
        const std::string shown = tree.folder("shown");
        auto r = test::inOwnMounts([&] {
            ChildChecks check;
            Trash trash(home + "/.local/share/Trash");
            const std::string original = tree.file("home/docs/a.txt", 0, "a");
            std::string error;
            const auto moved = trash.moveToTrash(original, &error);
            if (!moved) return skipped("the move failed: " + error);
            const std::string at = home + "/.local/share/Trash/" + part;
            if (const auto why = bindFolder(shown, at)) return skipped(*why);
            const std::string words = "The Trash is covered by a mount on " + at +
                                      "; Kestrova will not use the one it shows. Once that is unmounted, try again.";
            error.clear();
            const bool back = trash.putBack(*moved, original, &error);
            check.expect(!back && error == words, "the put-back said: " + error);
            const std::string second = tree.file("home/docs/b.txt", 0, "b");
            error.clear();
            const bool went = trash.moveToTrash(second, &error).has_value();
            check.expect(!went && error == words, "the move said: " + error);
            check.expect(slurp(second) == "b" && test::names(shown).empty(), "something went into the mount");

            if (::umount2(at.c_str(), 0) != 0) return skipped("cannot unmount");
            error.clear();
            check.expect(trash.putBack(*moved, original, &error) && slurp(original) == "a",
                         "unmounted, the put-back failed: " + error);
            return check.status();
        });
        if (r.status == 77) GTEST_SKIP() << r.output;
        EXPECT_EQ(r.status, 0) << r.output;
    }
}

}  // namespace
}  // namespace kestrova
