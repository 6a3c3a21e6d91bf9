#include "platform/Trash.h"
#include "platform/NoReplaceRename.h"
#include "platform/Quitting.h"
#include "platform/Shell.h"
#include "platform/TrashProblems.h"
#include "platform/TreeRemoval.h"
#include "platform/Utf8.h"
#include "tests/support/ChildRun.h"
#include "tests/support/FakeTree.h"
#include "tests/support/HeldOpen.h"
#include "tests/support/OwnMounts.h"
#include "tests/support/Slurp.h"
#include "tests/platform/TrashFixtures.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/btrfs.h>
#include <linux/fs.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

namespace kestrova {
namespace {

using test::ChildChecks;
using test::CloningFileSystem;
using test::Contents;
using test::FakeTree;
using test::InodeFlag;
using test::contentsOf;
using test::inOwnMounts;
using test::isEmptyFolder;
using test::mountImage;
using test::names;
using test::present;
using test::slurp;
using test::statxOf;

class TrashTest : public ::testing::Test {
protected:
    FakeTree t{"trash"};
    Trash trash{t.path("data/Trash")};
};

TEST_F(TrashTest, RoundTripWritesAndRemovesTheTrashInfo) {
    std::string original = t.file("docs/my file \xC3\xBC%.txt", 0, "hello");
    std::string error;
    auto trashed = trash.moveToTrash(original, &error);
    ASSERT_TRUE(trashed.has_value()) << error;
    EXPECT_EQ(trashed->path, trash.filesFolder() + "/my file \xC3\xBC%.txt");
    EXPECT_FALSE(present(original));
    EXPECT_EQ(slurp(trashed->path), "hello");

    std::string info = slurp(trash.infoFolder() + "/my file \xC3\xBC%.txt.trashinfo");
    std::regex form("\\[Trash Info\\]\nPath=(.*)\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n"
                    "X-Kestrova-Move=[0-9a-f]{32}\n");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(info, m, form)) << info;
    EXPECT_EQ(m[1].str(), t.path("docs/my%20file%20%C3%BC%25.txt"));

    ASSERT_TRUE(trash.putBack(*trashed, original, &error)) << error;
    EXPECT_EQ(slurp(original), "hello");
    EXPECT_FALSE(present(trashed->path));
    EXPECT_FALSE(present(trash.infoFolder() + "/my file \xC3\xBC%.txt.trashinfo"));
}

TEST_F(TrashTest, NameClashesGetUniqueNames) {
    std::string first = t.file("a/report.pdf", 0, "1");
    std::string second = t.file("b/report.pdf", 0, "2");
    std::string third = t.folder("c/report.pdf");
    t.file("orphan/notes", 0, "3");
    t.file("data/Trash/files/notes", 0, "stray");  // an entry without .trashinfo
    std::vector<std::string> got;
    for (const auto& p : {first, second, third, t.path("orphan/notes")}) {
        auto r = trash.moveToTrash(p);
        ASSERT_TRUE(r.has_value()) << p;
        got.push_back(r->path.substr(trash.filesFolder().size() + 1));
    }
    EXPECT_EQ(got, (std::vector<std::string>{"report.pdf", "report.2.pdf", "report.3.pdf", "notes.2"}));
    EXPECT_EQ(slurp(trash.filesFolder() + "/report.2.pdf"), "2");
    EXPECT_EQ(slurp(trash.filesFolder() + "/notes"), "stray");
    for (const char* n : {"report.pdf", "report.2.pdf", "report.3.pdf", "notes.2"})
        EXPECT_TRUE(present(trash.infoFolder() + "/" + n + ".trashinfo")) << n;
}

// Another program may empty the Trash and give the name to something else
// before Undo: only the entry moved goes back, and only while its record
// still names where it came from; anything else is left as it is. A record
// cut short may still be the entry's own: Kestrova cannot tell it apart.
TEST_F(TrashTest, PutBackTakesOnlyTheEntryThatWasMoved) {
    const std::string files = trash.filesFolder(), info = trash.infoFolder();
    const std::string record = "[Trash Info]\nPath=" + t.path("docs/report.txt") + "\nDeletionDate=2026-01-01T00:00:00\n";
    struct Case {
        const char* what;
        std::function<void()> change;
        std::string words = "It is not in the Trash any more.";
    };
    const Case cases[] = {
        {"emptied, another report.txt of the same path trashed",
         [&] {
             // Kept elsewhere, so the new entry cannot get the old one's inode.
             ASSERT_EQ(::rename((files + "/report.txt").c_str(), t.path("emptied").c_str()), 0);
             t.file("data/Trash/files/report.txt", 0, "theirs");
             t.file("data/Trash/info/report.txt.trashinfo", 0, record);
         }},
        {"emptied, nothing there", [&] { ::unlink((files + "/report.txt").c_str()); }},
        {"its record names another path",
         [&] { t.file("data/Trash/info/report.txt.trashinfo", 0, "[Trash Info]\nPath=/elsewhere/report.txt\n"); }},
        {"its record is gone", [&] { ::unlink((info + "/report.txt.trashinfo").c_str()); }},
        {"its record is a link", [&] {
             t.file("elsewhere.trashinfo", 0, record);
             ::unlink((info + "/report.txt.trashinfo").c_str());
             t.symlink(t.path("elsewhere.trashinfo"), "data/Trash/info/report.txt.trashinfo");
         }},
        {"its record cut short by another program",
         [&] {
             const std::string path = info + "/report.txt.trashinfo";
             ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(slurp(path).size() / 2)), 0);
         },
         TrashProblems::notToldApart()},
    };
    // What a folder holds, by name and content; a link shows as its text.
    const auto contents = [](const std::string& folder) {
        std::map<std::string, std::string> out;
        for (const auto& n : names(folder)) {
            struct stat st {};
            const std::string p = folder + "/" + n;
            ::lstat(p.c_str(), &st);
            out[n] = S_ISLNK(st.st_mode) ? "-> " + std::filesystem::read_symlink(p).string() : slurp(p);
        }
        return out;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string original = t.file("docs/report.txt", 0, "mine");
        const auto moved = trash.moveToTrash(original);
        ASSERT_TRUE(moved.has_value());
        ASSERT_EQ(slurp(info + "/report.txt.trashinfo").rfind(record.substr(0, record.find("Deletion")), 0), 0u);
        c.change();
        const auto filesBefore = contents(files), infoBefore = contents(info);

        std::string error;
        EXPECT_FALSE(trash.putBack(*moved, original, &error));
        EXPECT_EQ(error, c.words);
        EXPECT_FALSE(present(original));
        EXPECT_EQ(contents(files), filesBefore);
        EXPECT_EQ(contents(info), infoBefore);
        ASSERT_TRUE(trash.empty());
        ::unlink(t.path("emptied").c_str());
    }
}

// A record cut short may still be the entry's own: an emptying of the
// clean's entries leaves it as one it cannot tell apart, with its record.
TEST_F(TrashTest, ARecordCutShortIsNotTakenForAnothers) {
    const std::string original = t.file("docs/report.txt", 0, "mine");
    const auto moved = trash.moveToTrash(original);
    ASSERT_TRUE(moved);
    const std::string record = trash.infoFolder() + "/report.txt.trashinfo";
    const std::string cut = slurp(record).substr(0, slurp(record).find("DeletionDate="));
    t.file("data/Trash/info/report.txt.trashinfo", 0, cut);
    Expunged done;
    std::string error;
    EXPECT_TRUE(trash.expunge({{original, *moved}}, &error, &done)) << error;
    EXPECT_EQ(done, (Expunged{0, 0, 0, 0, 1}));
    EXPECT_EQ(slurp(moved->path), "mine");
    EXPECT_EQ(slurp(record), cut);
}

TEST_F(TrashTest, PutBackRefusesAnOccupiedPath) {
    std::string original = t.file("x/item", 0, "old");
    auto trashed = trash.moveToTrash(original);
    ASSERT_TRUE(trashed.has_value());
    t.file("x/item", 0, "new");
    std::string error;
    EXPECT_FALSE(trash.putBack(*trashed, original, &error));
    EXPECT_EQ(error, "Something new is already where it was.");
    EXPECT_EQ(slurp(original), "new");
    EXPECT_EQ(slurp(trashed->path), "old");
    EXPECT_TRUE(present(trash.infoFolder() + "/item.trashinfo"));

    // A dangling link occupies the path too.
    ::unlink(original.c_str());
    t.symlink("/nowhere", "x/item");
    EXPECT_FALSE(trash.putBack(*trashed, original, &error));
}

// The user a test acts as where the kernel's checks of an ordinary user
// matter: root may write anywhere.
constexpr uid_t kUser = 65534;

