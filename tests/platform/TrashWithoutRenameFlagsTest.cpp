// Homes whose file system refuses rename flags (FUSE, NFS, CephFS, 9p):
// every move in and out of the Trash still works there, and none replaces
// a name that is taken.
#include "platform/FileClone.h"
#include "platform/NoReplaceRename.h"
#include "platform/Quitting.h"
#include "platform/Trash.h"
#include "platform/TrashProblems.h"
#include "platform/TrashedEntry.h"
#include "tests/platform/TrashFixtures.h"
#include "tests/support/ChildRun.h"
#include "tests/support/FakeTree.h"
#include "tests/support/HeldOpen.h"
#include "tests/support/OwnMounts.h"
#include "tests/support/Slurp.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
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

// The homes a move is tried on: the seam that refuses the flag, bindfs, and
// exfat-fuse (no hard links, symlinks or FIFOs).
enum class Kind { refusesFlags, bindfs, exfat };

std::string kindName(const ::testing::TestParamInfo<Kind>& info) {
    return info.param == Kind::exfat ? "exfat" : info.param == Kind::bindfs ? "bindfs" : "refusesFlags";
}

test::ChildResult onKind(Kind kind, FakeTree& tree, const std::function<int()>& body) {
    if (kind != Kind::exfat)
        return test::onHome(kind == Kind::bindfs ? Home::bindfs : Home::refusesFlags, tree,
                            refuseRenameFlagsForTests, body);
    return test::inOwnMounts([&] {
        test::ExfatMount mount(tree, "home", 64);
        if (mount.problem()) {
            std::printf("%s", mount.problem()->c_str());
            return 77;
        }
        return body();
    });
}

// Removes whatever stands at `path`, a folder with all it holds.
void clear(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

bool writeNew(const std::string& path, const std::string& text, int flags = O_CREAT | O_EXCL) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | flags, 0644);
    if (fd < 0) return false;
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return written;
}

// What a regular file holds; "" for anything else (a FIFO would block).
std::string regularText(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? slurp(path) : std::string();
}

nlink_t linksOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_nlink : 0;
}

// What another program does at a name: `mark` is what it writes, `own` a
// file of its own elsewhere in the home. True when it left something of its
// own (where it can: exFAT keeps no links, symlinks or FIFOs).
struct Act {
    const char* what;
    bool replaces;  // takes the name from whatever held it
    bool (*on)(const std::string& at, const std::string& mark, const std::string& own);
};

