#include "platform/TrashFreed.h"

#include "platform/FileClone.h"
#include "platform/Trash.h"
#include "platform/TrashProblems.h"
#include "tests/platform/TrashFixtures.h"
#include "tests/support/ChildRun.h"
#include "tests/support/FakeTree.h"
#include "tests/support/Slurp.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {
namespace {

using test::ChildChecks;
using test::CloningFileSystem;
using test::FakeTree;
using test::InodeFlag;
using test::inOwnMounts;
using test::mountImage;
using test::slurp;

// Writes `megabytes` of 'k' to `path` and makes it reach the disk.
void writeWhole(ChildChecks& check, const std::string& path, int megabytes) {
    const std::string chunk(1 << 20, 'k');
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    for (int i = 0; i < megabytes; ++i)
        check.expect(::write(fd, chunk.data(), chunk.size()) == static_cast<ssize_t>(chunk.size()), path);
    check.expect(::fsync(fd) == 0 && ::close(fd) == 0, path);
}

class TrashClones : public ::testing::TestWithParam<CloningFileSystem> {};

// Two reflinked copies that both go free their blocks once: the last one to
// go no longer shares them, though XFS frees the first one's only later, in
// the background. A clone whose other sharer stays frees only what it holds
// alone; a clone with another link that stays keeps every byte there, and
// one a program has open reads whole until it is closed.
TEST_P(TrashClones, ReflinkedCopiesThatAllGoAreCountedOnce) {
    const auto& fs = GetParam();
    FakeTree tree(std::string("trash-") + fs.name);
    auto r = inOwnMounts([&] {
        if (const auto why = mountImage(tree, "disk", fs.mkfs, fs.options, fs.megabytes)) {
            std::printf("%s", why->c_str());
            return 77;
        }
        ChildChecks check;
        Trash trash{tree.path("disk/data/Trash")};
        const std::string chunk(1 << 20, 'k');
        const auto write = [&](const std::string& rel, int megabytes) { writeWhole(check, tree.file(rel), megabytes); };
        const auto clone = [&](const std::string& from, const std::string& to) {
            std::string error;
            check.expect(FileClone::clone(tree.path(from), tree.path(to), &error), error);
        };
        write("disk/home/video.mkv", 50);
        clone("disk/home/video.mkv", "disk/home/video copy.mkv");
        write("disk/home/project/data.bin", 20);
        clone("disk/home/project/data.bin", "disk/home/project/data-copy.bin");
        write("disk/home/kept.bin", 8);
        clone("disk/home/kept.bin", "disk/home/edited.bin");
        // Its first megabyte rewritten: that much is its own.
        const int fd = ::open(tree.path("disk/home/edited.bin").c_str(), O_WRONLY | O_CLOEXEC);
        check.expect(::pwrite(fd, chunk.data(), chunk.size(), 0) == static_cast<ssize_t>(chunk.size()) &&
                         ::fsync(fd) == 0 && ::close(fd) == 0,
                     "edited.bin not rewritten");

        const auto expunged = [&](std::initializer_list<const char*> names) {
            std::map<std::string, TrashedEntry> moved;
            for (const char* name : names) {
                const std::string path = tree.path("disk/home/") + name;
                const auto entry = trash.moveToTrash(path);
                check.expect(entry.has_value(), std::string(name) + " not moved");
                if (entry) moved[path] = *entry;
            }
            Expunged done;
            std::string error;
            check.expect(trash.expunge(moved, &error, &done), "not emptied: " + error);
            check.expect(done.removed == static_cast<int>(names.size()), "not all removed");
            return done.freed;
        };
        const std::int64_t MiB = test::MiB;
        const std::int64_t both = expunged({"video.mkv", "video copy.mkv", "project"});
        check.expect(both >= 70 * MiB && both <= 71 * MiB, "two clones of 50 MB and of 20 MB freed " +
                                                                std::to_string(both) + " bytes");
        const std::int64_t edited = expunged({"edited.bin"});
        check.expect(edited >= MiB && edited <= 2 * MiB, "a clone of 8 MB with 1 MB of its own freed " +
                                                             std::to_string(edited) + " bytes");

        clone("disk/home/kept.bin", "disk/home/linked.bin");
        check.expect(::link(tree.path("disk/home/linked.bin").c_str(), tree.path("disk/elsewhere.bin").c_str()) == 0,
                     "no second link");
        const std::int64_t linked = expunged({"linked.bin"});
        check.expect(linked == 0, "a file whose other link stays freed " + std::to_string(linked) + " bytes");
        const std::string whole = std::string(8 << 20, 'k');
        check.expect(slurp(tree.path("disk/elsewhere.bin")) == whole, "the other link lost its bytes");
        check.expect(slurp(tree.path("disk/home/kept.bin")) == whole, "the clones' source lost its bytes");

        // Two clones a program still reads: it reads them whole to the end.
        write("disk/home/read.bin", 4);
        clone("disk/home/read.bin", "disk/home/read copy.bin");
        std::vector<int> readers;
        for (const char* name : {"disk/home/read.bin", "disk/home/read copy.bin"})
            readers.push_back(::open(tree.path(name).c_str(), O_RDONLY | O_CLOEXEC));
        const std::int64_t read = expunged({"read.bin", "read copy.bin"});
        check.expect(read <= 5 * MiB, "two clones of 4 MB freed " + std::to_string(read) + " bytes");
        for (const int fd : readers) {
            std::string bytes(5 << 20, '\0');
            const ssize_t n = fd >= 0 ? ::pread(fd, bytes.data(), bytes.size(), 0) : -1;
            check.expect(n == 4 << 20 && bytes.compare(0, 4 << 20, std::string(4 << 20, 'k')) == 0,
                         "a reader of an emptied clone read " + std::to_string(n) + " bytes");
            ::close(fd);
        }
        return check.status();
    });
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

INSTANTIATE_TEST_SUITE_P(FileSystems, TrashClones,
                         ::testing::Values(test::reflinkedXfs(), test::btrfs()),
                         [](const auto& info) { return std::string(info.param.name); });


// One case's own corner of the disk: a home whose source.bin (8 MB) stays,
// clones of it laid out and trashed there, and its Trash.
struct Scene {
    static constexpr int kMegabytes = 8;

    FakeTree& tree;
    std::string root;  // relative to the tree
    ChildChecks& check;
    Trash trash{tree.path(root + "/data/Trash")};
    std::map<std::string, TrashedEntry> trashed;
    InodeFlag appendOnly{FS_APPEND_FL};

    Scene(FakeTree& t, std::string r, ChildChecks& c) : tree(t), root(std::move(r)), check(c) {
        tree.folder(root + "/home");
        writeWhole(check, path("home/source.bin"), kMegabytes);
    }
    std::string path(const std::string& rel) const { return tree.path(root + "/" + rel); }
    std::string aside(const std::string& rel) const { return trash.folder() + "/expunged/" + rel; }
    // A reflinked copy of the source at `rel`, below home/.
    void clone(const std::string& rel) {
        std::filesystem::create_directories(std::filesystem::path(path("home/" + rel)).parent_path());
        std::string error;
        check.expect(FileClone::clone(path("home/source.bin"), path("home/" + rel), &error), rel + ": " + error);
    }
    void toTrash(const std::string& rel) {
        const auto moved = trash.moveToTrash(path("home/" + rel));
        check.expect(moved.has_value(), rel + " not moved to the Trash");
        if (moved) trashed[path("home/" + rel)] = *moved;
    }
    // Every regular file below the case's folder, the Trash's included.
    std::vector<std::string> files() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::recursive_directory_iterator(tree.path(root)))
            if (e.is_regular_file() && !e.path().string().ends_with(".trashinfo")) out.push_back(e.path());
        return out;
    }
};