// Owns `tree` as kUser and becomes that user; false where it cannot.
bool becomeUser(const FakeTree& tree) {
    for (const auto& e : std::filesystem::recursive_directory_iterator(tree.root()))
        if (::lchown(e.path().c_str(), kUser, kUser) != 0) return false;
    return ::chown(tree.root().c_str(), kUser, kUser) == 0 && ::chmod(tree.root().c_str(), 0755) == 0 &&
           ::setgroups(0, nullptr) == 0 && ::setresgid(kUser, kUser, kUser) == 0 &&
           ::setresuid(kUser, kUser, kUser) == 0;
}

// Without /proc (a chroot, a sandbox) a put-back on a home that refuses
// rename flags cannot link the entry through its handle there: it goes back
// another way the kernel allows, or says why it stays in the Trash, with
// its record. Never that it is gone.
TEST(TrashPutBack, WithoutProcItGoesBackOrSaysWhyNot) {
    for (const bool asUser : {false, true}) {
        SCOPED_TRACE(asUser ? "an ordinary user" : "root");
        FakeTree tree("trash-no-proc");
        const std::string original = tree.file("home/Downloads/report.pdf", 0, "mine");
        auto r = inOwnMounts([&] {
            if (::mount("kestrova-no-proc", "/proc", "tmpfs", 0, "size=64k") != 0) {
                std::printf("/proc cannot be covered here");
                return 77;
            }
            if (asUser && !becomeUser(tree)) {
                std::printf("cannot act as an ordinary user here");
                return 77;
            }
            refuseRenameFlagsForTests(true);
            ChildChecks check;
            Trash trash{tree.path("home/.local/share/Trash")};
            std::string error;
            const auto moved = trash.moveToTrash(original, &error);
            check.expect(moved.has_value(), "not moved: " + error);
            if (!moved) return check.status();
            const std::string record = trash.infoFolder() + "/report.pdf.trashinfo";
            if (trash.putBack(*moved, original, &error)) {
                check.expect(slurp(original) == "mine" && !present(moved->path) && !present(record),
                             "said put back, but it is not back alone");
            } else {
                check.expect(error == TrashProblems::notPutBackWithoutProc(), "said: " + error);
                check.expect(!present(original) && slurp(moved->path) == "mine" && present(record),
                             "it left the Trash or its record");
            }
            // Root may link any open file: it goes back.
            check.expect(asUser || !present(moved->path), "root's put-back did not go through: " + error);
            return check.status();
        });
        if (r.status == 77) GTEST_SKIP() << r.output;
        EXPECT_EQ(r.status, 0) << r.output;
    }
}