const Act kActs[] = {
    {"saves over it", true,
     [](const std::string& at, const std::string& mark, const std::string&) {
         if (!writeNew(at + ".part", mark)) return false;
         ::rename((at + ".part").c_str(), at.c_str());  // a folder there keeps it at .part
         return true;
     }},
    {"writes into it", false,
     [](const std::string& at, const std::string& mark, const std::string&) {
         struct stat st {};
         if (::lstat(at.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return writeNew(at + "/theirs", mark);
         return writeNew(at, mark, O_CREAT | O_APPEND);
     }},
    {"removes and rewrites it", true,
     [](const std::string& at, const std::string& mark, const std::string&) {
         clear(at);
         return writeNew(at, mark);
     }},
    {"links a file of its own there", true,
     [](const std::string& at, const std::string&, const std::string& own) {
         clear(at);
         return ::link(own.c_str(), at.c_str()) == 0;
     }},
    {"puts a folder there", true,
     [](const std::string& at, const std::string& mark, const std::string&) {
         clear(at);
         return ::mkdir(at.c_str(), 0755) == 0 && writeNew(at + "/inside", mark);
     }},
    {"puts a symlink there", true,
     [](const std::string& at, const std::string& mark, const std::string&) {
         clear(at);
         return ::symlink(mark.c_str(), at.c_str()) == 0;
     }},
    {"puts a FIFO there", true,
     [](const std::string& at, const std::string&, const std::string&) {
         clear(at);
         return ::mkfifo(at.c_str(), 0644) == 0;
     }},
};

enum class Move { clean, putBack, setAside, comeBack };

struct MoveCase {
    const char* what;
    Move move;
    bool folder;  // the entry is a folder, else a file
};

const MoveCase kMoves[] = {
    {"a clean of a file", Move::clean, false},        {"a clean of a folder", Move::clean, true},
    {"a put-back of a file", Move::putBack, false},   {"a put-back of a folder", Move::putBack, true},
    {"a set-aside of a file", Move::setAside, false}, {"a come-back of a folder", Move::comeBack, true},
};

// Everything in the home as it is now: each file's path by what it holds,
// each symlink's by its text, and its FIFOs.
struct Seen {
    std::vector<std::pair<std::string, std::string>> files, links;
    std::vector<std::string> fifos;

    // Where a file holding `mark` is, or "".
    std::string holding(const std::string& mark) const {
        for (const auto& [path, text] : files)
            if (text.find(mark) != std::string::npos) return path;
        return {};
    }
    bool linkTo(const std::string& mark) const {
        return std::any_of(links.begin(), links.end(), [&](const auto& l) { return l.second == mark; });
    }
};

// Read from `store`, where the home's files are kept (bindfs's folder: what
// a FUSE home's cached sizes show may be short), named as in `home`.
Seen seeHome(const std::string& home, const std::string& store) {
    Seen seen;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(store, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        const std::string path = it->path().string();
        const std::string named = home + path.substr(store.size());
        const auto type = it->symlink_status(ec).type();
        if (type == std::filesystem::file_type::regular)
            seen.files.emplace_back(named, slurp(path));
        else if (type == std::filesystem::file_type::symlink)
            seen.links.emplace_back(named, std::filesystem::read_symlink(path, ec).string());
        else if (type == std::filesystem::file_type::fifo)
            seen.fifos.push_back(named);
    }
    return seen;
}

// A move as Kestrova makes it: whether it says it went, its words, and
// where a clean went.
struct Ran {
    bool ok = false;
    std::string error, to;
};

Ran runMove(Trash& trash, Move move, const std::string& original, const std::optional<TrashedEntry>& moved) {
    Ran r;
    Expunged done;
    switch (move) {
        case Move::clean:
            if (const auto e = trash.moveToTrash(original, &r.error)) {
                r.ok = true;
                r.to = e->path;
            }
            break;
        case Move::putBack: r.ok = trash.putBack(*moved, original, &r.error); break;
        case Move::setAside:
            r.ok = trash.expunge({{original, *moved}}, &r.error, &done) && done.removed == 1;
            break;
        case Move::comeBack:
            // The emptying stops inside the folder: it comes back.
            Quitting::beginAfter(1);
            r.ok = trash.expunge({{original, *moved}}, &r.error, &done);
            Quitting::reset();
            break;
    }
    return r;
}

// The system calls a move makes, as a plain run shows them.
std::vector<MoveCall> callsOf(const std::function<void()>& run) {
    std::vector<MoveCall> calls;
    setMoveCallHook([&](MoveCall c) {
        calls.push_back(c);
        return 0;
    });
    run();
    setMoveCallHook({});
    return calls;
}

class MovesWithAnotherProgram : public ::testing::TestWithParam<Kind> {};

// Another program of the user's acts at the old name or the new one before
// each system call of a clean, a put-back, an emptying's set-aside and its
// come-back. In every round what it left is somewhere in the home, the
// entry moved is whole (unless that program itself took its name), and the
// words say where it is. Not tried, being the Trash's by its rules: a name
// in the set-aside folder (what stands there is a stopped emptying's, to
// finish), writing into an entry Empty Trash is removing, and the instant
// between the look that finds a reserved name in the Trash free and the
// rename into it; and on exfat-fuse, the instant before a put-back's rename.
TEST_P(MovesWithAnotherProgram, KeepsWhatItPutThereAndTheEntryWhole) {
    FakeTree tree("trash-calls");
    const std::string home = tree.path("home");
    auto r = onKind(GetParam(), tree, [&] {
        test::ChildChecks check;
        const std::string store = GetParam() == Kind::bindfs ? tree.path("disk") : home;
        Trash trash{home + "/.local/share/Trash"};
        const std::string downloads = home + "/Downloads", files = trash.filesFolder(),
                          info = trash.infoFolder();
        std::filesystem::create_directories(downloads);
        int n = 0;
        // The entry of round `n`, in place or in the Trash as its move needs.
        const auto prepare = [&](const MoveCase& m, const std::string& mark) -> std::optional<TrashedEntry> {
            const std::string original = downloads + "/e" + std::to_string(n);
            if (m.folder) {
                ::mkdir(original.c_str(), 0755);
                writeNew(original + "/inside", mark);
            } else {
                writeNew(original, mark);
            }
            if (m.move == Move::clean) return std::nullopt;
            return trash.moveToTrash(original);
        };
        const auto tidy = [&] {
            for (const auto& folder : {downloads, files, info, trash.folder() + "/expunged"})
                for (const auto& name : test::names(folder)) clear(folder + "/" + name);
            clear(home + "/own");
        };
        for (const auto& m : kMoves) {
            // The calls of the move, split where an emptying's come-back begins.
            ++n;
            std::optional<TrashedEntry> moved = prepare(m, "mine");
            const std::string original = downloads + "/e" + std::to_string(n);
            const auto calls = callsOf([&] { runMove(trash, m.move, original, moved); });
            tidy();
            std::size_t first = 0, last = calls.size();
            if (m.move == Move::setAside || m.move == Move::comeBack) {
                const auto renamed = std::find(calls.begin(), calls.end(), MoveCall::renameat);
                const std::size_t split = static_cast<std::size_t>(renamed - calls.begin()) + 1;
                (m.move == Move::setAside ? last : first) = std::min(split, calls.size());
            }
            check.expect(first < last, std::string(m.what) + ": no system calls seen");
            for (std::size_t at = first; at < last; ++at) {
                for (const bool atNew : {false, true}) {
                    if (atNew && m.move == Move::setAside) continue;
                    // The instant a move changes a name of the Trash it reserved, or (exfat-fuse) a
                    // put-back's plain rename.
                    const bool renamesOver =
                        calls[at] == MoveCall::renameat && atNew && !(m.folder && m.move == Move::putBack);
                    const bool unlinks = calls[at] == MoveCall::unlinkat && !atNew && m.move == Move::putBack;
                    if (renamesOver) continue;
                    for (const auto& act : kActs) {
                        if (!atNew && m.move == Move::setAside && !act.replaces) continue;
                        if (unlinks && act.replaces) continue;
                        const std::string name = "e" + std::to_string(++n);
                        const std::string mine = "mine-" + std::to_string(n),
                                          theirs = "theirs-" + std::to_string(n);
                        const std::string row = std::string(m.what) + " while another program " + act.what +
                                                " at its " + (atNew ? "new" : "old") + " name before call " +
                                                std::to_string(at) + " (" + name + ")";
                        const std::string orig = downloads + "/" + name, inTrash = files + "/" + name;
                        const std::string aside = trash.folder() + "/expunged/" + name;
                        const std::string own = home + "/own";
                        writeNew(own, "own-" + std::to_string(n));
                        moved = prepare(m, mine);
                        if (m.move != Move::clean && !moved) {
                            check.expect(false, row + ": not in the Trash to begin with");
                            continue;
                        }
                        std::string actedAt;
                        switch (m.move) {
                            case Move::clean: actedAt = atNew ? inTrash : orig; break;
                            case Move::putBack: actedAt = atNew ? orig : inTrash; break;
                            case Move::setAside: actedAt = inTrash; break;
                            case Move::comeBack: actedAt = atNew ? inTrash : aside; break;
                        }
                        std::size_t count = 0;
                        bool acted = false, made = false, tookOurs = false;
                        setMoveCallHook([&](MoveCall) {
                            if (count++ == at) {
                                acted = true;
                                const std::string there =
                                    regularText(m.folder ? actedAt + "/inside" : actedAt);
                                tookOurs = act.replaces && there.find(mine) != std::string::npos;
                                made = act.on(actedAt, theirs, own);
                            }
                            return 0;
                        });
                        const Ran ran = runMove(trash, m.move, orig, moved);
                        setMoveCallHook({});
                        check.expect(acted, row + ": the move made fewer calls");
                        const Seen seen = seeHome(home, store);
                        // What the other program left is in the home.
                        if (made) {
                            bool kept = false;
                            if (std::string(act.what).starts_with("links"))
                                kept = linksOf(own) >= 2;
                            else if (std::string(act.what).ends_with("symlink there"))
                                kept = seen.linkTo(theirs);
                            else if (std::string(act.what).ends_with("FIFO there"))
                                kept = !seen.fifos.empty();
                            else
                                kept = !seen.holding(theirs).empty();
                            check.expect(kept, row + ": what the other program left is gone");
                        }
                        // The entry is whole where the words say.
                        const std::string where = seen.holding(mine);
                        const std::string entryAt = m.folder && where.ends_with("/inside")
                                                        ? where.substr(0, where.size() - 7)
                                                        : where;
                        const auto recorded = [&](const std::string& path) {
                            return path.starts_with(files + "/") &&
                                   present(info + "/" + path.substr(files.size() + 1) + ".trashinfo");
                        };
                        switch (m.move) {
                            case Move::clean:
                                if (ran.ok)
                                    check.expect(present(ran.to) && recorded(ran.to),
                                                 row + ": said moved to " + ran.to);
                                if (!tookOurs)
                                    check.expect(ran.ok ? entryAt == ran.to : entryAt == orig,
                                                 row + ": " + (ran.ok ? "moved" : ran.error) +
                                                     ", the entry is at " + entryAt);
                                break;
                            case Move::putBack:
                                if (!tookOurs)
                                    check.expect(
                                        ran.ok ? entryAt == orig && !present(info + "/" + name + ".trashinfo")
                                               : recorded(entryAt),
                                        row + ": " + (ran.ok ? "put back" : ran.error) +
                                            ", the entry is at " + entryAt);
                                if (!ran.ok && ran.error == "Something new is already where it was.")
                                    check.expect(present(orig), row + ": nothing new where it was");
                                break;
                            case Move::setAside:
                                if (!tookOurs)
                                    check.expect(ran.ok ? entryAt.empty() : recorded(entryAt),
                                                 row + ": " + (ran.ok ? "removed" : ran.error) +
                                                     ", the entry is at " + entryAt);
                                break;
                            case Move::comeBack:
                                // Back in files/ it is named as the Trash shows it.
                                if (!tookOurs)
                                    check.expect(!ran.ok && recorded(entryAt) &&
                                                     ran.error.find(entryAt.starts_with(files + "/")
                                                                       ? TrashProblems::inTheTrash(name)
                                                                       : entryAt) != std::string::npos,
                                                 row + ": " + ran.error + ", the entry is at " + entryAt);
                                break;
                        }
                        tidy();
                    }
                }
            }
        }
        return check.status();
    });
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

// A move killed before any one of its system calls leaves the entry whole:
// in place, in the Trash, or (a put-back once linked) under both names. The
// next put-back, clean or emptying finishes what it began, and the Trash
// empties whole after.
TEST_P(MovesWithAnotherProgram, AMoveKilledBeforeAnyCallIsFinishedByTheNextOne) {
    FakeTree tree("trash-killed");
    const std::string home = tree.path("home");
    auto r = onKind(GetParam(), tree, [&] {
        test::ChildChecks check;
        const std::string store = GetParam() == Kind::bindfs ? tree.path("disk") : home;
        Trash trash{home + "/.local/share/Trash"};
        const std::string downloads = home + "/Downloads";
        std::filesystem::create_directories(downloads);
        int n = 0;
        for (const auto& m : {kMoves[0], kMoves[2], kMoves[3], kMoves[4]}) {
            std::vector<MoveCall> calls;
            for (std::size_t at = 0; at == 0 || at < calls.size(); ++at) {
                if (calls.empty()) {
                    // A plain run of the same move first, on an entry of its own.
                    const std::string other = downloads + "/plain";
                    if (m.folder) {
                        ::mkdir(other.c_str(), 0755);
                        writeNew(other + "/inside", "plain");
                    } else {
                        writeNew(other, "plain");
                    }
                    std::optional<TrashedEntry> plain;
                    if (m.move != Move::clean) plain = trash.moveToTrash(other);
                    calls = callsOf([&] { runMove(trash, m.move, other, plain); });
                    trash.empty();
                    clear(other);
                    check.expect(!calls.empty(), std::string(m.what) + ": no system calls seen");
                    if (calls.empty()) break;
                }
                const std::string name = "e" + std::to_string(++n), mine = "mine-" + std::to_string(n);
                const std::string orig = downloads + "/" + name;
                const std::string row = std::string(m.what) + " killed before call " + std::to_string(at);
                if (m.folder) {
                    ::mkdir(orig.c_str(), 0755);
                    writeNew(orig + "/inside", mine);
                } else {
                    writeNew(orig, mine);
                }
                std::optional<TrashedEntry> moved;
                if (m.move != Move::clean) moved = trash.moveToTrash(orig);
                const auto stopped = test::runInChild({}, [&] {
                    std::size_t count = 0;
                    setMoveCallHook([&](MoveCall) {
                        if (count++ == at) ::_exit(0);
                        return 0;
                    });
                    runMove(trash, m.move, orig, moved);
                    return 3;
                });
                check.expect(stopped.status == 0, row + ": the move did not stop there");
                check.expect(!seeHome(home, store).holding(mine).empty(), row + ": the entry is gone");
                const Ran next = runMove(trash, m.move, orig, moved);
                check.expect(next.ok, row + ": the next one failed: " + next.error);
                const std::string where = seeHome(home, store).holding(mine);
                if (m.move == Move::setAside)
                    check.expect(where.empty(), row + ": still at " + where);
                else if (m.move == Move::putBack)
                    check.expect(where.starts_with(orig) && !present(moved->path) &&
                                     !present(trash.infoFolder() + "/" + name + ".trashinfo"),
                                 row + ": not back whole, at " + where);
                else
                    check.expect(where.starts_with(next.to), row + ": not in the Trash whole, at " + where);
                std::string error;
                check.expect(trash.empty(&error), row + ": the Trash not emptied: " + error);
                for (const char* part : {"files", "info", "expunged"})
                    check.expect(test::isEmptyFolder(trash.folder() + "/" + part),
                                 row + ": " + part + "/ not emptied");
                clear(orig);
            }
        }
        return check.status();
    });
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

// A look that fails other than with ENOENT is not "gone": a clean whose look
// at its reserved name fails leaves the entry where it was, without a record,
// and a put-back whose look fails right after its link is not said to be
// done: it says the entry is back and still in the Trash. Both say what the
// disk answered, and the next one goes through.
TEST_P(MovesWithAnotherProgram, ALookThatFailsStopsTheMoveWithTheDisksWords) {
    FakeTree tree("trash-look-fails");
    const std::string home = tree.path("home");
    auto r = onKind(GetParam(), tree, [&] {
        test::ChildChecks check;
        Trash trash{home + "/.local/share/Trash"};
        const std::string orig = home + "/Downloads/report.pdf";
        const std::string record = trash.infoFolder() + "/report.pdf.trashinfo";
        std::filesystem::create_directories(home + "/Downloads");
        writeNew(orig, "mine");
        // The clean's first look fails.
        setMoveCallHook([](MoveCall c) { return c == MoveCall::statx ? EIO : 0; });
        std::string error;
        const bool cleaned = trash.moveToTrash(orig, &error).has_value();
        setMoveCallHook({});
        check.expect(!cleaned && error == TrashProblems::notMoved("report.pdf", EIO),
                     cleaned ? "said moved" : "the clean said: " + error);
        check.expect(slurp(orig) == "mine" && !present(record) && test::names(trash.filesFolder()).empty(),
                     "the clean left the entry or a record behind");
        const auto moved = trash.moveToTrash(orig, &error);
        check.expect(moved.has_value(), "the next clean failed: " + error);
        if (!moved || GetParam() == Kind::exfat) return check.status();  // no hard links to look after

        // The put-back's look right after its link fails.
        bool linked = false;
        setMoveCallHook([&](MoveCall c) {
            if (c == MoveCall::linkat) linked = true;
            return linked && c == MoveCall::statx ? EIO : 0;
        });
        const bool back = trash.putBack(*moved, orig, &error);
        setMoveCallHook({});
        check.expect(!back && error == TrashProblems::backButStillInTrash(EIO), back ? "said put back" : error);
        check.expect(slurp(moved->path) == "mine" && present(record),
                     "the entry left the Trash or its record");
        check.expect(slurp(orig) == "mine", "the words say it is back, but it is not");
        check.expect(trash.putBack(*moved, orig, &error), "the next put-back failed: " + error);
        check.expect(slurp(orig) == "mine" && !present(moved->path) && !present(record),
                     "the next put-back did not finish it");
        return check.status();
    });
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

// A record another program wrote under the entry's record name while the
// put-back ran (a file manager's restore and trash again) is not the
// put-back's to remove: only the record written for this move goes.
TEST_P(MovesWithAnotherProgram, APutBackLeavesARecordAnotherProgramWroteMeanwhile) {
    FakeTree tree("trash-record-rewritten");
    const std::string home = tree.path("home");
    auto r = onKind(GetParam(), tree, [&] {
        test::ChildChecks check;
        Trash trash{home + "/.local/share/Trash"};
        const std::string orig = home + "/Downloads/report.pdf";
        const std::string record = trash.infoFolder() + "/report.pdf.trashinfo";
        std::filesystem::create_directories(home + "/Downloads");
        writeNew(orig, "mine");
        std::string error;
        const auto moved = trash.moveToTrash(orig, &error);
        check.expect(moved.has_value(), "the clean failed: " + error);
        if (!moved) return check.status();
        const std::string theirs = "[Trash Info]\nPath=" + orig + "\nDeletionDate=2026-01-02T03:04:05\n";
        // Before the move's last call: its unlink of the Trash name, or the
        // rename where the file system keeps no hard links.
        setMoveCallHook([&](MoveCall c) {
            if (c == MoveCall::unlinkat || c == MoveCall::renameat) {
                std::filesystem::remove(record);
                writeNew(record, theirs);
            }
            return 0;
        });
        const bool back = trash.putBack(*moved, orig, &error);
        setMoveCallHook({});
        check.expect(back && slurp(orig) == "mine", "not put back: " + error);
        check.expect(present(record) && slurp(record) == theirs, "the other program's record went");
        return check.status();
    });
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

// A put-back that finishes one stopped after its link removes the entry's
// record only while it still reads as written for that move: one another
// program wrote under that name after the put-back's look stays.
TEST_P(MovesWithAnotherProgram, AFinishingPutBackLeavesARecordAnotherProgramWroteMeanwhile) {
    if (GetParam() == Kind::exfat) GTEST_SKIP() << "no hard links: a put-back never stops once linked";
    FakeTree tree("trash-record-finish");
    const std::string home = tree.path("home");
    auto r = onKind(GetParam(), tree, [&] {
        test::ChildChecks check;
        Trash trash{home + "/.local/share/Trash"};
        std::filesystem::create_directories(home + "/Downloads");
        // `name` moved to the Trash, then put back as far as its link.
        const auto stoppedOnceLinked = [&](const std::string& name) -> std::optional<TrashedEntry> {
            const std::string orig = home + "/Downloads/" + name;
            writeNew(orig, "mine-" + name);
            std::string error;
            const auto moved = trash.moveToTrash(orig, &error);
            check.expect(moved.has_value(), name + ": the clean failed: " + error);
            if (!moved) return std::nullopt;
            setMoveCallHook([](MoveCall c) { return c == MoveCall::unlinkat ? EIO : 0; });
            const bool back = trash.putBack(*moved, orig, &error);
            setMoveCallHook({});
            check.expect(!back && slurp(orig) == "mine-" + name && slurp(moved->path) == "mine-" + name,
                         name + ": the put-back did not stop once linked");
            return moved;
        };
        // How often a finishing put-back reads what is at a name, as a plain run shows.
        const auto plain = stoppedOnceLinked("plain.pdf");
        int reads = 0;
        setIdentityReaders({[&](TrashFacts&) { ++reads; }, {}});
        std::string error;
        check.expect(plain && trash.putBack(*plain, home + "/Downloads/plain.pdf", &error),
                     "the plain run did not finish: " + error);
        setIdentityReaders({});

        const std::string orig = home + "/Downloads/report.pdf";
        const std::string record = trash.infoFolder() + "/report.pdf.trashinfo";
        const auto moved = stoppedOnceLinked("report.pdf");
        if (!moved || reads == 0) return check.status();
        const std::string theirs = "[Trash Info]\nPath=" + orig + "\nDeletionDate=2026-01-02T03:04:05\n";
        // At its last read, after it has looked at the record: a file
        // manager's restore and trash again.
        int seen = 0;
        setIdentityReaders({[&](TrashFacts&) {
                                if (++seen != reads) return;
                                std::filesystem::remove(record);
                                writeNew(record, theirs);
                            },
                            {}});
        const bool back = trash.putBack(*moved, orig, &error);
        setIdentityReaders({});
        check.expect(back && slurp(orig) == "mine-report.pdf" && !present(moved->path), "not put back: " + error);
        check.expect(present(record) && slurp(record) == theirs, "the other program's record went");
        return check.status();
    });
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

// An entry that never had a record comes back to files/ after a failed
// emptying under a name it reserved first, as every move into files/ does:
// never one whose record another program trashing meanwhile made (before
// any call of the come-back), and without a record of its own, as it was.
// (The emptying's last step drops records whose entry is not in files/, as
// that program's is not yet: only the names are looked at.)
TEST_P(MovesWithAnotherProgram, ARecordlessComeBackTakesNoNameAnotherProgramReserved) {
    FakeTree tree("trash-bare-comeback");
    const std::string home = tree.path("home");
    auto r = onKind(GetParam(), tree, [&] {
        test::ChildChecks check;
        const std::string store = GetParam() == Kind::bindfs ? tree.path("disk") : home;
        Trash trash{home + "/.local/share/Trash"};
        const std::string files = trash.filesFolder(), info = trash.infoFolder();
        const std::string aside = trash.folder() + "/expunged/e1";
        std::filesystem::create_directories(files + "/e1");
        std::filesystem::create_directories(info);
        writeNew(files + "/e1/inside", "mine");
        const std::string text = "[Trash Info]\nPath=" + home + "/Documents/e1\nDeletionDate=2026-01-02T03:04:05\n";
        std::string theirs;  // the name whose record the other program made
        setMoveCallHook([&](MoveCall) {
            if (theirs.empty() && present(aside))
                for (const char* name : {"e1", "e1.2", "e1.3"})
                    if (writeNew(info + "/" + name + ".trashinfo", text)) {
                        theirs = name;
                        break;
                    }
            return 0;
        });
        // The emptying stops inside the folder: it comes back.
        Quitting::beginAfter(1);
        std::string error;
        const bool emptied = trash.empty(&error);
        Quitting::reset();
        setMoveCallHook({});
        check.expect(!emptied, "said emptied");
        check.expect(!theirs.empty(), "the other program made no record");
        const std::string where = seeHome(home, store).holding("mine");
        const std::string entryAt = where.ends_with("/inside") ? where.substr(0, where.size() - 7) : where;
        check.expect(entryAt != files + "/" + theirs, "came back under the name the other program reserved");
        check.expect(entryAt.starts_with(files + "/") &&
                         !present(info + "/" + entryAt.substr(files.size() + 1) + ".trashinfo"),
                     "not back as it was, at " + entryAt);
        // Named as the Trash shows it: without a record, by its name there.
        check.expect(entryAt.starts_with(files + "/") &&
                         error.starts_with(TrashProblems::inTheTrash(entryAt.substr(files.size() + 1)) + ": "),
                     error + ", the entry is at " + entryAt);
        return check.status();
    });
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

// A file the kernel will not hard-link for this user (fs.protected_hardlinks:
// a setuid file, or one of another owner the user may not write) is still
// put back where the flag is refused: by a plain rename, its Trash name and
// record gone. Run without CAP_FOWNER (and for the second row without the
// capabilities that override file modes), as such a user.
TEST_P(MovesWithAnotherProgram, AFileTheKernelWillNotLinkIsStillPutBack) {
    if (GetParam() == Kind::exfat) GTEST_SKIP() << "no owners or hard links at all";
    const struct {
        const char* what;
        mode_t mode;
        bool overridesModes;
    } rows[] = {{"a setuid file of another owner", 04755, true},
                {"a file of another owner the user may not write", 0644, false}};
    for (const auto& row : rows) {
        FakeTree tree("trash-not-linked");
        const std::string home = tree.path("home");
        auto r = onKind(GetParam(), tree, [&] {
            test::ChildChecks check;
            Trash trash{home + "/.local/share/Trash"};
            const std::string orig = home + "/Downloads/tool";
            std::filesystem::create_directories(home + "/Downloads");
            writeNew(orig, "mine");
            check.expect(::chown(orig.c_str(), 4242, 4242) == 0 && ::chmod(orig.c_str(), row.mode) == 0,
                         "not given to another owner");
            std::string error;
            const auto moved = trash.moveToTrash(orig, &error);
            check.expect(moved.has_value(), "the clean failed: " + error);
            if (!moved) return check.status();
            __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
            __user_cap_data_struct caps[2] = {};
            check.expect(::syscall(SYS_capget, &header, caps) == 0, "no capabilities read");
            caps[0].effective &= ~(1u << CAP_FOWNER);
            if (!row.overridesModes) caps[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
            check.expect(::syscall(SYS_capset, &header, caps) == 0, "capabilities not dropped");
            const bool back = trash.putBack(*moved, orig, &error);
            check.expect(back && slurp(orig) == "mine" && !present(moved->path) &&
                             test::names(trash.infoFolder()).empty(),
                         "not put back whole: " + error);
            return check.status();
        });
        if (r.status == 77) GTEST_SKIP() << r.output;
        EXPECT_EQ(r.status, 0) << row.what << ": " << r.output;
    }
}

// A clean races another process that saves over the file (a temporary file
// renamed over it, as editors and downloaders do) as soon as inotify shows
// the clean's record, or (every other round) something of the clean's in
// the Trash's files/: 100 rounds at natural speed, then a few with the call
// that takes the old name 20 ms and 300 ms late. The saved file is in the
// home in every round, and what the clean says it moved is in the Trash.
TEST_P(MovesWithAnotherProgram, ACleanRacingASaveNeverDeletesTheSave) {
    FakeTree tree("trash-race");
    const std::string home = tree.path("home");
    auto r = onKind(GetParam(), tree, [&] {
        test::ChildChecks check;
        const std::string store = GetParam() == Kind::bindfs ? tree.path("disk") : home;
        Trash trash{home + "/.local/share/Trash"};
        const std::string downloads = home + "/Downloads";
        std::filesystem::create_directories(downloads);
        std::filesystem::create_directories(trash.infoFolder());
        std::filesystem::create_directories(trash.filesFolder());
        int acks[2];
        if (::pipe2(acks, O_CLOEXEC) != 0) return 77;
        const int saver = ::fork();
        if (saver == 0) {
            ::close(acks[0]);
            const int watch = ::inotify_init1(IN_CLOEXEC);
            const int records = ::inotify_add_watch(watch, trash.infoFolder().c_str(), IN_CREATE);
            ::inotify_add_watch(watch, trash.filesFolder().c_str(), IN_CREATE | IN_MOVED_TO);
            std::string last;
            if (::write(acks[1], "r", 1) != 1) ::_exit(1);
            alignas(inotify_event) char buf[4096];
            for (;;) {
                const ssize_t got = ::read(watch, buf, sizeof buf);
                if (got <= 0) ::_exit(0);
                for (char* at = buf; at < buf + got;) {
                    const auto* e = reinterpret_cast<const inotify_event*>(at);
                    at += sizeof(inotify_event) + e->len;
                    std::string name = e->len ? e->name : "";
                    name = name.substr(0, name.find('.'));
                    // Odd rounds save once the record is made, even ones once
                    // something of the clean's stands in files/.
                    const bool odd = !name.empty() && (name.back() - '0') % 2 == 1;
                    if (name.empty() || name == last || odd != (e->wd == records)) continue;
                    last = name;
                    const std::string path = downloads + "/" + name;
                    writeNew(path + ".part", "theirs-" + name);
                    ::rename((path + ".part").c_str(), path.c_str());
                    if (::write(acks[1], "x", 1) != 1) ::_exit(1);
                }
            }
        }
        ::close(acks[1]);
        char ready = 0;
        if (::read(acks[0], &ready, 1) != 1) return 77;
        const auto round = [&](int n, int lateMs) {
            const std::string name = "e" + std::to_string(n), orig = downloads + "/" + name;
            writeNew(orig, "mine-" + name);
            // The call that takes the old name answers late, as over a network.
            if (lateMs)
                setMoveCallHook([&](MoveCall c) {
                    if (c == MoveCall::renameat || c == MoveCall::unlinkat)
                        std::this_thread::sleep_for(std::chrono::milliseconds(lateMs));
                    return 0;
                });
            std::string error;
            const auto moved = trash.moveToTrash(orig, &error);
            setMoveCallHook({});
            pollfd wait{acks[0], POLLIN, 0};
            char ack = 0;
            const bool saved = ::poll(&wait, 1, 2000) == 1 && ::read(acks[0], &ack, 1) == 1;
            const Seen seen = seeHome(home, store);
            const std::string row = name + (lateMs ? ", calls " + std::to_string(lateMs) + " ms late" : "");
            check.expect(saved, row + ": the other process did not save");
            check.expect(!seen.holding("theirs-" + name).empty(), row + ": the saved file is gone");
            // Its own file may be gone only where the save replaced it first.
            if (moved)
                check.expect(slurp(moved->path).ends_with(name) &&
                                 present(trash.infoFolder() + "/" + name + ".trashinfo"),
                             row + ": what the clean moved is not in the Trash");
            for (const auto& folder : {downloads, trash.filesFolder(), trash.infoFolder()})
                for (const auto& entry : test::names(folder)) clear(folder + "/" + entry);
        };
        const auto began = std::chrono::steady_clock::now();
        int n = 0;
        while (n < 100 && std::chrono::steady_clock::now() - began < std::chrono::seconds(10)) round(++n, 0);
        check.expect(n == 100, "only " + std::to_string(n) + " rounds in time");
        for (const int late : {20, 300})
            for (int i = 0; i < 3; ++i) round(++n, late);
        ::kill(saver, SIGKILL);
        ::waitpid(saver, nullptr, 0);
        return check.status();
    });
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

INSTANTIATE_TEST_SUITE_P(Homes, MovesWithAnotherProgram,
                         ::testing::Values(Kind::refusesFlags, Kind::bindfs, Kind::exfat), kindName);

INSTANTIATE_TEST_SUITE_P(Homes, TrashWithoutRenameFlags, ::testing::Values(Home::refusesFlags, Home::bindfs),
                         test::homeName);

}  // namespace
}  // namespace kestrova
