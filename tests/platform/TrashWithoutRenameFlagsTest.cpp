// Homes whose file system refuses rename flags (FUSE, NFS, CephFS, 9p):
// every move in and out of the Trash still works there, and none replaces
// a name that is taken.
#include "platform/FileClone.h"
#include "platform/NoReplaceRename.h"
#include "platform/Trash.h"
#include "tests/platform/TrashFixtures.h"
#include "tests/support/ChildRun.h"
#include "tests/support/FakeTree.h"
#include "tests/support/HeldOpen.h"
#include "tests/support/OwnMounts.h"
#include "tests/support/Slurp.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

namespace kestrova {
namespace {

using test::FakeTree;
using test::present;
using test::slurp;

using Home = test::RenameFlagHome;

std::string shape(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return "nothing";
    if (S_ISLNK(st.st_mode)) {
        char target[256] = {};
        const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
        return "link to " + std::string(target, n > 0 ? static_cast<std::size_t>(n) : 0);
    }
    if (S_ISDIR(st.st_mode))
        return std::filesystem::is_empty(path) ? "empty folder" : "folder holding " + slurp(path + "/inside");
    return "file " + slurp(path);
}

class TrashWithoutRenameFlags : public ::testing::TestWithParam<Home> {};

// A clean moves a file, a folder and a link to the Trash, where entries
// without records hold their names; one is put back; two more are put
// back while something new takes their place; the clean's entries are
// emptied from the Trash, where a stopped emptying left others of their
// names set aside; then the whole Trash is.
TEST_P(TrashWithoutRenameFlags, ACleanPutBackAndEmptyTrashWork) {
    FakeTree tree("trash-noflags");
    const std::string home = tree.path("home");
    auto r = test::onHome(GetParam(), tree, refuseRenameFlagsForTests, [&] {
        test::ChildChecks check;
        Trash trash{home + "/.local/share/Trash"};
        const std::string files = trash.filesFolder() + "/";
        tree.file("home/Downloads/debian.iso", 0, "mine");
        tree.file("home/project/inside", 0, "mine");
        tree.symlink("debian.iso", "home/Downloads/notes");
        tree.file("home/.local/share/Trash/files/debian.iso", 0, "stray");
        tree.file("home/.local/share/Trash/files/project/inside", 0, "stray");

        const struct {
            std::string path, inTrash, shape;
        } entries[] = {
            {home + "/Downloads/debian.iso", files + "debian.2.iso", "file mine"},
            {home + "/project", files + "project.2", "folder holding mine"},
            {home + "/Downloads/notes", files + "notes", "link to debian.iso"},
        };
        std::map<std::string, TrashedEntry> moved;
        for (const auto& e : entries) {
            std::string error;
            const auto entry = trash.moveToTrash(e.path, &error);
            check.expect(entry && entry->path == e.inTrash, e.path + " not moved as it should: " + error);
            check.expect(shape(e.path) == "nothing" && shape(e.inTrash) == e.shape,
                         e.path + " is not in the Trash");
            if (entry) moved[e.path] = *entry;
        }
        check.expect(
            shape(files + "debian.iso") == "file stray" && shape(files + "project") == "folder holding stray",
            "a name held in the Trash was taken");

        std::string error;
        const bool back = trash.putBack(moved[entries[2].path], entries[2].path, &error);
        check.expect(back, "notes not put back: " + error);
        check.expect(shape(entries[2].path) == entries[2].shape && shape(entries[2].inTrash) == "nothing",
                     "notes is not back");

        // Something new takes each name while its put-back reads the record.
        for (const auto& e : {entries[0], entries[1]}) {
            const std::string name = e.inTrash.substr(files.size());
            const std::string record = trash.infoFolder() + "/" + name + ".trashinfo";
            test::HeldOpen held(record);
            if (!held.usable()) {
                check.expect(shape(record) != "nothing", record + " is missing");
                std::printf("skipped a put-back onto a name taken meanwhile: fanotify needs CAP_SYS_ADMIN\n");
                break;
            }
            bool putBack = true;
            std::string why;
            std::thread putting([&] { putBack = trash.putBack(moved[e.path], e.path, &why); });
            const bool waited = held.waitForOpening();
            if (e.shape.starts_with("file"))
                tree.file(e.path.substr(tree.root().size() + 1), 0, "new");
            else
                tree.file(e.path.substr(tree.root().size() + 1) + "/inside", 0, "new");
            held.release();
            putting.join();
            check.expect(waited, e.path + ": its put-back read no record");
            check.expect(!putBack && why == "Something new is already where it was.", e.path + ": " + why);
            check.expect(shape(e.path) == (e.shape.starts_with("file") ? "file new" : "folder holding new") &&
                             shape(e.inTrash) == e.shape,
                         e.path + ": the new one or the trashed one changed");
        }

        // A stopped emptying left entries of the same names set aside: they go first.
        tree.file("home/.local/share/Trash/expunged/debian.2.iso", 0, "left");
        tree.file("home/.local/share/Trash/expunged/project.2/inside", 0, "left");
        // The kernel forgets the Trash's inodes, as it does in the hours
        // between a clean and its Empty Trash: a FUSE home numbers its file
        // handles anew then.
        if (FILE* caches = std::fopen("/proc/sys/vm/drop_caches", "w")) {
            std::fputs("2\n", caches);
            std::fclose(caches);
        }
        Expunged done;
        moved.erase(entries[2].path);
        const bool expunged = trash.expunge(moved, &error, &done);
        check.expect(expunged, "the clean's entries not emptied: " + error);
        check.expect(done == Expunged{2, done.freed, 0, 0}, "removed " + std::to_string(done.removed) +
                                                                ", changed " + std::to_string(done.changed) +
                                                                ", gone " + std::to_string(done.gone));
        check.expect(shape(entries[0].inTrash) == "nothing" && shape(entries[1].inTrash) == "nothing",
                     "the clean's entries are still in the Trash");
        check.expect(shape(files + "debian.iso") == "file stray", "an entry the clean did not move went");

        check.expect(trash.moveToTrash(entries[2].path).has_value(), "notes not moved again");
        const bool emptied = trash.empty(&error);
        check.expect(emptied, "the Trash not emptied: " + error);
        for (const char* part : {"files", "info", "expunged"})
            check.expect(shape(trash.folder() + "/" + part) == "empty folder",
                         std::string(part) + "/ not emptied");
        return check.status();
    });
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

// What another program does to a name while a move waits between its
// steps, and what it leaves there.
struct Act {
    const char* what;
    void (*on)(const std::string& path);
    const char* leaves;
};

void writeTheirs(const std::string& path, int flags = O_CREAT | O_TRUNC) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | flags, 0644);
    if (fd < 0 || ::write(fd, "theirs", 6) != 6) std::printf("%s could not be written\n", path.c_str());
    if (fd >= 0) ::close(fd);
}

void removeWhatIsThere(const std::string& path) {
    if (::unlink(path.c_str()) != 0) ::rmdir(path.c_str());
}

const Act kWrites{"writes the name", [](const std::string& p) { writeTheirs(p); }, "file theirs"};
const Act kSaves{"saves over it atomically",
                 [](const std::string& p) {
                     writeTheirs(p + ".part");
                     ::rename((p + ".part").c_str(), p.c_str());
                 },
                 "file theirs"};
const Act kRewrites{"removes and rewrites it",
                    [](const std::string& p) {
                        removeWhatIsThere(p);
                        writeTheirs(p);
                    },
                    "file theirs"};
const Act kPutsAFolder{"puts a folder there",
                       [](const std::string& p) {
                           removeWhatIsThere(p);
                           ::mkdir(p.c_str(), 0755);
                           writeTheirs(p + "/inside");
                       },
                       "folder holding theirs"};
const Act kPutsAnEmptyFolder{"puts an empty folder of its own there",
                             [](const std::string& p) {
                                 removeWhatIsThere(p);
                                 ::mkdir(p.c_str(), 0755);
                             },
                             "empty folder"};
const Act kPutsASymlink{"puts a symlink there",
                        [](const std::string& p) {
                            removeWhatIsThere(p);
                            if (::symlink("theirs", p.c_str()) != 0)
                                std::printf("no symlink at %s\n", p.c_str());
                        },
                        "link to theirs"};
const Act kRemoves{"removes the placeholder", removeWhatIsThere, "file mine"};
const Act kFillsAFile{"fills the placeholder", [](const std::string& p) { writeTheirs(p, O_APPEND); },
                      "file theirs"};
const Act kFillsAFolder{"fills the placeholder", [](const std::string& p) { writeTheirs(p + "/inside"); },
                        "folder holding theirs"};

// How a move another program acted in ends.
enum class Ends {
    refused,   // a put-back: something new is where it was, the entry stays in the Trash
    back,      // a put-back: the entry is back in place
    moved,     // a clean: the entry is in the Trash
    nextName,  // a clean: the entry is in the Trash under its next name
    gone,      // a clean: what holds its name now is not the entry meant, which is gone
};

struct Between {
    const char* move;
    bool putBack;    // else a clean
    bool folder;     // the entry is a folder, else a file
    bool noLinks;    // the file system keeps no hard links
    RenameStep at;   // where the other program acts
    bool trashName;  // on the entry's name in the Trash, else on the one in the home
    Act act;
    Ends ends;
};

// A program of the user acts on a name while a move into or out of the
// Trash waits between its steps. Whatever it does, what it put there stays,
// the entry moved is whole in the Trash or back in place, and the words say
// which.
TEST_P(TrashWithoutRenameFlags, AnotherProgramActingBetweenTheStepsKeepsWhatItPutThere) {
    using S = RenameStep;
    const Between cases[] = {
        {"a put-back", true, false, false, S::linking, false, kWrites, Ends::refused},
        {"a put-back", true, false, false, S::linking, false, kSaves, Ends::refused},
        {"a put-back", true, false, false, S::linking, false, kPutsAFolder, Ends::refused},
        {"a put-back", true, false, false, S::linking, false, kPutsASymlink, Ends::refused},
        {"a put-back without hard links", true, false, true, S::held, false, kWrites, Ends::refused},
        {"a put-back without hard links", true, false, true, S::held, false, kSaves, Ends::refused},
        {"a put-back without hard links", true, false, true, S::held, false, kRewrites, Ends::refused},
        {"a put-back without hard links", true, false, true, S::held, false, kPutsAFolder, Ends::refused},
        {"a put-back without hard links", true, false, true, S::held, false, kPutsASymlink, Ends::refused},
        {"a put-back without hard links", true, false, true, S::held, false, kFillsAFile, Ends::refused},
        {"a put-back without hard links", true, false, true, S::held, false, kRemoves, Ends::back},
        {"a put-back of a folder", true, true, false, S::held, false, kRewrites, Ends::refused},
        {"a put-back of a folder", true, true, false, S::held, false, kPutsAFolder, Ends::refused},
        {"a put-back of a folder", true, true, false, S::held, false, kPutsAnEmptyFolder, Ends::refused},
        {"a put-back of a folder", true, true, false, S::held, false, kPutsASymlink, Ends::refused},
        {"a put-back of a folder", true, true, false, S::held, false, kFillsAFolder, Ends::refused},
        {"a clean", false, false, false, S::linked, false, kSaves, Ends::moved},
        {"a clean", false, false, false, S::linked, false, kRewrites, Ends::moved},
        {"a clean", false, false, false, S::linked, false, kPutsAFolder, Ends::moved},
        {"a clean", false, false, false, S::linked, false, kPutsASymlink, Ends::moved},
        {"a clean without hard links", false, false, true, S::held, false, kSaves, Ends::gone},
        {"a clean without hard links", false, false, true, S::held, true, kFillsAFile, Ends::nextName},
        {"a clean without hard links", false, false, true, S::held, true, kSaves, Ends::nextName},
        {"a clean of a folder", false, true, false, S::held, true, kFillsAFolder, Ends::nextName},
    };
    FakeTree tree("trash-between");
    const std::string home = tree.path("home");
    auto r = test::onHome(GetParam(), tree, refuseRenameFlagsForTests, [&] {
        test::ChildChecks check;
        Trash trash{home + "/.local/share/Trash"};
        const std::string files = trash.filesFolder() + "/";
        int n = 0;
        for (const auto& c : cases) {
            const std::string name = "entry" + std::to_string(++n);
            const std::string row =
                c.move + std::string(" while another program ") + c.act.what + " (" + name + ")";
            const std::string original = home + "/Downloads/" + name;
            tree.file(original.substr(tree.root().size() + 1) + (c.folder ? "/inside" : ""), 0, "mine");
            const std::string mine = c.folder ? "folder holding mine" : "file mine";

            std::optional<TrashedEntry> moved;
            if (c.putBack) {
                moved = trash.moveToTrash(original);
                check.expect(moved && shape(moved->path) == mine, row + ": not in the Trash to begin with");
                if (!moved) continue;
            }
            const std::string actedOn = c.trashName ? files + name : original;
            bool acted = false;
            setRenameStepHook([&](RenameStep step) {
                if (acted || step != c.at) return;
                acted = true;
                c.act.on(actedOn);
            });
            refuseHardLinksForTests(c.noLinks);
            std::string error;
            bool back = false;
            std::optional<TrashedEntry> cleaned;
            if (c.putBack)
                back = trash.putBack(*moved, original, &error);
            else
                cleaned = trash.moveToTrash(original, &error);
            refuseHardLinksForTests(false);
            setRenameStepHook({});

            check.expect(acted, row + ": the move never waited there");
            check.expect(shape(actedOn) == c.act.leaves,
                         row + ": what the other program put there is now " + shape(actedOn));
            switch (c.ends) {
                case Ends::refused:
                    check.expect(!back && error == "Something new is already where it was.",
                                 row + (back ? ": reported as put back" : ": " + error));
                    check.expect(
                        shape(moved->path) == mine && present(trash.infoFolder() + "/" + name + ".trashinfo"),
                        row + ": the entry is not whole in the Trash: " + shape(moved->path));
                    break;
                case Ends::back:
                    check.expect(back, row + ": not put back: " + error);
                    check.expect(shape(moved->path) == "nothing" &&
                                     !present(trash.infoFolder() + "/" + name + ".trashinfo"),
                                 row + ": still in the Trash");
                    break;
                case Ends::moved:
                case Ends::nextName: {
                    const std::string to = files + name + (c.ends == Ends::nextName ? ".2" : "");
                    check.expect(cleaned && cleaned->path == to, row + ": not moved to " + to + ": " + error);
                    check.expect(
                        shape(to) == mine && present(trash.infoFolder() + "/" + name +
                                                     (c.ends == Ends::nextName ? ".2" : "") + ".trashinfo"),
                        row + ": the entry is not whole in the Trash: " + shape(to));
                    if (c.trashName) check.expect(shape(original) == "nothing", row + ": the entry stayed");
                    break;
                }
                case Ends::gone:
                    check.expect(!cleaned && error == "It is not there any more.", row + ": " + error);
                    check.expect(shape(files + name) == "nothing" &&
                                     !present(trash.infoFolder() + "/" + name + ".trashinfo"),
                                 row + ": something went to the Trash");
                    break;
            }
        }
        return check.status();
    });
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

// A move killed between its steps, and what comes after it.
struct Stop {
    enum class Move { putBack, clean, empty };
    enum class Then { putBack, cleanThenPutBack, cleanAgain, finishThenEmpty, empty };
    const char* what;
    Move move;
    bool folder;   // the entry is a folder, else a file
    bool noLinks;  // the file system keeps no hard links
    RenameStep at;
    const char* left;  // at the name it went to
    Then then;
};

// A kill between the steps of a move leaves the entry under both names or
// a placeholder of Kestrova's own, never neither. Neither is taken for the
// user's: the next put-back, clean or emptying finishes the move or clears
// the placeholder, and a clean of the placeholder finds nothing to move.
TEST_P(TrashWithoutRenameFlags, AMoveKilledBetweenItsStepsLeavesNothingTakenForTheUsers) {
    using M = Stop::Move;
    using T = Stop::Then;
    using S = RenameStep;
    const Stop cases[] = {
        {"a put-back stopped once linked back", M::putBack, false, false, S::linked, "file mine", T::putBack},
        {"a put-back without hard links stopped at its placeholder", M::putBack, false, true, S::held,
         "file ", T::putBack},
        {"a put-back of a folder stopped at its placeholder", M::putBack, true, false, S::held,
         "empty folder", T::cleanThenPutBack},
        {"a put-back without hard links stopped at its placeholder", M::putBack, false, true, S::held,
         "file ", T::cleanThenPutBack},
        {"a clean stopped once linked", M::clean, false, false, S::linked, "file mine", T::cleanAgain},
        {"an emptying stopped once linked", M::empty, false, false, S::linked, "file mine",
         T::finishThenEmpty},
        {"an emptying of a folder stopped at its placeholder", M::empty, true, false, S::held, "empty folder",
         T::empty},
    };
    FakeTree tree("trash-stopped");
    const std::string home = tree.path("home");
    auto r = test::onHome(GetParam(), tree, refuseRenameFlagsForTests, [&] {
        test::ChildChecks check;
        int n = 0;
        for (const auto& c : cases) {
            const std::string name = "entry" + std::to_string(++n);
            const std::string row = std::string(c.what) + " (" + name + ")";
            Trash trash{home + "/.local/share/Trash" + std::to_string(n)};
            const std::string original = home + "/Downloads/" + name;
            const std::string inTrash = trash.filesFolder() + "/" + name;
            const std::string record = trash.infoFolder() + "/" + name + ".trashinfo";
            tree.file(original.substr(tree.root().size() + 1) + (c.folder ? "/inside" : ""), 0, "mine");
            const std::string mine = c.folder ? "folder holding mine" : "file mine";
            std::optional<TrashedEntry> moved;
            if (c.move != M::clean) {
                moved = trash.moveToTrash(original);
                check.expect(moved && moved->path == inTrash, row + ": not in the Trash to begin with");
                if (!moved) continue;
            }

            const auto stopped = test::runInChild({}, [&] {
                refuseHardLinksForTests(c.noLinks);
                setRenameStepHook([&](RenameStep step) {
                    if (step == c.at) ::_exit(0);
                });
                if (c.move == M::putBack)
                    trash.putBack(*moved, original);
                else if (c.move == M::clean)
                    trash.moveToTrash(original);
                else
                    trash.empty();
                return 3;
            });
            check.expect(stopped.status == 0, row + ": the move did not stop there");
            const std::string from = c.move == M::putBack ? inTrash : c.move == M::clean ? original : inTrash;
            const std::string to = c.move == M::putBack ? original
                                   : c.move == M::clean ? inTrash
                                                        : trash.folder() + "/expunged/" + name;
            check.expect(shape(from) == mine && shape(to) == c.left,
                         row + ": the stop left " + shape(from) + " and " + shape(to));

            std::string error;
            switch (c.then) {
                case T::cleanThenPutBack: {
                    const bool cleaned = trash.moveToTrash(original, &error).has_value();
                    check.expect(!cleaned && error == "It is not there any more.",
                                 row + ": the placeholder was taken for the user's: " + error);
                    check.expect(shape(original) == "nothing" && test::names(trash.filesFolder()).size() == 1,
                                 row + ": the placeholder is still there or went to the Trash");
                }
                    [[fallthrough]];
                case T::putBack: {
                    const bool back = trash.putBack(*moved, original, &error);
                    check.expect(back, row + ": not put back: " + error);
                    check.expect(shape(original) == mine && shape(inTrash) == "nothing" && !present(record),
                                 row + ": not back whole: " + shape(original) + ", " + shape(inTrash));
                    break;
                }
                case T::cleanAgain: {
                    const auto again = trash.moveToTrash(original, &error);
                    check.expect(again && again->path == inTrash + ".2", row + ": not moved again: " + error);
                    check.expect(shape(original) == "nothing" && shape(inTrash + ".2") == mine,
                                 row + ": not moved whole: " + shape(inTrash + ".2"));
                    break;
                }
                case T::finishThenEmpty: {
                    // An emptying of nothing finishes what was set aside: one name of the file goes.
                    const bool finished = trash.expunge({}, &error);
                    check.expect(finished, row + ": the set-aside not finished: " + error);
                    check.expect(test::isEmptyFolder(trash.folder() + "/expunged") &&
                                     shape(inTrash) == mine && present(record),
                                 row + ": the entry lost its name in files/ or its bytes: " + shape(inTrash));
                    break;
                }
                case T::empty: break;
            }
            if (c.then == T::cleanAgain || c.then == T::finishThenEmpty || c.then == T::empty) {
                const bool emptied = trash.empty(&error);
                check.expect(emptied, row + ": the Trash not emptied: " + error);
                for (const char* part : {"files", "info", "expunged"})
                    check.expect(test::isEmptyFolder(trash.folder() + "/" + part),
                                 row + ": " + part + "/ not emptied");
            }
        }
        return check.status();
    });
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

// Where an emptying lets a clone's blocks go early (XFS, which frees an
// unlinked file's later), a file left under both names by an emptying
// killed between its steps keeps every byte while the next emptying finishes
// the set-aside, and is counted once, as what it holds of its own, when it
// goes.
TEST(TrashWithoutRenameFlagsOnXfs, AnEmptyingKilledOnceLinkedKeepsTheCloneWhole) {
    FakeTree tree("trash-stopped-xfs");
    const auto xfs = test::reflinkedXfs();
    auto r = test::inOwnMounts([&] {
        if (const auto why = test::mountImage(tree, "disk", xfs.mkfs, xfs.options, xfs.megabytes)) {
            std::printf("%s", why->c_str());
            return 77;
        }
        refuseRenameFlagsForTests(true);
        test::ChildChecks check;
        Trash trash{tree.path("disk/data/Trash")};
        const std::string whole(8 << 20, 'k');
        const std::string video = tree.file("disk/home/video.mkv", 0, whole);
        std::string error;
        check.expect(FileClone::clone(video, tree.path("disk/home/video copy.mkv"), &error), error);
        const auto moved = trash.moveToTrash(video, &error);
        check.expect(moved.has_value(), "not moved: " + error);
        if (!moved) return check.status();

        const auto stopped = test::runInChild({}, [&] {
            setRenameStepHook([](RenameStep step) {
                if (step == RenameStep::linked) ::_exit(0);
            });
            trash.empty();
            return 3;
        });
        check.expect(stopped.status == 0, "the emptying did not stop once linked");
        const std::string aside = trash.folder() + "/expunged/video.mkv";
        check.expect(slurp(aside) == whole && slurp(moved->path) == whole,
                     "the stop did not leave both names");

        const bool finished = trash.expunge({}, &error);
        check.expect(finished, "the set-aside not finished: " + error);
        check.expect(shape(aside) == "nothing" && slurp(moved->path) == whole,
                     "finishing the set-aside cut the file short or took its name in files/");
        Expunged done;
        const bool emptied = trash.expunge({{video, *moved}}, &error, &done);
        check.expect(emptied, "not emptied: " + error);
        check.expect(done.removed == 1 && done.freed < 1 << 20,
                     "removed " + std::to_string(done.removed) + ", freeing " + std::to_string(done.freed) +
                         " bytes of a clone whose copy stays");
        check.expect(slurp(tree.path("disk/home/video copy.mkv")) == whole, "the copy lost its bytes");
        return check.status();
    });
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

INSTANTIATE_TEST_SUITE_P(Homes, TrashWithoutRenameFlags, ::testing::Values(Home::refusesFlags, Home::bindfs),
                         test::homeName);

}  // namespace
}  // namespace kestrova