// A folder moves to another folder only where it may be written itself:
// one the user may not change, in a Downloads they may, is told so, not
// that its folder is locked; in a locked folder the words name that one.
TEST(TrashWords, ALockedFolderIsToldApartFromALockedParent) {
    struct Case {
        const char* what;
        std::string rel;        // below the home
        const char* locked;     // made 0555, below the home
        std::string words;
    };
    const Case cases[] = {
        {"a locked folder in a writable Downloads", "Downloads/photos", "Downloads/photos",
         TrashProblems::notMovedLockedFolder("photos")},
        {"a folder in a locked Downloads", "Downloads/photos", "Downloads", TrashProblems::notMoved("photos", EACCES)},
        {"a file in a locked folder", "Downloads/photos/a.jpg", "Downloads/photos",
         TrashProblems::notMoved("a.jpg", EACCES)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeTree tree("trash-locked");
        tree.file("home/Downloads/photos/a.jpg", 0, "a");
        tree.folder("home/.local/share/Trash/files");
        tree.folder("home/.local/share/Trash/info");
        const auto r = test::runInChild({}, [&] {
            if (!becomeUser(tree)) return 77;
            if (::chmod(tree.path("home/" + std::string(c.locked)).c_str(), 0555) != 0) return 3;
            Trash trash{tree.path("home/.local/share/Trash")};
            std::string error;
            const bool moved = trash.moveToTrash(tree.path("home/" + c.rel), &error).has_value();
            std::printf("%s", error.c_str());
            return moved ? 1 : present(tree.path("home/" + c.rel)) ? 0 : 2;
        });
        if (r.status == 77) GTEST_SKIP() << "cannot act as an ordinary user here";
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(r.output, c.words);
    }
}

TEST_F(TrashTest, MissingPathIsNotMoved) {
    std::string error;
    EXPECT_FALSE(trash.moveToTrash(t.path("gone"), &error).has_value());
    EXPECT_EQ(error, "It is not there any more.");
    EXPECT_FALSE(trash.moveToTrash("relative/path", &error).has_value());
}

TEST_F(TrashTest, EmptyNeverFollowsLinksOut) {
    std::string keep = t.file("outside/keep.txt", 0, "precious");
    t.file("outside/dir/deep.txt", 0, "deep");
    t.file("in/folder/sub/file", 4096);
    t.symlink(t.path("outside"), "in/folder/linkToOutside");
    t.symlink(t.path("outside/keep.txt"), "in/fileLink");
    t.file("in/folder/readonly/ro.txt", 0, "x");
    for (const char* rel : {"in/folder", "in/fileLink"}) ASSERT_TRUE(trash.moveToTrash(t.path(rel)));
    // A read-only folder inside (module caches make these) still goes.
    ASSERT_EQ(::chmod((trash.filesFolder() + "/folder/readonly").c_str(), 0555), 0);
    t.file("in/closed/secret", 0, "s");
    ASSERT_TRUE(trash.moveToTrash(t.path("in/closed")));
    ASSERT_EQ(::chmod((trash.filesFolder() + "/closed").c_str(), 0), 0);

    std::string error;
    EXPECT_TRUE(trash.empty(&error)) << error;
    EXPECT_TRUE(isEmptyFolder(trash.filesFolder()));
    EXPECT_TRUE(isEmptyFolder(trash.infoFolder()));
    EXPECT_EQ(slurp(keep), "precious");
    EXPECT_EQ(slurp(t.path("outside/dir/deep.txt")), "deep");
}

TEST_F(TrashTest, LinkedDataFolderWorksButALinkedTrashFolderIsRefused) {
    // A data folder that is a link (dotfile managers, /home -> /var/home).
    t.folder("real data");
    t.symlink(t.path("real data"), "linked data");
    Trash linked(t.path("linked data/Trash"));
    auto moved = linked.moveToTrash(t.file("doc.txt", 0, "d"));
    ASSERT_TRUE(moved.has_value());
    EXPECT_EQ(slurp(t.path("real data/Trash/files/doc.txt")), "d");

    // files/ swapped for a link out of the trash: nothing goes there, and
    // emptying touches nothing behind it.
    std::string keep = t.file("elsewhere/keep.txt", 0, "precious");
    t.folder("other/Trash/info");
    t.symlink(t.path("elsewhere"), "other/Trash/files");
    Trash hijacked(t.path("other/Trash"));
    std::string victim = t.file("victim.txt", 0, "v");
    EXPECT_FALSE(hijacked.moveToTrash(victim).has_value());
    EXPECT_EQ(slurp(victim), "v");
    std::string error;
    EXPECT_FALSE(hijacked.empty(&error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(slurp(keep), "precious");
}

struct LinkCase {
    const char* linked;  // the trash folder or one of its own, made a link out of it
};

TEST_F(TrashTest, ALinkAmongTheTrashFoldersIsRefusedNotFollowed) {
    const LinkCase cases[] = {{""}, {"/files"}, {"/info"}};
    int n = 0;
    for (const auto& c : cases) {
        const std::string at = "case" + std::to_string(++n) + "/";
        const std::string keep = t.file(at + "elsewhere/files/keep", 0, "precious");
        t.file(at + "elsewhere/info/keep.trashinfo", 0, "[Trash Info]\n");
        const std::string folder = t.path(at + "data/Trash");
        if (*c.linked == '\0') {
            t.symlink(t.path(at + "elsewhere"), at + "data/Trash");
        } else {
            for (const char* own : {"/files", "/info"})
                if (std::string(own) == c.linked)
                    t.symlink(t.path(at + "elsewhere") + own, at + "data/Trash" + own);
                else
                    t.folder(at + "data/Trash" + own);
        }
        const std::string refusal = "The Trash folder " + folder + c.linked + " is a link; Kestrova will not follow it.";
        Trash linked(folder);
        const std::string victim = t.file(at + "victim.txt", 0, "v");

        std::string error;
        EXPECT_FALSE(linked.moveToTrash(victim, &error)) << c.linked;
        EXPECT_EQ(error, refusal);
        EXPECT_EQ(slurp(victim), "v") << c.linked;
        error.clear();
        EXPECT_FALSE(linked.empty(&error)) << c.linked;
        EXPECT_EQ(error, refusal);
        EXPECT_EQ(slurp(keep), "precious") << c.linked;
        EXPECT_EQ(names(t.path(at + "elsewhere/files")), std::vector<std::string>{"keep"}) << c.linked;
        EXPECT_EQ(names(t.path(at + "elsewhere/info")), std::vector<std::string>{"keep.trashinfo"}) << c.linked;
    }
}

// The folder above the Trash exchanged for another holding a Trash of its
// own (the home exchanged by whoever may rename beside it): nothing goes
// into, or is emptied from, the one put in its place.
TEST_F(TrashTest, AnotherTrashPutInPlaceOfTheOneOpenedIsRefused) {
    ASSERT_TRUE(trash.moveToTrash(t.file("docs/a", 0, "a")));
    t.folder("other/Trash/files");
    t.file("other/Trash/info/keep.trashinfo", 0, "[Trash Info]\n");
    ASSERT_EQ(::rename(t.path("data").c_str(), t.path("data.real").c_str()), 0);
    ASSERT_EQ(::rename(t.path("other").c_str(), t.path("data").c_str()), 0);
    const std::string refusal =
        "The Trash was replaced while Kestrova was running; Kestrova will not use the one in its place.";

    const std::string victim = t.file("docs/b", 0, "b");
    std::string error;
    EXPECT_FALSE(trash.moveToTrash(victim, &error));
    EXPECT_EQ(error, refusal);
    EXPECT_EQ(slurp(victim), "b");
    error.clear();
    EXPECT_FALSE(trash.empty(&error));
    EXPECT_EQ(error, refusal);
    EXPECT_TRUE(isEmptyFolder(t.path("data/Trash/files")));
    EXPECT_EQ(names(t.path("data/Trash/info")), std::vector<std::string>{"keep.trashinfo"});
    EXPECT_EQ(slurp(t.path("data.real/Trash/files/a")), "a");

    // Once the one opened is gone, the folder at the path is the Trash.
    ASSERT_TRUE(TreeRemoval::remove(t.path("data.real"), nullptr));
    ASSERT_TRUE(trash.moveToTrash(victim, &error)) << error;
    EXPECT_EQ(slurp(t.path("data/Trash/files/b")), "b");
}

struct LongCase {
    std::string name;
    std::string encoded;  // the name as the .trashinfo writes it
    std::string ending;   // what the name in the trash must end with
};

TEST_F(TrashTest, LongNamesGetAShorterTrashNameAndKeepTheirFullPath) {
    std::string umlauts, encodedUmlauts;
    for (int i = 0; i < 125; ++i) umlauts += "\xC3\xBC", encodedUmlauts += "%C3%BC";
    const LongCase cases[] = {
        {std::string(245, 'a'), std::string(245, 'a'), std::string(245, 'a')},  // fits beside ".trashinfo"
        {std::string(246, 'b'), std::string(246, 'b'), ""},
        {std::string(246, 'c') + ".txt", std::string(246, 'c') + ".txt", ".txt"},
        {std::string(255, 'd'), std::string(255, 'd'), ""},
        {"x" + umlauts + ".md", "x" + encodedUmlauts + ".md", ".md"},  // a cut lands inside a character
        {"." + std::string(249, 'e'), "." + std::string(249, 'e'), ""},
    };
    std::set<std::string> seen;
    for (const auto& c : cases) {
        const std::string original = t.file("long/" + c.name, 0, "content");
        std::string error;
        const auto moved = trash.moveToTrash(original, &error);
        ASSERT_TRUE(moved.has_value()) << c.name.size() << ": " << error;
        const std::string name = moved->path.substr(trash.filesFolder().size() + 1);
        EXPECT_LE(name.size() + std::string(".trashinfo").size(), 255u) << name;
        EXPECT_EQ(Utf8::sanitized(name), name) << "a character cut in two";
        EXPECT_TRUE(name.ends_with(c.ending)) << name;
        if (c.name.size() <= 245)
            EXPECT_EQ(name, c.name);
        else
            EXPECT_NE(name, c.name.substr(0, name.size()));  // numbered, never passed off as the whole name
        EXPECT_TRUE(seen.insert(name).second) << name;
        const std::string info = slurp(trash.infoFolder() + "/" + name + ".trashinfo");
        EXPECT_NE(info.find("\nPath=" + t.path("long/") + c.encoded + "\n"), std::string::npos) << info;

        ASSERT_TRUE(trash.putBack(*moved, original, &error)) << error;
        EXPECT_EQ(slurp(original), "content");
        EXPECT_FALSE(present(trash.infoFolder() + "/" + name + ".trashinfo"));
        // Back in the Trash, to hold its name against the twin below.
        ASSERT_TRUE(trash.moveToTrash(original).has_value());
    }
    // Two long names that share the part kept still get a name each.
    const std::string twin = std::string(246, 'c') + ".txt";
    const auto again = trash.moveToTrash(t.file("other/" + twin, 0, "twin"));
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(slurp(again->path), "twin");
    EXPECT_EQ(names(trash.infoFolder()).size(), std::size(cases) + 1);
}

TEST_F(TrashTest, EmptyNeverEntersAnotherVolume) {
    // A folder that held a mount point keeps it when it moves to the trash;
    // emptying must not erase what lives on that volume.
    t.file("project/notes", 0, "n");
    t.folder("project/server");
    ASSERT_TRUE(trash.moveToTrash(t.path("project")));
    const std::string mountPoint = trash.filesFolder() + "/project/server";
    auto r = test::runInChild({}, [&] {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("kestrova-test", mountPoint.c_str(), "tmpfs", 0, "size=1m") != 0)
            return 77;
        int fd = ::open((mountPoint + "/remote.txt").c_str(), O_WRONLY | O_CREAT, 0644);
        if (fd < 0) return 3;
        ::close(fd);
        std::string error;
        if (trash.empty(&error)) return 1;
        if (!present(mountPoint + "/remote.txt")) return 2;
        if (present(trash.filesFolder() + "/project/notes")) return 4;
        return 0;
    });
    if (r.status == 77) GTEST_SKIP() << "cannot mount here";
    EXPECT_EQ(r.status, 0);
}

// `body` run on a thread with a stack of `bytes`, as small as some thread
// pools give their threads.
int onStackOf(std::size_t bytes, const std::function<int()>& body) {
    struct Call {
        const std::function<int()>* body;
        int result = -1;
    } call{&body};
    pthread_attr_t attr;
    ::pthread_attr_init(&attr);
    ::pthread_attr_setstacksize(&attr, bytes);
    pthread_t thread;
    const auto run = [](void* c) -> void* {
        auto* call = static_cast<Call*>(c);
        call->result = (*call->body)();
        return nullptr;
    };
    const bool started = ::pthread_create(&thread, &attr, run, &call) == 0;
    ::pthread_attr_destroy(&attr);
    if (started) ::pthread_join(thread, nullptr);
    return call.result;
}

// A folder nested far deeper than a stack can recurse (an archive bomb
// unpacked, then trashed; 15,000 levels overflow the main thread's 8 MB):
// emptying must clear it, not crash. A small stack keeps the chain short;
// the child keeps a crash from ending the suite.
TEST_F(TrashTest, EmptyClearsAFolderNestedDeeperThanAStackCouldRecurse) {
    t.chain("data/Trash/files/deep", 1000, "d", 4096);
    t.file("data/Trash/info/deep.trashinfo", 0, "[Trash Info]\n");
    t.file("data/Trash/files/beside", 0, "b");
    auto r = test::runInChild({}, [&] {
        return onStackOf(128 * 1024, [&] {
            std::string error;
            if (!trash.empty(&error)) return 1;
            return isEmptyFolder(trash.filesFolder()) && isEmptyFolder(trash.infoFolder()) ? 0 : 2;
        });
    });
    EXPECT_EQ(r.status, 0) << r.output;
    // What a failed run leaves is too deep for the fixture's own clean-up.
    if (present(trash.filesFolder() + "/deep")) TreeRemoval::remove(trash.filesFolder() + "/deep", nullptr);
}

// However deep the nesting, emptying holds a bounded number of folders open:
// with few open files allowed, a chain far deeper than that still goes.
TEST_F(TrashTest, EmptyClearsAFolderNestedDeeperThanTheFilesItMayOpen) {
    t.chain("data/Trash/files/deep", 600, "d", 0);
    t.file("data/Trash/info/deep.trashinfo", 0, "[Trash Info]\n");
    auto r = test::runInChild({}, [&] {
        const struct rlimit few {100, 100};
        if (::setrlimit(RLIMIT_NOFILE, &few) != 0) return 3;
        std::string error;
        if (!trash.empty(&error)) {
            std::printf("%s\n", error.c_str());
            return 1;
        }
        return isEmptyFolder(trash.filesFolder()) && isEmptyFolder(trash.infoFolder()) ? 0 : 2;
    });
    EXPECT_EQ(r.status, 0) << r.output;
    if (present(trash.filesFolder() + "/deep")) TreeRemoval::remove(trash.filesFolder() + "/deep", nullptr);
}

TEST(TrashHome, LivesInTheDataHome) {
    FakeTree t;
    const std::string data = t.path("data");
    auto trash = Trash::home(data);
    EXPECT_EQ(trash.folder(), data + "/Trash");
    t.file("Documents/a.txt", 0, "a");
    EXPECT_EQ(trash.moveToTrash(t.path("Documents/a.txt"))->path, data + "/Trash/files/a.txt");
}

// On the way out emptying stops before its next entry, and what is left is
// still a whole Trash: an entry with its record, no record without an entry.
TEST_F(TrashTest, EmptyingStopsOnTheWayOutLeavingAWholeTrash) {
    const std::string kept = t.file("home/kept/inner/file", 0, "k");
    ASSERT_TRUE(trash.moveToTrash(t.path("home/kept")));
    t.file("data/Trash/info/gone.trashinfo", 0, "[Trash Info]\nPath=/gone\n");
    Quitting::begin();
    std::string error;
    const bool emptied = trash.empty(&error);
    Quitting::reset();
    EXPECT_FALSE(emptied) << "stopped, not emptied";
    EXPECT_EQ(names(t.path("data/Trash/files")), std::vector<std::string>{"kept"});
    EXPECT_EQ(names(t.path("data/Trash/info")), std::vector<std::string>{"kept.trashinfo"});
    EXPECT_TRUE(present(t.path("data/Trash/files/kept/inner/file")));
}

// Wherever the way out stops emptying, what is left is a whole Trash: each
// entry with its record, each record with its entry; and so it is when only
// the entries named are removed.
TEST(TrashQuit, EmptyingStoppedAtAnyStepLeavesAWholeTrash) {
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "the entries named" : "the whole Trash");
        // Each step in turn until one past the last: that run is never stopped.
        bool stopped = true;
        long step = 0;
        for (; stopped && step < 200; ++step) {
            SCOPED_TRACE(::testing::Message() << "stopped at step " << step);
            FakeTree t("trash-stop");
            Trash trash{t.path("data/Trash")};
            t.file("home/a.txt", 0, "a");
            t.file("home/b/inner/c", 0, "c");
            t.file("home/d/1", 0, "1");
            t.file("home/d/2", 0, "2");
            t.file("home/e", 0, "e");
            std::map<std::string, TrashedEntry> moved;
            for (const char* name : {"a.txt", "b", "d", "e"}) {
                const auto entry = trash.moveToTrash(t.path("home/") + name);
                ASSERT_TRUE(entry);
                moved[t.path("home/") + name] = *entry;
            }
            Quitting::beginAfter(step);
            const bool emptied = named ? trash.expunge(moved) : trash.empty();
            stopped = Quitting::begun();
            Quitting::reset();
            const Contents left = contentsOf(trash);
            EXPECT_EQ(left.entries, left.records);
            if (!stopped) {
                EXPECT_TRUE(emptied);
                EXPECT_TRUE(left.entries.empty());
                EXPECT_TRUE(isEmptyFolder(trash.folder() + "/expunged"));
            }
        }
        EXPECT_FALSE(stopped) << "never ran to the end";
    }
}

