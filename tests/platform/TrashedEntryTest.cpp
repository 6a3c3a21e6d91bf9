#include "platform/TrashedEntry.h"

#include "platform/Trash.h"
#include "tests/platform/TrashFixtures.h"
#include "tests/support/FakeTree.h"
#include "tests/support/Slurp.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <linux/fs.h>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace kestrova {
namespace {

using test::FakeTree;
using test::slurp;

// The Trash on a file system that keeps neither birth times nor file
// handles, where the entry a clean moved is known again by the change time
// its move set; `sameNumber` makes one inode number read as another, as a
// freed number given to the next new file does.
class WithoutBirthOrHandle : public ::testing::Test {
protected:
    void SetUp() override {
        setIdentityReaders({[this](TrashFacts& f) {
                                f.born.reset();
                                if (const auto it = sameNumber.find(f.inode); it != sameNumber.end()) f.inode = it->second;
                            },
                            [](std::string& handle) { handle.clear(); }});
    }
    void TearDown() override { setIdentityReaders({}); }

    // Moves `rel` to the Trash, as a clean does.
    std::pair<std::string, TrashedEntry> trashed(const std::string& rel, const std::string& text) {
        const std::string original = t.file(rel, 0, text);
        const auto moved = trash.moveToTrash(original);
        EXPECT_TRUE(moved);
        return {original, moved.value_or(TrashedEntry{})};
    }