// A Trash emptied while what it holds shares extents with a file that stays,
// on a file system that frees unlinked files later, and something goes
// wrong between its steps.
struct NamedCase {
    const char* name;
    std::function<void(Scene&)> lay;  // makes and trashes the case's clones
    // Done once, in the emptying, when it reaches `step`.
    TrashFreed::Step step;
    std::function<void(Scene&)> between;
    bool byUser;      // emptied by an ordinary user who owns the Trash but not a folder in it
    bool emptied;     // what the emptying says
    bool killed;      // `between` kills it
    std::vector<std::string> kept;  // what still has a name, below the case's folder
    const char* named;              // where its words say what stayed is, below the Trash
};

constexpr uid_t kUser = 4242;

void chownTree(const std::string& path, uid_t uid) {
    ::lchown(path.c_str(), uid, uid);
    for (const auto& e : std::filesystem::recursive_directory_iterator(path))
        ::lchown(e.path().c_str(), uid, uid);
}

// Each file that still has a name after the emptying, whatever went wrong in
// it, reads whole, and each entry left in files/ has its record: XFS's early
// freeing of a clone's blocks touches only what no name reaches.
TEST(TrashFreedOnXfs, NoFileThatKeepsANameIsCutShort) {
    using Step = TrashFreed::Step;
    const std::vector<NamedCase> cases = {
        {"a copy in an append-only folder",
         [](Scene& s) {
             s.clone("proj/a.bin");
             s.clone("proj/ro/a-copy.bin");
             s.toTrash("proj");
             s.check.expect(s.appendOnly.set(s.trash.filesFolder() + "/proj/ro"), "no append-only attribute");
         },
         Step::opened, nullptr, false, false, false, {"data/Trash/files/proj/ro/a-copy.bin"}, "files/proj/ro/a-copy.bin"},
        {"a copy in a folder of another owner",
         [](Scene& s) {
             s.clone("proj/a.bin");
             s.clone("proj/ro/a-copy.bin");
             s.toTrash("proj");
             chownTree(s.path(""), kUser);
             const std::string ro = s.trash.filesFolder() + "/proj/ro";
             s.check.expect(::chown(ro.c_str(), 0, 0) == 0 && ::chmod(ro.c_str(), 0755) == 0, "ro not root's");
         },
         Step::opened, nullptr, true, false, false, {"data/Trash/files/proj/ro/a-copy.bin"}, "files/proj/ro/a-copy.bin"},
        {"a file whose unlink fails",
         [](Scene& s) {
             s.clone("clone.bin");
             s.toTrash("clone.bin");
         },
         Step::opened,
         [](Scene& s) { s.check.expect(s.appendOnly.set(s.trash.folder() + "/expunged"), "no append-only attribute"); },
         false, false, false, {"data/Trash/expunged/clone.bin"}, "expunged/clone.bin"},
        {"a file moved out of the set-aside folder",
         [](Scene& s) {
             s.clone("clone.bin");
             s.toTrash("clone.bin");
         },
         Step::opened, [](Scene& s) { ::rename(s.aside("clone.bin").c_str(), s.path("home/moved.bin").c_str()); },
         false, true, false, {"home/moved.bin"}, ""},
        {"a file moved out of a trashed folder",
         [](Scene& s) {
             s.clone("proj/inner.bin");
             s.toTrash("proj");
         },
         Step::opened, [](Scene& s) { ::rename(s.aside("proj/inner.bin").c_str(), s.path("home/inner.bin").c_str()); },
         false, true, false, {"home/inner.bin"}, ""},
        {"a file linked out of the set-aside folder",
         [](Scene& s) {
             s.clone("clone.bin");
             s.toTrash("clone.bin");
         },
         Step::opened, [](Scene& s) { ::link(s.aside("clone.bin").c_str(), s.path("home/linked.bin").c_str()); },
         false, true, false, {"home/linked.bin"}, ""},
        {"killed with a file open to go",
         [](Scene& s) {
             s.clone("clone.bin");
             s.clone("proj/inner.bin");
             s.toTrash("clone.bin");
             s.toTrash("proj");
         },
         Step::opened, [](Scene&) { ::raise(SIGKILL); }, false, false, true, {}, ""},
        {"killed with a file unlinked, not yet truncated",
         [](Scene& s) {
             s.clone("clone.bin");
             s.clone("proj/inner.bin");
             s.toTrash("clone.bin");
             s.toTrash("proj");
         },
         Step::unlinked, [](Scene&) { ::raise(SIGKILL); }, false, false, true, {}, ""},
    };
    FakeTree tree("trash-named");
    auto r = inOwnMounts([&] {
        if (const auto why = mountImage(tree, "disk", test::reflinkedXfs().mkfs, test::reflinkedXfs().options,
                                        test::reflinkedXfs().megabytes)) {
            std::printf("%s", why->c_str());
            return 77;
        }
        // An ordinary user reaches the disk.
        ::chmod(tree.path().c_str(), 0755);
        ChildChecks check;
        const std::string whole(Scene::kMegabytes << 20, 'k');
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const NamedCase& c = cases[i];
            const std::string in = std::string(c.name) + ": ";
            Scene s(tree, "disk/" + std::to_string(i), check);
            c.lay(s);
            // The emptying runs in a child of its own, so it can be another
            // user, and be killed.
            const auto run = test::runInChild({}, [&] {
                if (c.byUser && (::setgroups(0, nullptr) != 0 || ::setgid(kUser) != 0 || ::setuid(kUser) != 0)) {
                    std::printf("not the user");
                    return 2;
                }
                bool acted = false;
                TrashFreed::setStepHook([&](Step step) {
                    if (step != c.step || acted || !c.between) return;
                    acted = true;
                    c.between(s);
                });
                std::string error;
                const bool emptied = Trash(s.trash.folder()).expunge(s.trashed, &error);
                std::printf("%s", error.c_str());
                return emptied ? 0 : 1;
            });
            if (c.killed) {
                check.expect(run.status == -1, in + "not killed: " + run.output);
            } else {
                check.expect(run.status == (c.emptied ? 0 : 1), in + "emptied: " + std::to_string(run.status) +
                                                                   " " + run.output);
                // An entry as the Trash shows it, what is set aside by its path.
                const std::string named(c.named);
                if (!named.empty())
                    check.expect(run.output.find(named.starts_with("files/")
                                                     ? TrashProblems::inTheTrash(named.substr(6))
                                                     : s.trash.folder() + "/" + named) != std::string::npos,
                                 in + "its words name another place: " + run.output);
            }
            for (const auto& rel : c.kept)
                check.expect(test::present(s.path(rel)), in + rel + " has no name any more");
            for (const auto& file : s.files())
                check.expect(slurp(file) == whole, in + file + " reads " + std::to_string(slurp(file).size()) +
                                                       " bytes");
            const auto left = test::contentsOf(s.trash);
            for (const auto& entry : left.entries)
                check.expect(left.records.count(entry) == 1, in + entry + " is in the Trash without its record");
            if (c.killed) {
                // The next emptying finishes what the killed one set aside.
                std::string error;
                check.expect(s.trash.empty(&error), in + "not emptied after the kill: " + error);
                check.expect(s.files() == std::vector<std::string>{s.path("home/source.bin")},
                             in + "more than the source is left after the kill");
                check.expect(slurp(s.path("home/source.bin")) == whole, in + "the source lost its bytes");
            }
        }
        return check.status();
    });
    TrashFreed::setStepHook({});
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