// A Trash of `count` entries "e<n>" with their records; every third one a
// folder "e<n>/sub/f", the others a file.
void fillTrash(FakeTree& t, int count) {
    for (int n = 0; n < count; ++n) {
        const std::string name = "e" + std::to_string(n);
        t.file("data/Trash/files/" + name + (n % 3 == 0 ? "/sub/f" : ""), 0, "x");
        t.file("data/Trash/info/" + name + ".trashinfo", 0,
               "[Trash Info]\nPath=/home/" + name + "\nDeletionDate=2024-01-01T00:00:00\n");
    }
}

// An emptying in another process, and a pipe that reads as closed once it ended.
struct EmptyingChild {
    pid_t pid = -1;
    int ended = -1;

    explicit EmptyingChild(const std::string& trashFolder) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            ::close(ends[0]);
            Trash(trashFolder).empty();
            ::_exit(0);
        }
        ::close(ends[1]);
        ended = ends[0];
    }
    ~EmptyingChild() {
        if (pid > 0) kill();
        if (ended >= 0) ::close(ended);
    }
    // Ends it at once; true when that is what ended it.
    bool kill() {
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        pid = -1;
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }
};

// An emptying killed at once (SIGKILL: nothing of it runs on the way out)
// leaves a whole Trash but for at most one record whose entry it had just
// set aside; the next emptying finishes that one (here one that names no
// entry), and what was not reached stays as it was.
TEST(TrashQuit, AnEmptyingKilledAtAnyMomentLeavesAWholeTrash) {
    constexpr int kEntries = 3000;
    enum class When { recordRead, folderOpened, recordsGone };
    const struct {
        const char* name;
        When when;
        const char* held;  // held open in the Trash until the kill
    } moments[] = {
        {"a folder just set aside, its record still there", When::recordRead, "info/e300.trashinfo"},
        {"inside a folder being removed", When::folderOpened, "files/e600/sub"},
        {"once 300 records are gone", When::recordsGone, ""},
    };
    for (const auto& m : moments) {
        SCOPED_TRACE(m.name);
        FakeTree t("trash-kill");
        fillTrash(t, kEntries);
        Trash trash{t.path("data/Trash")};
        std::optional<test::HeldOpen> held;
        int watch = -1;
        if (m.when == When::recordsGone) {
            watch = ::inotify_init1(IN_CLOEXEC);
            ASSERT_GE(::inotify_add_watch(watch, trash.infoFolder().c_str(), IN_DELETE), 0);
        } else {
            held.emplace(t.path("data/Trash/") + m.held);
            if (!held->usable()) {
                std::printf("skipped: fanotify permission events need CAP_SYS_ADMIN\n");
                continue;
            }
        }
        EmptyingChild child(trash.folder());
        ASSERT_GT(child.pid, 0);
        if (held) {
            ASSERT_TRUE(held->waitForOpening(child.ended)) << "the emptying ended without opening it";
            EXPECT_TRUE(child.kill());
            held->release();
        } else {
            alignas(inotify_event) char events[64 * 1024];
            for (int gone = 0; gone < 300;) {
                pollfd ready[2] = {{watch, POLLIN, 0}, {child.ended, POLLIN, 0}};
                ASSERT_GT(::poll(ready, 2, -1), 0);
                ASSERT_TRUE(ready[0].revents & POLLIN) << "the emptying ended after " << gone << " records";
                const ssize_t n = ::read(watch, events, sizeof events);
                ASSERT_GT(n, 0);
                for (ssize_t at = 0; at < n;
                     at += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(events + at)->len)
                    ++gone;
            }
            child.kill();
            ::close(watch);
        }

        const std::set<std::string> aside = [&] {
            const auto v = names(trash.folder() + "/expunged");
            return std::set<std::string>(v.begin(), v.end());
        }();
        Contents left = contentsOf(trash);
        for (const auto& entry : left.entries) {
            ASSERT_TRUE(left.records.count(entry)) << entry << " without its record";
        }
        // A record whose entry is not in files/ can only be that of the entry just set aside.
        std::vector<std::string> bare;
        std::set_difference(left.records.begin(), left.records.end(), left.entries.begin(),
                            left.entries.end(), std::back_inserter(bare));
        ASSERT_LE(bare.size(), 1u) << "records without their entry, " << bare.front() << " among them";
        if (bare.size() == 1) {
            EXPECT_TRUE(aside.count(bare.front())) << bare.front() << ": its entry is not set aside";
        }
        EXPECT_LT(left.entries.size(), static_cast<std::size_t>(kEntries)) << "some went before the kill";

        ASSERT_TRUE(trash.expunge({}));
        left = contentsOf(trash);
        EXPECT_EQ(left.entries, left.records);
        EXPECT_TRUE(isEmptyFolder(trash.folder() + "/expunged"));
        for (const auto& entry : left.entries) {
            const int n = std::stoi(entry.substr(1));
            if (n % 3 == 0) {
                EXPECT_TRUE(present(trash.filesFolder() + "/" + entry + "/sub/f")) << entry;
            }
        }
    }
}