    FakeTree t{"trash-ctime"};
    Trash trash{t.path("data/Trash")};
    std::map<ino_t, ino_t> sameNumber;
};

TEST_F(WithoutBirthOrHandle, TheCleansOwnEntryGoesThoughItsSetAsideChangesIt) {
    const auto [original, moved] = trashed("Downloads/disk.iso", "the clean's");
    ASSERT_FALSE(moved.born);
    ASSERT_TRUE(moved.handle.empty());
    ASSERT_TRUE(moved.changed) << "the change time of the move is the last resort";
    Expunged done;
    std::string error;
    EXPECT_TRUE(trash.expunge({{original, moved}}, &error, &done)) << error;
    EXPECT_EQ(done, (Expunged{1, done.freed, 0, 0}));
    EXPECT_TRUE(test::names(trash.filesFolder()).empty());
    EXPECT_TRUE(test::names(trash.infoFolder()).empty());
}

// What is not the entry moved, or no longer as it was moved, stays and
// counts as changed: a file trashed again under the same name, with the
// freed inode number and a record of the same text, within the same second;
// and the clean's own entry once the user changed its mode in the Trash.
TEST_F(WithoutBirthOrHandle, AnEntryChangedSinceItsMoveStays) {
    enum class Then { trashedAgain, modeChanged };
    for (const Then then : {Then::trashedAgain, Then::modeChanged}) {
        SCOPED_TRACE(then == Then::trashedAgain ? "trashed again" : "its mode changed");
        const auto [original, moved] = trashed("Downloads/disk.iso", "the clean's");
        const std::string entry = trash.filesFolder() + "/disk.iso";
        std::string kept = "the clean's";
        if (then == Then::trashedAgain) {
            // Another program empties it, downloads it again and trashes it.
            const std::string record = slurp(trash.infoFolder() + "/disk.iso.trashinfo");
            ASSERT_EQ(::unlink(entry.c_str()), 0);
            ASSERT_EQ(::unlink((trash.infoFolder() + "/disk.iso.trashinfo").c_str()), 0);
            const std::string again = t.file("Downloads/part", 0, "downloaded again");
            ASSERT_EQ(::rename(again.c_str(), entry.c_str()), 0);
            t.file("data/Trash/info/disk.iso.trashinfo", 0, record);
            struct stat st {};
            ASSERT_EQ(::lstat(entry.c_str(), &st), 0);
            sameNumber[st.st_ino] = moved.inode;
            kept = "downloaded again";
        } else {
            ASSERT_EQ(::chmod(entry.c_str(), 0600), 0);
        }
        Expunged done;
        std::string error;
        EXPECT_TRUE(trash.expunge({{original, moved}}, &error, &done)) << error;
        EXPECT_EQ(done, (Expunged{0, 0, 1, 0}));
        EXPECT_EQ(slurp(entry), kept);
        EXPECT_TRUE(test::present(trash.infoFolder() + "/disk.iso.trashinfo"));
        EXPECT_FALSE(trash.putBack(moved, original));
        ASSERT_EQ(::unlink(entry.c_str()), 0);
        ASSERT_EQ(::unlink((trash.infoFolder() + "/disk.iso.trashinfo").c_str()), 0);
        sameNumber.clear();
    }
}

// Another program empties the clean's entry and trashes its own download of
// the same path, size and modification time, with the desktop's record,
// between the emptying's look at the entry and its set-aside (the freed
// inode number given again): what was set aside is known by its record as
// another's and comes back whole, with that record.
TEST_F(WithoutBirthOrHandle, AReTrashBetweenTheLookAndTheSetAsideStays) {
    const auto [original, moved] = trashed("Downloads/disk.iso", "the clean's");
    const std::string entry = trash.filesFolder() + "/disk.iso", record = trash.infoFolder() + "/disk.iso.trashinfo";
    const std::string written = slurp(record);
    const std::string desktops = written.substr(0, written.find('\n', written.find("DeletionDate=")) + 1);
    int looks = 0;
    setIdentityReaders({[&](TrashFacts& f) {
                            f.born.reset();
                            if (f.inode == moved.inode && ++looks == 2) {
                                // The emptying looked, and is about to set it aside.
                                ::rename(entry.c_str(), t.path("emptied").c_str());
                                const std::string again = t.file("Downloads/part", 0, "the other's");
                                const struct timespec times[2] = {
                                    {moved.modified->seconds, moved.modified->nanoseconds},
                                    {moved.modified->seconds, moved.modified->nanoseconds}};
                                ::utimensat(AT_FDCWD, again.c_str(), times, 0);
                                ::rename(again.c_str(), entry.c_str());
                                t.file("data/Trash/info/disk.iso.trashinfo", 0, desktops);
                                sameNumber[test::statxOf(entry).stx_ino] = moved.inode;
                            }
                            if (const auto it = sameNumber.find(f.inode); it != sameNumber.end()) f.inode = it->second;
                        },
                        [](std::string& handle) { handle.clear(); }});
    Expunged done;
    std::string error;
    EXPECT_TRUE(trash.expunge({{original, moved}}, &error, &done)) << error;
    EXPECT_EQ(looks, 2) << "the emptying looked at the entry otherwise";
    EXPECT_EQ(done, (Expunged{0, 0, 1, 0}));
    EXPECT_EQ(slurp(entry), "the other's");
    EXPECT_EQ(slurp(record), desktops);
    EXPECT_TRUE(test::isEmptyFolder(trash.folder() + "/expunged"));
}

// An emptying that fails part-way brings the clean's folder back, which
// renames it twice and so sets its change time anew: the clean's Undo still
// puts it back, and a retried emptying still removes it.
TEST_F(WithoutBirthOrHandle, AfterAnEmptyingThatFailedPartWayTheCleansEntryIsStillKnown) {
    enum class Then { undo, retry };
    for (const Then then : {Then::undo, Then::retry}) {
        SCOPED_TRACE(then == Then::undo ? "undo" : "emptying again");
        t.file("project/stuck.bin", 0, "stuck");
        t.file("project/goes.bin", 0, "goes");
        const std::string original = t.path("project");
        const auto moved = trash.moveToTrash(original);
        ASSERT_TRUE(moved);
        ASSERT_TRUE(moved->changed);
        auto immutable = std::make_unique<test::InodeFlag>(FS_IMMUTABLE_FL);
        if (!immutable->set(trash.filesFolder() + "/project/stuck.bin"))
            GTEST_SKIP() << "the immutable attribute needs CAP_LINUX_IMMUTABLE and a file system that keeps it";
        Expunged done;
        std::string error;
        ASSERT_FALSE(trash.expunge({{original, *moved}}, &error, &done));
        ASSERT_TRUE(test::present(trash.filesFolder() + "/project/stuck.bin")) << error;
        ASSERT_NE(test::statxOf(trash.filesFolder() + "/project").stx_ctime.tv_nsec, moved->changed->nanoseconds);
        immutable.reset();

        if (then == Then::undo) {
            EXPECT_TRUE(trash.putBack(*moved, original, &error)) << error;
            EXPECT_EQ(slurp(original + "/stuck.bin"), "stuck");
            ASSERT_EQ(::unlink((original + "/stuck.bin").c_str()), 0);
            ASSERT_EQ(::rmdir(original.c_str()), 0);
        } else {
            EXPECT_TRUE(trash.expunge({{original, *moved}}, &error, &done)) << error;
            EXPECT_EQ(done, (Expunged{1, done.freed, 0, 0}));
        }
        EXPECT_EQ(test::contentsOf(trash).entries, std::set<std::string>{});
        EXPECT_EQ(test::contentsOf(trash).records, std::set<std::string>{});
    }
}

// What cannot be read well enough to tell the entry apart from another
// (its handle, here, on a network home that stopped answering) stays, and
// the words say so: not that it changed, nor that it is gone.
TEST(TrashIdentity, AnEntryThatCannotBeToldApartStaysAndIsNamedSo) {
    FakeTree t("trash-unknown");
    Trash trash{t.path("data/Trash")};
    bool answering = true;
    setIdentityReaders({[](TrashFacts& f) { f.born.reset(); },
                        [&](std::string& handle) {
                            if (handle.empty()) handle = "a handle";
                            if (!answering) handle.clear();
                        }});
    const std::string original = t.file("Downloads/disk.iso", 0, "the clean's");
    const auto moved = trash.moveToTrash(original);
    ASSERT_TRUE(moved);
    ASSERT_FALSE(moved->handle.empty());
    answering = false;
    Expunged done;
    std::string error;
    EXPECT_TRUE(trash.expunge({{original, *moved}}, &error, &done)) << error;
    EXPECT_EQ(done, (Expunged{0, 0, 0, 0, 1}));
    EXPECT_FALSE(trash.putBack(*moved, original, &error));
    EXPECT_EQ(error,
              "Kestrova could not tell whether what is in the Trash under its name is this very item. It is still in "
              "the Trash, where your file manager can put it back.");
    answering = true;
    EXPECT_TRUE(trash.putBack(*moved, original, &error)) << error;
    EXPECT_EQ(slurp(original), "the clean's");
    setIdentityReaders({});
}

}  // namespace
}  // namespace kestrova
