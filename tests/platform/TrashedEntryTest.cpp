#include "platform/TrashedEntry.h"

#include "platform/Trash.h"
#include "tests/platform/TrashFixtures.h"
#include "tests/support/FakeTree.h"
#include "tests/support/Slurp.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <map>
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

}  // namespace
}  // namespace kestrova