// An entry that cannot be removed, whole or in part, stays in the Trash with
// its record as it was; the others go.
TEST(TrashEmpty, WhatCannotBeRemovedKeepsItsRecord) {
    for (const bool named : {false, true}) {
        for (const char* stuck : {"stuck.bin", "stuck/inner/kept.bin"}) {
            SCOPED_TRACE(::testing::Message()
                         << (named ? "the entries named, " : "the whole Trash, ") << stuck);
            FakeTree t("trash-stuck");
            Trash trash{t.path("data/Trash")};
            t.file("home/" + std::string(stuck), 0, "k");
            t.file("home/stuck/inner/goes.bin", 0, "g");
            t.file("home/other/a", 0, "o");
            std::map<std::string, TrashedEntry> moved;
            for (const char* name : {"stuck", "other", "stuck.bin"}) {
                if (!present(t.path("home/") + name)) continue;
                const auto entry = trash.moveToTrash(t.path("home/") + name);
                ASSERT_TRUE(entry);
                moved[t.path("home/") + name] = *entry;
            }
            InodeFlag immutable(FS_IMMUTABLE_FL);
            if (!immutable.set(trash.filesFolder() + "/" + stuck))
                GTEST_SKIP()
                    << "the immutable attribute needs CAP_LINUX_IMMUTABLE and a file system that keeps it";
            const std::string top = std::string(stuck).substr(0, std::string(stuck).find('/'));
            const std::string record = slurp(trash.infoFolder() + "/" + top + ".trashinfo");

            std::string error;
            EXPECT_FALSE(named ? trash.expunge(moved, &error) : trash.empty(&error));
            EXPECT_TRUE(error.starts_with(TrashProblems::inTheTrash(stuck) + ": ")) << error;
            const Contents left = contentsOf(trash);
            EXPECT_EQ(left.entries, std::set<std::string>{top});
            EXPECT_EQ(left.records, std::set<std::string>{top});
            EXPECT_EQ(slurp(trash.infoFolder() + "/" + top + ".trashinfo"), record);
            EXPECT_TRUE(present(trash.filesFolder() + "/" + stuck));
            EXPECT_TRUE(isEmptyFolder(trash.folder() + "/expunged"));
        }
    }
}

// An emptying that leaves several entries behind names each of them, the
// first with why; past a few, the first ones and how many more.
TEST(TrashEmpty, WhatStaysIsNamedEntryByEntry) {
    struct Case {
        int stuck;
        std::size_t named;  // how many of them the words name
        const char* ending;
    };
    const Case cases[] = {{2, 2, ".bin\u201d."}, {4, 4, ".bin\u201d."}, {6, 4, " and 2 more items."}};
    for (const bool named : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << (named ? "the entries named, " : "the whole Trash, ") << c.stuck);
            FakeTree t("trash-stuck-several");
            Trash trash{t.path("data/Trash")};
            std::map<std::string, TrashedEntry> moved;
            InodeFlag immutable(FS_IMMUTABLE_FL);
            std::vector<std::string> stuck;
            for (int i = 0; i < c.stuck; ++i) {
                const std::string name = std::string("stuck-") + static_cast<char>('a' + i) + ".bin";
                const auto entry = trash.moveToTrash(t.file("home/" + name, 0, "k"));
                ASSERT_TRUE(entry);
                moved[t.path("home/" + name)] = *entry;
                if (!immutable.set(entry->path))
                    GTEST_SKIP()
                        << "the immutable attribute needs CAP_LINUX_IMMUTABLE and a file system that keeps it";
                stuck.push_back(TrashProblems::inTheTrash(name, false));
            }
            const auto goes = trash.moveToTrash(t.file("home/goes.bin", 0, "g"));
            ASSERT_TRUE(goes);
            moved[t.path("home/goes.bin")] = *goes;

            std::string error;
            EXPECT_FALSE(named ? trash.expunge(moved, &error) : trash.empty(&error));
            const auto count = std::count_if(stuck.begin(), stuck.end(),
                                             [&](const std::string& p) { return error.find(p) != std::string::npos; });
            EXPECT_EQ(static_cast<std::size_t>(count), c.named) << error;
            EXPECT_TRUE(error.ends_with(c.ending)) << error;
            EXPECT_NE(error.find(": it, or the folder it is in, is protected against changes."), std::string::npos) << error;
            EXPECT_EQ(contentsOf(trash).entries.size(), static_cast<std::size_t>(c.stuck));
        }
    }
}

// An entry another program left in files/ without a record, which cannot
// go, is back in files/ as it was and named where it is: set aside with no
// record it would be hidden and fail every later emptying.
TEST(TrashEmpty, AnEntryWithoutARecordThatCannotGoIsBackAsItWas) {
    for (const char* stuck : {"stray.bin", "stray/inner/kept.bin"}) {
        SCOPED_TRACE(stuck);
        FakeTree t("trash-stray");
        Trash trash{t.path("data/Trash")};
        t.folder("data/Trash/info");
        t.file("data/Trash/files/" + std::string(stuck), 0, "k");
        const std::string top = std::string(stuck).substr(0, std::string(stuck).find('/'));
        InodeFlag immutable(FS_IMMUTABLE_FL);
        if (!immutable.set(trash.filesFolder() + "/" + stuck))
            GTEST_SKIP() << "the immutable attribute needs CAP_LINUX_IMMUTABLE and a file system that keeps it";
        for (int round = 0; round < 2; ++round) {
            std::string error;
            EXPECT_FALSE(trash.empty(&error));
            EXPECT_TRUE(error.starts_with(TrashProblems::inTheTrash(stuck) + ": ")) << error;
            EXPECT_EQ(contentsOf(trash).entries, std::set<std::string>{top});
            EXPECT_TRUE(contentsOf(trash).records.empty());
            EXPECT_EQ(slurp(trash.filesFolder() + "/" + stuck), "k");
            EXPECT_TRUE(isEmptyFolder(trash.folder() + "/expunged"));
        }
    }
}

// What stays in the Trash after an emptying that failed comes back to
// files/ with its record as it was, and the words name where it is: after
// an emptying killed inside it, the next one refuses a mount in it; and
// another program took its name in files/ while it was being emptied.
TEST(TrashEmpty, WhatStaysComesBackWithItsRecord) {
    enum class Then { killedThenMounted, nameTaken };
    const struct {
        const char* what;
        Then then;
        std::string named;  // where the words say it is, as the Trash shows it
    } cases[] = {
        {"killed inside it, then a mount in it refused", Then::killedThenMounted,
         TrashProblems::inTheTrash("project/sub") + " is a mount point"},
        // Back as project.2, it is still the project the Trash shows.
        {"its name taken while it was emptied", Then::nameTaken, TrashProblems::inTheTrash("project/ro/kept.txt") + ": "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeTree t("trash-comes-back");
        Trash trash{t.path("data/Trash")};
        t.file("home/project/a.txt", 0, "a");
        t.file("home/project/sub/x", 0, "x");
        t.file("home/project/ro/kept.txt", 0, "kept");
        t.file("outside/theirs.txt", 0, "theirs");
        const auto moved = trash.moveToTrash(t.path("home/project"));
        ASSERT_TRUE(moved);
        const std::string record = slurp(trash.infoFolder() + "/project.trashinfo");
        test::HeldOpen held(trash.filesFolder() + "/project/sub");
        if (!held.usable()) GTEST_SKIP() << "fanotify permission events need CAP_SYS_ADMIN";
        std::string error;
        if (c.then == Then::killedThenMounted) {
            EmptyingChild child(trash.folder());
            ASSERT_TRUE(held.waitForOpening(child.ended)) << "the emptying ended without opening it";
            EXPECT_TRUE(child.kill());
            held.release();
            const auto r = test::runInChild({}, [&] {
                const std::string sub = trash.folder() + "/expunged/project/sub";
                if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                    ::mount(t.path("outside").c_str(), sub.c_str(), nullptr, MS_BIND, nullptr) != 0)
                    return 77;
                std::string words;
                const bool emptied = trash.empty(&words);
                std::printf("%s", words.c_str());
                return emptied ? 1 : 0;
            });
            if (r.status == 77) GTEST_SKIP() << "cannot mount here";
            EXPECT_EQ(r.status, 0) << "emptied: " << r.output;
            error = r.output;
            EXPECT_EQ(slurp(t.path("outside/theirs.txt")), "theirs");
        } else {
            InodeFlag appendOnly(FS_APPEND_FL);
            if (!appendOnly.set(trash.filesFolder() + "/project/ro"))
                GTEST_SKIP() << "the append-only attribute needs CAP_LINUX_IMMUTABLE and a file system that keeps it";
            bool emptied = true;
            std::thread emptying([&] { emptied = trash.expunge({{t.path("home/project"), *moved}}, &error); });
            const bool waited = held.waitForOpening();
            // Another program puts an entry of its own under the name, and
            // its record over ours.
            t.file("data/Trash/files/project/theirs.txt", 0, "theirs");
            t.file("data/Trash/info/project.trashinfo", 0, "[Trash Info]\nPath=/theirs\n");
            held.release();
            emptying.join();
            ASSERT_TRUE(waited) << "the emptying never opened the folder";
            EXPECT_FALSE(emptied);
            EXPECT_EQ(names(trash.filesFolder() + "/project"), std::vector<std::string>{"theirs.txt"});
            EXPECT_EQ(slurp(trash.filesFolder() + "/project.2/ro/kept.txt"), "kept");
            EXPECT_EQ(slurp(trash.infoFolder() + "/project.2.trashinfo"), record);
            EXPECT_EQ(slurp(trash.infoFolder() + "/project.trashinfo"), "[Trash Info]\nPath=/theirs\n");
        }
        EXPECT_NE(error.find(c.named), std::string::npos) << error;
        if (c.then == Then::killedThenMounted) {
            EXPECT_TRUE(present(trash.filesFolder() + "/project/sub/x"));
            EXPECT_EQ(slurp(trash.infoFolder() + "/project.trashinfo"), record);
        }
        const Contents left = contentsOf(trash);
        EXPECT_EQ(left.entries, left.records);
        EXPECT_TRUE(isEmptyFolder(trash.folder() + "/expunged"));
    }
}