// Ends the lease this process holds on `path` as the kernel ends one whose
// break outlasted /proc/sys/fs/lease-break-time: the lease goes, its holder's
// handle stays open, and the open that broke it returns. The setting itself
// is the whole machine's and is never changed.
bool takeLeaseAway(const std::string& path) {
    DIR* fds = ::opendir("/proc/self/fd");
    if (!fds) return false;
    bool taken = false;
    for (const dirent* e; !taken && (e = ::readdir(fds));) {
        char at[PATH_MAX];
        const std::string link = std::string("/proc/self/fd/") + e->d_name;
        const ssize_t n = ::readlink(link.c_str(), at, sizeof at);
        if (n <= 0 || std::string_view(at, static_cast<std::size_t>(n)) != path) continue;
        const int fd = std::atoi(e->d_name);
        taken = ::fcntl(fd, F_GETLEASE) != F_UNLCK && ::fcntl(fd, F_SETLEASE, F_UNLCK) == 0;
    }
    ::closedir(fds);
    return taken;
}

// Another program of the user: it opens `path` with `flags` when told to,
// says so once its open returns, and when told again reads the file from
// its handle to the end.
class OtherProgram {
public:
    OtherProgram(const std::string& path, int flags) {
        int to[2], from[2];
        if (::pipe2(to, O_CLOEXEC) != 0 || ::pipe2(from, O_CLOEXEC) != 0) return;
        std::fflush(stdout);
        pid_ = ::fork();
        if (pid_ == 0) {
            char order = 0;
            if (::read(to[0], &order, 1) != 1) ::_exit(1);
            const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
            if (fd < 0 || ::write(from[1], "o", 1) != 1 || ::read(to[0], &order, 1) != 1) ::_exit(1);
            std::string bytes(1 << 20, '\0');
            for (ssize_t n; (n = ::read(fd, bytes.data(), bytes.size())) > 0;)
                if (::write(from[1], bytes.data(), static_cast<std::size_t>(n)) != n) ::_exit(1);
            ::_exit(0);
        }
        ::close(to[0]);
        ::close(from[1]);
        to_ = to[1];
        from_ = from[0];
    }
    ~OtherProgram() {
        if (to_ >= 0) ::close(to_);
        if (from_ >= 0) ::close(from_);
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;

    void open() { static_cast<void>(::write(to_, "o", 1) == 1); }
    // True once its open returned, within `seconds`.
    bool opened(int seconds) {
        pollfd p{from_, POLLIN, 0};
        char said = 0;
        return ::poll(&p, 1, seconds * 1000) == 1 && ::read(from_, &said, 1) == 1 && said == 'o';
    }
    // What it read, from the start of the file to its end.
    std::string readAll() {
        std::string got;
        if (::write(to_, "r", 1) != 1) return got;
        char buf[1 << 16];
        for (ssize_t n; (n = ::read(from_, buf, sizeof buf)) != 0;)
            if (n > 0)
                got.append(buf, static_cast<std::size_t>(n));
            else if (errno != EINTR)
                break;
        // Its word that it opened, where nobody waited for it.
        if (got.starts_with('o')) got.erase(0, 1);
        return got;
    }

private:
    pid_t pid_ = -1;
    int to_ = -1, from_ = -1;
};

// Another program opens a clone while the emptying holds it under a write
// lease, to be truncated once unlinked: its open breaks the lease. Whether
// the kernel is still breaking it (the program's open waits) or has taken
// it after lease-break-time (the open went through), no lease holds the
// file any more, so it is not truncated: the program reads every byte.
TEST(TrashFreedOnXfs, AFileAnotherProgramOpensIsNotCutShort) {
    struct Case {
        const char* name;
        int flags;     // how the other program opens it
        bool revoked;  // the kernel takes the lease before the emptying goes on
    };
    const std::vector<Case> cases = {
        {"a reader waits for the lease", O_RDONLY, false},
        {"a writer waits for the lease", O_RDWR, false},
        {"a reader got in after lease-break-time", O_RDONLY, true},
        {"a writer got in after lease-break-time", O_RDWR, true},
    };
    FakeTree tree("trash-lease");
    auto r = inOwnMounts([&] {
        if (const auto why = mountImage(tree, "disk", test::reflinkedXfs().mkfs, test::reflinkedXfs().options,
                                        test::reflinkedXfs().megabytes)) {
            std::printf("%s", why->c_str());
            return 77;
        }
        ChildChecks check;
        const std::string whole(Scene::kMegabytes << 20, 'k');
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const Case& c = cases[i];
            const std::string in = std::string(c.name) + ": ";
            Scene s(tree, "disk/" + std::to_string(i), check);
            s.clone("clone.bin");
            s.toTrash("clone.bin");
            OtherProgram other(s.aside("clone.bin"), c.flags);
            const auto run = test::runInChild({}, [&] {
                // The lease's break signal, to wait for.
                sigset_t urgent;
                sigemptyset(&urgent);
                sigaddset(&urgent, SIGURG);
                sigprocmask(SIG_BLOCK, &urgent, nullptr);
                bool acted = false;
                TrashFreed::setStepHook([&](TrashFreed::Step step) {
                    if (step != TrashFreed::Step::opened || acted) return;
                    acted = true;
                    other.open();
                    const timespec bound{60, 0};
                    if (::sigtimedwait(&urgent, nullptr, &bound) != SIGURG) {
                        std::printf("the other program's open did not break the lease. ");
                        return;
                    }
                    if (!c.revoked) return;
                    if (!takeLeaseAway(s.aside("clone.bin")))
                        std::printf("the lease could not be taken away. ");
                    else if (!other.opened(60))
                        std::printf("the other program's open did not return. ");
                });
                std::string error;
                const bool emptied = Trash(s.trash.folder()).expunge(s.trashed, &error);
                std::printf("%s", error.c_str());
                return emptied && acted ? 0 : 1;
            });
            check.expect(run.status == 0, in + "not emptied: " + run.output);
            const std::string read = other.readAll();
            check.expect(read == whole,
                         in + "the other program read " + std::to_string(read.size()) + " bytes");
            check.expect(slurp(s.path("home/source.bin")) == whole, in + "the source lost its bytes");
        }
        return check.status();
    });
    TrashFreed::setStepHook({});
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

// Free bytes of the file system of `fd`, once all it frees in the
// background (XFS's unlinked files) is freed: freezing it waits for that.
std::optional<std::int64_t> freeBytes(int fd) {
    struct statfs fs {};
    if (::ioctl(fd, FIFREEZE, 0) != 0 || ::ioctl(fd, FITHAW, 0) != 0 || ::fstatfs(fd, &fs) != 0)
        return std::nullopt;
    return static_cast<std::int64_t>(fs.f_bfree) * fs.f_bsize;
}

// Two reflinked copies on an overlay home over XFS (a container's, a live
// system's with persistence): FIEMAP answers through the overlay and the
// upper layer's file system says what is shared and that unlinked files are
// freed later, so "Freed" is what the disk got back, not both copies whole.
// Where the mount's upperdir leads elsewhere, as a container sees the host's
// path, FIEMAP alone tells.
TEST(TrashFreedOnOverlay, FreedIsWhatTheDiskGotBack) {
    struct Case {
        const char* name;
        bool upperOutOfSight;  // upperdir's path leads to another file system
    };
    for (const Case c :
         {Case{"its upper layer in sight", false}, Case{"its upper layer out of sight", true}}) {
        SCOPED_TRACE(c.name);
        FakeTree tree("trash-overlay");
        auto r = inOwnMounts([&] {
            const auto& xfs = test::reflinkedXfs();
            if (const auto why = mountImage(tree, "disk", xfs.mkfs, xfs.options, xfs.megabytes)) {
                std::printf("%s", why->c_str());
                return 77;
            }
            const std::string options = "lowerdir=" + tree.folder("disk/lower") +
                                        ",upperdir=" + tree.folder("disk/upper") +
                                        ",workdir=" + tree.folder("disk/work");
            if (::mount("overlay", tree.folder("home").c_str(), "overlay", 0, options.c_str()) != 0) {
                std::printf("no overlay can be mounted here: %s", std::strerror(errno));
                return 77;
            }
            ChildChecks check;
            const int disk = ::open(tree.path("disk").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (c.upperOutOfSight)
                check.expect(::mount("tmpfs", tree.path("disk").c_str(), "tmpfs", 0, nullptr) == 0 &&
                                 std::filesystem::create_directory(tree.path("disk/upper")),
                             "upperdir not hidden");
            writeWhole(check, tree.path("home/video.mkv"), 20);
            const auto cp = test::runProgram("/usr/bin/cp", {"--reflink=always", tree.path("home/video.mkv"),
                                                             tree.path("home/video copy.mkv")});
            check.expect(cp.status == 0, "not copied: " + cp.output);
            Trash trash{tree.path("home/.local/share/Trash")};
            std::map<std::string, TrashedEntry> moved;
            for (const char* name : {"home/video.mkv", "home/video copy.mkv"}) {
                const auto entry = trash.moveToTrash(tree.path(name));
                check.expect(entry.has_value(), std::string(name) + " not moved");
                if (entry) moved[tree.path(name)] = *entry;
            }
            const auto before = freeBytes(disk);
            Expunged done;
            std::string error;
            check.expect(trash.expunge(moved, &error, &done) && done.removed == 2, "not emptied: " + error);
            const auto after = freeBytes(disk);
            check.expect(before && after, "no free space read");
            if (before && after) {
                const std::int64_t back = *after - *before;
                // The two records went too: a block each.
                check.expect(back >= 20 * test::MiB && std::abs(done.freed - back) <= 16 * 1024,
                             "freed " + std::to_string(done.freed) + " bytes, the disk got back " +
                                 std::to_string(back));
            }
            return check.status();
        });
        if (r.status == 77) GTEST_SKIP() << r.output;
        EXPECT_EQ(r.status, 0) << r.output;
    }
}

}  // namespace
}  // namespace kestrova
