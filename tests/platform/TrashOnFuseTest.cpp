// The Trash on FUSE homes, whose attributes the kernel caches for a while,
// whose inode numbers may be given anew, whose times may have whole seconds
// only, and which may be mounted anew while Kestrova runs: the entry a clean
// moved is known for what it is, and nothing else is taken for it.
#include "platform/Trash.h"
#include "platform/TrashedEntry.h"
#include "tests/platform/TrashFixtures.h"
#include "tests/support/FakeTree.h"
#include "tests/support/OwnMounts.h"
#include "tests/support/Slurp.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <string>

namespace kestrova {
namespace {

using test::ChildChecks;
using test::FakeTree;
using test::slurp;

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::int64_t changedSecond(const std::string& path) { return test::statxOf(path).stx_ctime.tv_sec; }

// The kernel forgets the inodes it does not use: a FUSE server may number
// them anew when they are looked up again.
bool dropInodeCaches() {
    ::sync();
    std::ofstream drop("/proc/sys/vm/drop_caches");
    drop << "2\n";
    drop.flush();
    return static_cast<bool>(drop);
}

int skipped(const std::string& why) {
    std::printf("%s", why.c_str());
    return 77;
}

// Another client of a shared home empties the clean's entry and trashes a
// file of the same path and record beneath the mount, within the second
// the kernel keeps the mount's attributes: the Trash reads the file system
// itself, so the other program's entry stays.
TEST(TrashOnBindfs, AChangeBeneathTheMountKeepsTheOtherProgramsEntry) {
    FakeTree tree("trash-fuse-beneath");
    const std::string disk = tree.folder("disk"), home = tree.folder("home");
    auto r = test::onBindfs(disk, home, [&] {
        ChildChecks check;
        Trash trash{home + "/data/Trash"};
        const std::string original = tree.file("home/Downloads/disk.iso", 0, "the clean's");
        const auto moved = trash.moveToTrash(original);
        if (!moved) return 2;
        // The kernel has the entry's attributes cached now.
        check.expect(slurp(moved->path) == "the clean's", "the clean's entry reads otherwise");
        const std::string below = disk + "/data/Trash/files/disk.iso";
        ::unlink(below.c_str());
        writeFile(below + ".part", "the other's");
        ::rename((below + ".part").c_str(), below.c_str());

        Expunged done;
        std::string error;
        check.expect(trash.expunge({{original, *moved}}, &error, &done), "not emptied: " + error);
        check.expect(done == Expunged{0, 0, 1, 0}, "the other program's entry not counted as changed: removed " +
                                                       std::to_string(done.removed));
        check.expect(slurp(below) == "the other's", "the other program's entry is gone");
        check.expect(!trash.putBack(*moved, original, &error), "the other program's entry was put back");
        return check.status();
    });
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

// Over a disk that keeps whole seconds (ext4 with 128-byte inodes), another
// program trashes a file of the same path within the second of the clean's
// move, with a record of the same text: its size or its modification time
// tells it apart. The clean's own entry still goes.
TEST(TrashOnBindfs, AReTrashWithinTheSecondOverWholeSecondTimesStays) {
    struct Case {
        const char* what;
        const char* text;  // the clean's entry holds "AAAA", modified in 2020
        bool sameTime;     // the other file modified in the same second as the clean's
    };
    const Case cases[] = {{"another size", "BBBBBBBB", true}, {"another modification time", "BBBB", false}};
    FakeTree tree("trash-fuse-seconds");
    auto r = test::inOwnMounts([&] {
        if (const auto why = mountImage(tree, "disk", "/usr/sbin/mkfs.ext4", {"-q", "-F", "-I", "128"}, 64))
            return skipped(*why);
        const std::string disk = tree.path("disk"), home = tree.folder("home");
        test::BindfsMount mount(disk, home);
        if (mount.problem()) return skipped(*mount.problem());
        ChildChecks check;
        Trash trash{home + "/data/Trash"};
        for (const auto& c : cases) {
            const std::string original = tree.file("home/Downloads/disk.iso", 0, "AAAA");
            tree.setTimes("home/Downloads/disk.iso", 1577836800);
            std::optional<TrashedEntry> moved;
            const std::string below = disk + "/data/Trash/files/disk.iso";
            // Within one second of the move, or the change time alone tells.
            for (int tries = 0; tries < 5; ++tries) {
                moved = trash.moveToTrash(original);
                if (!moved) return 2;
                if (moved->born) return skipped("this file system keeps birth times");
                const std::string text = slurp(trash.infoFolder() + "/disk.iso.trashinfo");
                ::unlink(below.c_str());
                ::unlink((disk + "/data/Trash/info/disk.iso.trashinfo").c_str());
                writeFile(disk + "/part", c.text);
                if (c.sameTime) {
                    const struct timespec times[2] = {{1577836800, 0}, {1577836800, 0}};
                    ::utimensat(AT_FDCWD, (disk + "/part").c_str(), times, 0);
                }
                ::rename((disk + "/part").c_str(), below.c_str());
                writeFile(disk + "/data/Trash/info/disk.iso.trashinfo", text);
                if (moved->changed && changedSecond(below) == moved->changed->seconds) break;
                ::unlink(below.c_str());
                ::unlink((disk + "/data/Trash/info/disk.iso.trashinfo").c_str());
                tree.file("home/Downloads/disk.iso", 0, "AAAA");
                tree.setTimes("home/Downloads/disk.iso", 1577836800);
            }
            check.expect(moved && moved->changed && moved->changed->nanoseconds == 0,
                         std::string(c.what) + ": the change time is not whole seconds here");
            Expunged done;
            std::string error;
            check.expect(trash.expunge({{original, *moved}}, &error, &done), "not emptied: " + error);
            check.expect(done == Expunged{0, 0, 1, 0}, std::string(c.what) + ": the other file was taken for the clean's");
            check.expect(slurp(below) == c.text, std::string(c.what) + ": the other file is gone");
            ::unlink(below.c_str());
            ::unlink((disk + "/data/Trash/info/disk.iso.trashinfo").c_str());
        }
        // The clean's own entry is known as such, after its set-aside too.
        const std::string mine = tree.file("home/Downloads/mine.iso", 0, "mine");
        const auto again = trash.moveToTrash(mine);
        Expunged done;
        std::string error;
        check.expect(again && trash.expunge({{mine, *again}}, &error, &done) && done.removed == 1,
                     "the clean's own entry did not go: " + error);
        return check.status();
    });
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

// Another program empties the clean's entry and, within the second of the
// clean's move, trashes a file from the same path with the same size and
// modification time, on homes where nothing of the file tells the two apart:
// bindfs over whole-second change times, and exfat-fuse (whose change time
// is its modification time). Only the record of the clean's own move does:
// whether the other record is the desktop's (same path, same date) or another
// Kestrova's, the other program's entry stays through the clean's Empty Trash
// and is not put back by its Undo. The clean's own entries still are.
TEST(TrashOnFuse, ASameSecondReTrashOfTheSamePathSizeAndTimeIsNeverTaken) {
    enum class Other { desktop, anotherKestrova };
    enum class Action { emptyTrash, undo };
    struct Home {
        const char* what;
        // Mounts the home at tree/home; the reason where it cannot.
        std::function<std::optional<std::string>(FakeTree&, std::optional<test::BindfsMount>&,
                                                 std::optional<test::ExfatMount>&)>
            mount;
    };
    const Home homes[] = {
        {"bindfs over ext4 -I 128",
         [](FakeTree& tree, std::optional<test::BindfsMount>& bindfs, std::optional<test::ExfatMount>&) {
             if (auto why = mountImage(tree, "disk", "/usr/sbin/mkfs.ext4", {"-q", "-F", "-I", "128"}, 64))
                 return why;
             bindfs.emplace(tree.path("disk"), tree.folder("home"));
             return bindfs->problem();
         }},
        {"exfat-fuse",
         [](FakeTree& tree, std::optional<test::BindfsMount>&, std::optional<test::ExfatMount>& exfat) {
             exfat.emplace(tree, "home", 64);
             return exfat->problem();
         }},
    };
    bool ran = false;
    std::string skips;
    for (const auto& home : homes) {
        SCOPED_TRACE(home.what);
        FakeTree tree("trash-fuse-retrash");
        auto r = test::inOwnMounts([&] {
            std::optional<test::BindfsMount> bindfs;
            std::optional<test::ExfatMount> exfat;
            if (const auto why = home.mount(tree, bindfs, exfat)) return skipped(*why);
            ChildChecks check;
            Trash trash{tree.path("home/data/Trash")};
            const std::string entry = trash.filesFolder() + "/disk.iso";
            const std::string record = trash.infoFolder() + "/disk.iso.trashinfo";
            const auto download = [&](const char* text) {
                const std::string path = tree.file("home/Downloads/disk.iso", 0, text);
                tree.setTimes("home/Downloads/disk.iso", 1577836800);
                return path;
            };
            for (const Other other : {Other::desktop, Other::anotherKestrova}) {
                for (const Action action : {Action::emptyTrash, Action::undo}) {
                    const std::string row = std::string(other == Other::desktop ? "the desktop's" : "another Kestrova's") +
                                            (action == Action::emptyTrash ? " record, Empty Trash: " : " record, Undo: ");
                    const std::string original = tree.path("home/Downloads/disk.iso");
                    std::optional<TrashedEntry> moved;
                    // Within the second of the move, or the change time alone tells.
                    bool alike = false;
                    for (int tries = 0; tries < 5 && !alike; ++tries) {
                        if (!trash.empty()) return 2;
                        download("mine");
                        moved = trash.moveToTrash(original);
                        if (!moved) return 2;
                        if (moved->born) return skipped("this home keeps birth times");
                        // The other program empties the clean's entry and trashes
                        // its own download of the same path.
                        const std::string written = slurp(record);
                        const std::string desktops = written.substr(0, written.find('\n', written.find("DeletionDate=")) + 1);
                        ::unlink(entry.c_str());
                        ::unlink(record.c_str());
                        download("hers");
                        if (other == Other::desktop) {
                            const int fd = ::open(record.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
                            const bool wrote = fd >= 0 && ::write(fd, desktops.data(), desktops.size()) ==
                                                              static_cast<ssize_t>(desktops.size());
                            if (fd >= 0) ::close(fd);
                            if (!wrote || ::rename(original.c_str(), entry.c_str()) != 0) return 2;
                        } else {
                            const auto theirs = Trash{trash.folder()}.moveToTrash(original);
                            if (!theirs || theirs->path != entry) return 2;
                        }
                        const auto f = trashFactsOf(AT_FDCWD, entry.c_str(), true);
                        alike = f && identityOf(*f, AT_FDCWD, entry.c_str(), *moved) == Identity::same;
                    }
                    check.expect(alike, row + "the entries were not alike in size and times within 5 tries");
                    if (action == Action::emptyTrash) {
                        Expunged done;
                        std::string error;
                        check.expect(trash.expunge({{original, *moved}}, &error, &done), row + "not emptied: " + error);
                        check.expect(done == Expunged{0, 0, 1, 0},
                                     row + "the other's entry was taken: removed " + std::to_string(done.removed));
                    } else {
                        std::string error;
                        check.expect(!trash.putBack(*moved, original, &error), row + "the other's entry was put back");
                        check.expect(error == "It is not in the Trash any more.", row + "said: " + error);
                        check.expect(!test::present(original), row + "something is where the clean's was");
                    }
                    check.expect(slurp(entry) == "hers", row + "the other's entry is gone");
                    check.expect(test::present(record), row + "the other's record is gone");
                }
            }
            // The clean's own entries on this home still go, and come back.
            if (!trash.empty()) return 2;
            const std::string a = download("a"), b = tree.file("home/Downloads/b.iso", 0, "b");
            const auto movedA = trash.moveToTrash(a), movedB = trash.moveToTrash(b);
            if (!movedA || !movedB) return 2;
            Expunged done;
            std::string error;
            check.expect(trash.expunge({{a, *movedA}}, &error, &done) && done.removed == 1,
                         "the clean's own entry did not go: " + error);
            check.expect(trash.putBack(*movedB, b, &error) && slurp(b) == "b",
                         "the clean's own entry did not come back: " + error);
            return check.status();
        });
        if (r.status == 77) {
            skips += std::string(home.what) + ": " + r.output + "; ";
            continue;
        }
        ran = true;
        EXPECT_EQ(r.status, 0) << r.output;
    }
    if (!ran) GTEST_SKIP() << skips;
}

// A home mounted anew between a clean and its Empty Trash or Undo (a
// network or FUSE home that reconnected, with another device number) is
// the same Trash, and the clean's entries are still known.
TEST(TrashOnBindfs, AHomeMountedAnewIsTheSameTrash) {
    FakeTree tree("trash-fuse-remount");
    const std::string disk = tree.folder("disk"), home = tree.folder("home");
    auto r = test::inOwnMounts([&] {
        test::BindfsMount mount(disk, home);
        if (mount.problem()) return skipped(*mount.problem());
        ChildChecks check;
        Trash trash{home + "/data/Trash"};
        const std::string a = tree.file("home/Downloads/a.iso", 0, "a"), b = tree.file("home/project/inside", 0, "b");
        const auto movedA = trash.moveToTrash(a);
        const auto movedB = trash.moveToTrash(tree.path("home/project"));
        if (!movedA || !movedB) return 2;
        const auto device = [&] {
            const auto sx = test::statxOf(home);
            return std::make_pair(sx.stx_dev_major, sx.stx_dev_minor);
        };
        const auto before = device();
        if (const auto why = mount.remount()) return skipped(*why);
        check.expect(device() != before, "the home kept its device number");

        Expunged done;
        std::string error;
        check.expect(trash.expunge({{a, *movedA}}, &error, &done), "not emptied: " + error);
        check.expect(done == Expunged{1, done.freed, 0, 0}, "the clean's entry did not go: " + error);
        check.expect(!test::present(disk + "/data/Trash/files/a.iso"), "a.iso is still in the Trash");
        error.clear();
        check.expect(trash.putBack(*movedB, tree.path("home/project"), &error), "not put back: " + error);
        check.expect(slurp(disk + "/project/inside") == "b", "the folder is not back whole");
        return check.status();
    });
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

// exfat-fuse numbers an inode anew once the kernel has forgotten it: the
// clean's own untouched entries are still known, to empty and to put back.
TEST(TrashOnExfat, EntriesNumberedAnewAreStillTheClean) {
    FakeTree tree("trash-exfat");
    auto r = test::inOwnMounts([&] {
        test::ExfatMount mount(tree, "home", 64);
        if (mount.problem()) return skipped(*mount.problem());
        ChildChecks check;
        Trash trash{tree.path("home/data/Trash")};
        std::map<std::string, TrashedEntry> moved;
        for (const char* rel : {"home/Downloads/a.iso", "home/project/inside", "home/Downloads/b.iso",
                                "home/other/inside"})
            tree.file(rel, 0, rel);
        for (const char* rel : {"home/Downloads/a.iso", "home/project", "home/Downloads/b.iso", "home/other"}) {
            const auto entry = trash.moveToTrash(tree.path(rel));
            if (!entry) return 2;
            moved[tree.path(rel)] = *entry;
        }
        const auto before = test::statxOf(moved.begin()->second.path).stx_ino;
        if (!dropInodeCaches()) return skipped("the inode caches cannot be dropped here");
        if (test::statxOf(moved.begin()->second.path).stx_ino == before)
            return skipped("this exfat-fuse kept its inode numbers");

        std::string error;
        for (const char* rel : {"home/Downloads/b.iso", "home/other"}) {
            check.expect(trash.putBack(moved.at(tree.path(rel)), tree.path(rel), &error),
                         std::string(rel) + " not put back: " + error);
            moved.erase(tree.path(rel));
        }
        check.expect(slurp(tree.path("home/other/inside")) == "home/other/inside", "the folder is not back whole");
        dropInodeCaches();
        Expunged done;
        check.expect(trash.expunge(moved, &error, &done), "not emptied: " + error);
        check.expect(done == Expunged{2, done.freed, 0, 0},
                     "the clean's entries did not go: changed " + std::to_string(done.changed));
        check.expect(test::contentsOf(trash).entries.empty(), "something is left in the Trash");
        return check.status();
    });
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

}  // namespace
}  // namespace kestrova