std::uint64_t inodeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// ext4 gives a freed inode number to the next new file at once: the desktop
// empties the Trash, the same file is downloaded again and trashed from the
// file manager, and its entry has the clean's name, record path and inode
// number. It is not the clean's, and stays.
TEST_F(TrashTest, AReusedInodeNumberIsNeverTakenForTheEntryMoved) {
    const std::string original = t.file("Downloads/disk.iso", 0, "the clean's");
    const auto moved = trash.moveToTrash(original);
    ASSERT_TRUE(moved);
    const std::string entry = trash.filesFolder() + "/disk.iso", record = trash.infoFolder() + "/disk.iso.trashinfo";
    ASSERT_EQ(moved->record, slurp(record));
    ASSERT_EQ(::unlink(entry.c_str()), 0);
    ASSERT_EQ(::unlink(record.c_str()), 0);
    std::optional<std::string> reused;
    for (int i = 0; i < 2000 && !reused; ++i) {
        const std::string made = t.file("Downloads/part" + std::to_string(i), 0, "downloaded again");
        if (inodeOf(made) == moved->inode) reused = made;
    }
    if (!reused) GTEST_SKIP() << "this file system gave the freed inode number to none of 2,000 new files";
    ASSERT_EQ(::rename(reused->c_str(), original.c_str()), 0);

    struct Case {
        const char* what;
        std::function<void()> trashAgain;
        bool birthKnown;  // the file system keeps birth times
    };
    const Case cases[] = {
        // Within the same second its record is the very text written for the clean's.
        {"trashed again by Kestrova", [&] { ASSERT_TRUE(trash.moveToTrash(original)); }, true},
        // Without birth times the record tells them apart.
        {"trashed again by the file manager, on a file system without birth times",
         [&] {
             ASSERT_TRUE(trash.moveToTrash(original));
             t.file("data/Trash/info/disk.iso.trashinfo", 0,
                    "[Trash Info]\nPath=" + original + "\nDeletionDate=2026-12-24T10:00:00\n");
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.trashAgain();
        ASSERT_EQ(inodeOf(entry), moved->inode);
        const std::string recordNow = slurp(record);
        TrashedEntry known = *moved;
        if (!c.birthKnown) known.born.reset();

        std::string error;
        Expunged done;
        EXPECT_TRUE(trash.expunge({{original, known}}, &error, &done)) << error;
        EXPECT_EQ(done, (Expunged{0, 0, 1, 0}));
        EXPECT_EQ(slurp(entry), "downloaded again");
        EXPECT_EQ(slurp(record), recordNow);
        EXPECT_FALSE(trash.putBack(known, original, &error));
        EXPECT_EQ(slurp(entry), "downloaded again");
        TrashedEntry byNumber{entry, moved->device, moved->inode};
        byNumber.type = S_IFREG;
        ASSERT_TRUE(trash.putBack(byNumber, original));
    }
}

// Stands for a stray expunged/: what is in the way, and that removing it
// lets the Trash be emptied.
TEST_F(TrashTest, WhatStandsInPlaceOfTheSetAsideFolderIsNamed) {
    const std::string original = t.file("docs/a.txt", 0, "a");
    const auto moved = trash.moveToTrash(original);
    ASSERT_TRUE(moved);
    t.file("outside/keep.txt", 0, "theirs");
    const std::string aside = t.path("data/Trash/expunged");
    const struct {
        const char* what;
        std::function<void()> make;
        std::string error;
    } cases[] = {
        {"a link", [&] { t.symlink(t.path("outside"), "data/Trash/expunged"); },
         "The Trash cannot be emptied while a link is in the way at " + aside +
             ". Removing that link lets the Trash be emptied."},
        {"a file", [&] { t.file("data/Trash/expunged", 0, "x"); },
         "The Trash cannot be emptied while a file is in the way at " + aside +
             ". Removing that file lets the Trash be emptied."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ::rmdir(aside.c_str());
        c.make();
        std::string error;
        EXPECT_FALSE(trash.expunge({{original, *moved}}, &error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(slurp(trash.filesFolder() + "/a.txt"), "a");
        EXPECT_EQ(slurp(t.path("outside/keep.txt")), "theirs");
        ASSERT_EQ(::unlink(aside.c_str()), 0);
    }
    Expunged done;
    EXPECT_TRUE(trash.expunge({{original, *moved}}, nullptr, &done));
    EXPECT_EQ(done.removed, 1);
    EXPECT_FALSE(present(trash.filesFolder() + "/a.txt"));
}

// Emptying touches the Trash's own mount alone. A folder bind-mounted in it
// shares its device: whatever is mounted on files/, info/, expunged/ or
// anywhere below them stays as it is, and so does what it holds.
TEST_F(TrashTest, NothingMountedInTheTrashIsEmptied) {
    struct Case {
        const char* what;
        const char* at;     // below the Trash folder
        bool bind;          // the outside folder bind-mounted there; else a tmpfs
        std::string error;  // where the first problem is named, below the Trash folder
    };
    const std::string mounted = " is a mount point; Kestrova empties nothing mounted in the Trash.";
    const Case cases[] = {
        {"a folder bound on expunged/", "expunged", true,
         "/expunged" + mounted},
        {"a tmpfs on expunged/", "expunged", false,
         "/expunged" + mounted},
        {"a folder bound on files/", "files", true,
         "/files" + mounted},
        {"a folder bound on info/", "info", true,
         "/info" + mounted},
        // Without a record it comes back to files/ as it was, and is named there.
        {"a folder bound inside what a stopped emptying set aside", "expunged/left/sub", true,
         TrashProblems::inTheTrash("left/sub") + mounted},
        {"a folder bound inside an entry", "files/project/server", true,
         TrashProblems::inTheTrash("project/server") + mounted},
        {"a file bound on a file of an entry", "files/project/notes", true,
         TrashProblems::inTheTrash("project/notes") + mounted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeTree tree("trash-mounts");
        Trash trash{tree.path("data/Trash")};
        tree.file("outside/keep.txt", 0, "theirs");
        tree.file("outside/sub/deep.txt", 0, "theirs too");
        tree.file("outside-file", 0, "a file of theirs");
        tree.file("project/notes", 0, "n");
        tree.folder("project/server");
        tree.file("docs/a.txt", 0, "a");
        std::map<std::string, TrashedEntry> moved;
        for (const char* rel : {"project", "docs/a.txt"}) {
            const auto entry = trash.moveToTrash(tree.path(rel));
            ASSERT_TRUE(entry);
            moved[tree.path(rel)] = *entry;
        }
        tree.file("data/Trash/expunged/left/sub/x", 0, "left by a stopped emptying");
        const std::string target = tree.path("data/Trash/") + c.at;
        const bool file = std::string(c.at) == "files/project/notes";
        const std::string source = tree.path(file ? "outside-file" : "outside");
        auto r = test::runInChild({}, [&] {
            if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                return 77;
            if (c.bind ? ::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0
                       : ::mount("kestrova-test", target.c_str(), "tmpfs", 0, "size=1m") != 0)
                return 77;
            if (!c.bind) {
                const int fd = ::open((target + "/on-tmpfs.txt").c_str(), O_WRONLY | O_CREAT, 0644);
                if (fd < 0 || ::close(fd) != 0) return 3;
            }
            std::string error;
            const bool emptied = trash.expunge(moved, &error);
            std::printf("%s\n", error.c_str());
            if (emptied) return 1;
            if (!c.bind && !present(target + "/on-tmpfs.txt")) return 2;
            return 0;
        });
        if (r.status == 77) GTEST_SKIP() << "cannot mount here";
        EXPECT_EQ(r.status, 0) << r.output;
        // Entries as the Trash shows them, its own folders by their paths.
        EXPECT_EQ(r.output, (c.error.starts_with("/") ? tree.path("data/Trash") : "") + c.error + "\n");
        EXPECT_EQ(slurp(tree.path("outside/keep.txt")), "theirs");
        EXPECT_EQ(slurp(tree.path("outside/sub/deep.txt")), "theirs too");
        EXPECT_EQ(slurp(tree.path("outside-file")), "a file of theirs");
    }
}

// What went is counted as a measurement counts it, whatever else changes
// the free space meanwhile: a file whose links all went once, a file still
// linked from outside the Trash not at all.
TEST_F(TrashTest, ExpungeCountsWhatWentWithHardLinksOnce) {
    t.file("home/a.bin", 64 * 1024, "a");
    t.file("home/b.bin", 128 * 1024, "b");
    t.hardLink("home/b.bin", "home/b-copy.bin");
    t.file("home/c.bin", 32 * 1024, "c");
    t.hardLink("home/c.bin", "keep/c.bin");
    t.file("home/proj/src.o", 16 * 1024, "o");
    t.hardLink("home/proj/src.o", "home/proj/src-link.o");
    t.file("home/changed.txt", 0, "x");
    t.file("home/gone.txt", 0, "x");
    const std::int64_t expected = t.allocatedOf("home/a.bin") + t.allocatedOf("home/b.bin") +
                                  t.allocatedOf("home/proj") + t.allocatedOf("home/proj/src.o");
    std::map<std::string, TrashedEntry> moved;
    for (const char* name : {"a.bin", "b.bin", "b-copy.bin", "c.bin", "proj", "changed.txt", "gone.txt"}) {
        const auto entry = trash.moveToTrash(t.path("home/") + name);
        ASSERT_TRUE(entry);
        moved[t.path("home/") + name] = *entry;
    }
    // Emptied by another program, which trashed another changed.txt since.
    t.file("elsewhere/changed.txt", 0, "theirs");
    ASSERT_EQ(::unlink((trash.filesFolder() + "/changed.txt").c_str()), 0);
    ASSERT_EQ(::unlink((trash.infoFolder() + "/changed.txt.trashinfo").c_str()), 0);
    ASSERT_TRUE(trash.moveToTrash(t.path("elsewhere/changed.txt")));
    ASSERT_EQ(::unlink((trash.filesFolder() + "/gone.txt").c_str()), 0);

    Expunged done;
    std::string error;
    EXPECT_TRUE(trash.expunge(moved, &error, &done)) << error;
    EXPECT_EQ(done, (Expunged{5, expected, 1, 1}));
    EXPECT_EQ(names(trash.filesFolder()), std::vector<std::string>{"changed.txt"});
    EXPECT_TRUE(present(t.path("keep/c.bin")));
}

// A live session's or a container's home: overlayfs whose layers lie on two
// file systems, so (xino=off, Debian's default) a file shows its layer's
// device, not the overlay's. It is all one mount, the Trash's own: a new
// file, a file of the lower layer and a folder holding a file, all moved to
// the Trash, go; and an entry an earlier emptying left set aside, its record
// still there, goes with the next one.
TEST(TrashMounts, AnOverlayHomeWithLayersOnTwoFileSystemsIsEmptied) {
    FakeTree tree("trash-overlay");
    const std::string home = tree.path("home");
    for (const char* made : {"lower", "upper", "home"}) tree.folder(made);
    auto r = inOwnMounts([&] {
        if (::mount("kestrova-lower", tree.path("lower").c_str(), "tmpfs", 0, "size=8m") != 0 ||
            ::mount("kestrova-upper", tree.path("upper").c_str(), "tmpfs", 0, "size=8m") != 0) {
            std::printf("tmpfs cannot be mounted here");
            return 77;
        }
        tree.file("lower/layer/old.txt", 0, "from the lower layer");
        tree.folder("upper/layer");
        tree.folder("upper/work");
        const std::string options = "lowerdir=" + tree.path("lower/layer") + ",upperdir=" + tree.path("upper/layer") +
                                    ",workdir=" + tree.path("upper/work") + ",xino=off";
        if (::mount("kestrova-home", home.c_str(), "overlay", 0, options.c_str()) != 0) {
            std::printf("overlayfs cannot be mounted here");
            return 77;
        }
        ChildChecks check;
        Trash trash{home + "/.local/share/Trash"};
        tree.file("home/new.txt", 0, "new");
        tree.file("home/project/src/main.c", 0, "int main;");
        tree.file("home/left.txt", 0, "set aside before");
        std::map<std::string, TrashedEntry> moved;
        for (const char* name : {"new.txt", "old.txt", "project"}) {
            std::string error;
            const auto entry = trash.moveToTrash(home + "/" + name, &error);
            check.expect(entry.has_value(), std::string(name) + " not moved: " + error);
            if (entry) moved[home + "/" + name] = *entry;
        }
        // An earlier emptying's refusal left it set aside, its record in info/.
        check.expect(trash.moveToTrash(home + "/left.txt").has_value(), "left.txt not moved");
        tree.folder("home/.local/share/Trash/expunged");
        check.expect(::rename((trash.filesFolder() + "/left.txt").c_str(), (trash.folder() + "/expunged/left.txt").c_str()) == 0,
                     "left.txt not set aside");
        check.expect(statxOf(trash.filesFolder() + "/new.txt").stx_dev_minor != statxOf(trash.folder()).stx_dev_minor,
                     "the layers' files show the overlay's device: nothing to test");

        std::string error;
        Expunged done;
        check.expect(trash.expunge(moved, &error, &done), "not emptied: " + error);
        check.expect(done == Expunged{3, done.freed, 0, 0},
                     "removed " + std::to_string(done.removed) + ", changed " + std::to_string(done.changed) +
                         ", gone " + std::to_string(done.gone));
        for (const char* part : {"files", "info", "expunged"})
            check.expect(isEmptyFolder(trash.folder() + "/" + part), std::string(part) + "/ is not empty");
        return check.status();
    });
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

// Where the Trash cannot take an entry because it lies on another mount,
// the words say what deleting it would do. On an overlay home a folder its
// lower layer holds cannot move even within the home's own mount: deleting
// it frees only what was added to it here, if anything, and where the upper
// layer is out of sight Kestrova says it cannot tell. A file on a read-only
// bind mount cannot be deleted either; one reached through a bind mount of
// a folder of the home is the very file there, which deleting it deletes;
// only a file on another disk mounted in the home is one whose space
// deleting it gives back. Each stays where it was.
TEST(TrashMounts, WhatCannotLeaveItsMountGetsTrueWords) {
    using Added = TrashProblems::Added;
    FakeTree tree("trash-across");
    const std::string home = tree.path("home");
    for (const char* made : {"lower", "upper", "home", "shelf"}) tree.folder(made);
    tree.file("shelf/film.mkv", 0, "on a read-only mount");
    auto r = inOwnMounts([&] {
        const auto mountTmpfs = [](const std::string& at, const char* size = "size=8m") {
            return ::mount("kestrova-test", at.c_str(), "tmpfs", 0, size) == 0;
        };
        if (!mountTmpfs(tree.path("lower")) || !mountTmpfs(tree.path("upper"))) {
            std::printf("tmpfs cannot be mounted here");
            return 77;
        }
        tree.file("lower/layer/project/src/main.c", 0, "int main;");
        tree.file("lower/layer/cache/from-the-image.bin", 0, "came with the image");
        tree.folder("upper/layer");
        tree.folder("upper/work");
        // Folders of the lower layer move only where the home asks overlayfs
        // to redirect them, which no distribution's default does.
        const std::string options = "lowerdir=" + tree.path("lower/layer") + ",upperdir=" + tree.path("upper/layer") +
                                    ",workdir=" + tree.path("upper/work") + ",redirect_dir=off";
        if (::mount("kestrova-home", home.c_str(), "overlay", 0, options.c_str()) != 0) {
            std::printf("overlayfs cannot be mounted here");
            return 77;
        }
        const std::string disk = tree.folder("home/disk"), shelf = tree.folder("home/shelf");
        const std::string mirror = tree.folder("home/mirror"), diskDocs = tree.folder("home/disk-docs");
        tree.file("home/Documents/doc.bin", 0, "the one copy");
        if (!mountTmpfs(disk) || ::mount(tree.path("shelf").c_str(), shelf.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            ::mount(nullptr, shelf.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0 ||
            ::mount((home + "/Documents").c_str(), mirror.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            !present(tree.file("home/disk/Documents/notes.txt", 0, "the one copy there")) ||
            ::mount((disk + "/Documents").c_str(), diskDocs.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            std::printf("the home's own mounts cannot be made here");
            return 77;
        }
        tree.file("home/disk/big.iso", 0, "on another disk");
        // The user fills the cache that came with the image.
        constexpr std::int64_t kAdded = 1024 * 1024;
        tree.file("home/cache/added.bin", kAdded, "a");
        struct Case {
            std::string path;
            std::string words;
            bool deletingFrees;  // whether the words may offer deleting it to give space back
        };
        const Case cases[] = {
            {home + "/project", TrashProblems::notMovedFromLowerLayer("project", Added::nothing), false},
            {home + "/cache", TrashProblems::notMovedFromLowerLayer("cache", Added::something), true},
            {shelf + "/film.mkv", TrashProblems::notMoved("film.mkv", EROFS), false},
            {mirror + "/doc.bin",
             TrashProblems::notMovedMirrored("doc.bin", home + "/Documents/doc.bin", mirror, home + "/Documents", true),
             false},
            {diskDocs + "/notes.txt",
             TrashProblems::notMovedMirrored("notes.txt", disk + "/Documents/notes.txt", diskDocs, disk + "/Documents",
                                             false),
             false},
            {disk + "/big.iso", TrashProblems::notMoved("big.iso", EXDEV), true},
        };
        ChildChecks check;
        Trash trash{home + "/.local/share/Trash"};
        const auto refused = [&](const Case& c) {
            std::string error;
            check.expect(!trash.moveToTrash(c.path, &error), c.path + " was moved");
            check.expect(error == c.words, c.path + ": " + error);
            check.expect((error.find("instead frees") != std::string::npos) == c.deletingFrees,
                         c.path + " is offered for deletion untruly: " + error);
            check.expect(present(c.path), c.path + " is not where it was");
        };
        for (const auto& c : cases) refused(c);
        check.expect(isEmptyFolder(trash.filesFolder()) && isEmptyFolder(trash.infoFolder()),
                     "the Trash keeps something of a move that did not happen");
        // Deleting the filled cache gives back what was added to it.
        struct statvfs before {}, after {};
        check.expect(::statvfs(home.c_str(), &before) == 0, "no free space before");
        std::filesystem::remove_all(home + "/cache");
        check.expect(::statvfs(home.c_str(), &after) == 0, "no free space after");
        const auto freed = static_cast<std::int64_t>(after.f_bfree - before.f_bfree) *
                           static_cast<std::int64_t>(after.f_frsize);
        check.expect(freed >= kAdded, "deleting the cache freed " + std::to_string(freed));
        // Its upper layer out of sight, as a container sees the host's path.
        check.expect(mountTmpfs(tree.path("upper"), "size=4m"), "the upper layer's path cannot be covered");
        refused({home + "/project", TrashProblems::notMovedFromLowerLayer("project", Added::unknown), true});
        return check.status();
    });
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

// A project made as a btrfs subvolume has a device number of its own but is
// no mount: trashed whole, it is the Trash's own and goes.
TEST(TrashMounts, ABtrfsSubvolumeTrashedWholeIsEmptied) {
    FakeTree tree("trash-btrfs");
    auto r = inOwnMounts([&] {
        if (const auto why = mountImage(tree, "disk", "/usr/sbin/mkfs.btrfs", {"-q", "-f"}, 200)) {
            std::printf("%s", why->c_str());
            return 77;
        }
        ChildChecks check;
        Trash trash{tree.path("disk/data/Trash")};
        tree.folder("disk/home");
        const std::string project = tree.path("disk/home/project");
        struct btrfs_ioctl_vol_args args {};
        std::snprintf(args.name, sizeof args.name, "project");
        const int parent = ::open(tree.path("disk/home").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const bool made = parent >= 0 && ::ioctl(parent, BTRFS_IOC_SUBVOL_CREATE, &args) == 0;
        if (parent >= 0) ::close(parent);
        if (!made) {
            std::printf("no btrfs subvolume can be made here");
            return 77;
        }
        tree.file("disk/home/project/src/main.c", 0, "int main;");
        tree.file("disk/home/project/README", 0, "r");
        tree.file("disk/home/notes.txt", 0, "n");
        check.expect(statxOf(project).stx_dev_minor != statxOf(tree.path("disk/home")).stx_dev_minor,
                     "the subvolume shares its parent's device: nothing to test");
        std::map<std::string, TrashedEntry> moved;
        for (const std::string& path : {project, tree.path("disk/home/notes.txt")}) {
            std::string error;
            const auto entry = trash.moveToTrash(path, &error);
            check.expect(entry.has_value(), path + " not moved: " + error);
            if (entry) moved[path] = *entry;
        }
        std::string error;
        Expunged done;
        check.expect(trash.expunge(moved, &error, &done), "not emptied: " + error);
        check.expect(done.removed == 2, "removed " + std::to_string(done.removed));
        for (const char* part : {"files", "info", "expunged"})
            check.expect(isEmptyFolder(trash.folder() + "/" + part), std::string(part) + "/ is not empty");
        return check.status();
    });
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

// Where the file system keeps no birth time (ext4 with 128-byte inodes, some
// FUSE and network homes), a change time is to the second at best, and a
// record written within that second reads as Kestrova's. Another program
// empties the clean's entry and trashes a new file from the same path, which
// gets the freed inode number and a record of the same text: it is not the
// clean's, and stays. The clean's own entries still go.
TEST(TrashMounts, WithoutBirthTimesAReTrashWithinTheSecondIsKept) {
    FakeTree tree("trash-nobirth");
    auto r = inOwnMounts([&] {
        if (const auto why = mountImage(tree, "disk", "/usr/sbin/mkfs.ext4", {"-q", "-F", "-I", "128"}, 64)) {
            std::printf("%s", why->c_str());
            return 77;
        }
        ChildChecks check;
        Trash trash{tree.path("disk/data/Trash")};
        const std::string original = tree.file("disk/Downloads/disk.iso", 0, "the clean's");
        const auto moved = trash.moveToTrash(original);
        if (!moved) return 2;
        if (statxOf(moved->path).stx_mask & STATX_BTIME) {
            std::printf("this ext4 keeps birth times");
            return 77;
        }
        // The other program, in plain calls: empties the clean's entry, makes
        // the file anew until it gets the freed inode number, trashes it.
        const std::string entry = trash.filesFolder() + "/disk.iso", record = trash.infoFolder() + "/disk.iso.trashinfo";
        ::unlink(entry.c_str());
        ::unlink(record.c_str());
        bool reused = false;
        for (int i = 0; i < 200 && !reused; ++i) {
            const std::string made = tree.file("disk/Downloads/part" + std::to_string(i), 0, "downloaded again");
            reused = statxOf(made).stx_ino == moved->inode && ::rename(made.c_str(), entry.c_str()) == 0;
        }
        if (!reused) {
            std::printf("ext4 gave the freed inode number to none of 200 new files");
            return 77;
        }
        const int fd = ::open(record.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        check.expect(fd >= 0 && ::write(fd, moved->record.data(), moved->record.size()) ==
                                    static_cast<ssize_t>(moved->record.size()),
                     "the other program's record not written");
        if (fd >= 0) ::close(fd);

        Expunged done;
        std::string error;
        check.expect(trash.expunge({{original, *moved}}, &error, &done), "not emptied: " + error);
        check.expect(done == Expunged{0, 0, 1, 0}, "the new file not counted as changed: removed " +
                                                       std::to_string(done.removed));
        check.expect(slurp(entry) == "downloaded again", "the new file is gone");
        check.expect(slurp(record) == moved->record, "its record is gone");
        check.expect(!trash.putBack(*moved, original), "the new file was put back as the clean's");

        // The clean's own entry is known as such after its set-aside too.
        const std::string mine = tree.file("disk/Downloads/mine.iso", 0, "mine");
        const auto again = trash.moveToTrash(mine);
        check.expect(again && trash.expunge({{mine, *again}}, &error, &done) && done.removed == 1,
                     "the clean's own entry did not go: " + error);
        return check.status();
    });
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

TEST(TreeRemovalQuit, ARemovalStopsOnTheWayOutAndSaysSo) {
    FakeTree t("tree-quit");
    t.file("tree/a/b/c", 0, "x");
    Quitting::begin();
    std::string error;
    const bool removed = TreeRemoval::remove(t.path("tree"), &error);
    Quitting::reset();
    EXPECT_FALSE(removed);
    EXPECT_NE(error.find(t.path("tree")), std::string::npos) << error;
    EXPECT_TRUE(present(t.path("tree/a/b/c")));
}

}  // namespace
}  // namespace kestrova
