/*
 * Checks the filesystem helpers against small trees built on disk through FakeTree: shortening
 * paths, listing and walking folders, adding up allocated space, and reading volume figures. The
 * measuring tests take expected sizes from the fixture itself or from ftsMeasure, a second
 * implementation of the same counting rules. Tests that change the environment or mount something
 * run in a child process and report through its exit status. Where the machine lacks what a test
 * needs, such as clone support or the right to mount, the test is skipped.
 */
#include "core/DiskInfo.h"
#include "core/FS.h"
#include "platform/FileClone.h"
#include "platform/PathText.h"
#include "tests/support/ChildRun.h"
#include "tests/support/FakeTree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fts.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>

namespace kestrova {
namespace {

using test::FakeTree;

// Root bypasses permission bits, so a folder with mode 0 stays readable to it and the
// unreadable-folder tests would fail.
bool runningAsRoot() { return ::geteuid() == 0; }

// The home has to end at a path boundary: "/home/adams" starts with all nine characters of
// "/home/ada" but goes on with 's', so it stays whole. A trailing slash is kept, turning
// "/home/ada/" into "~/".
TEST(FSTilde, ShortensOnlyTheHomeAndPathsBelowIt) {
    const std::string home = "/home/ada";
    struct Case {
        std::string path, expected;
    } cases[] = {
        {"/home/ada", "~"},
        {"/home/ada/Library/Caches", "~/Library/Caches"},
        {"/home/ada/", "~/"},
        {"/home/adams", "/home/adams"},  // sibling with the home as prefix
        {"/home/adam/x", "/home/adam/x"},
        {"/var/tmp", "/var/tmp"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(FS::tilde(c.path, home), c.expected) << c.path;
}

TEST(FSTilde, UsesTheHomeFromTheEnvironment) {
    auto r = test::runInChild({{"HOME", "/tmp/fake-home"}}, [] {
        return FS::home() == "/tmp/fake-home" && FS::tilde("/tmp/fake-home/a") == "~/a" ? 0 : 1;
    });
    EXPECT_EQ(r.status, 0);
}

TEST(FSEntries, ExistsAndIsDirDoNotFollowLinks) {
    FakeTree t;
    t.folder("dir");
    t.file("file", 0, "x");
    t.symlink(t.path("dir"), "linkToDir");
    t.symlink(t.path("missing"), "dangling");
    // A link answers for itself, as with lstat: a link to a folder is no folder, and a dangling
    // one still exists.
    struct Case {
        const char* rel;
        bool exists, isDir;
    } cases[] = {
        {"dir", true, true},       {"file", true, false},     {"linkToDir", true, false},
        {"dangling", true, false}, {"missing", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FS::exists(t.path(c.rel)), c.exists) << c.rel;
        EXPECT_EQ(FS::isDir(t.path(c.rel)), c.isDir) << c.rel;
    }
}

TEST(FSEntries, ChildrenAreSortedWithHiddenOnesAndNoDots) {
    FakeTree t;
    for (const char* n : {"b", "a", ".hidden", "C", "a b"}) t.file(std::string("dir/") + n);
    t.folder("dir/sub");
    // Names sort by byte value: '.' (0x2E), then 'C' (0x43), then 'a' (0x61).
    EXPECT_EQ(FS::children(t.path("dir")),
              (std::vector<std::string>{".hidden", "C", "a", "a b", "b", "sub"}));
    EXPECT_TRUE(FS::children(t.path("dir/a")).empty());
    EXPECT_TRUE(FS::children(t.path("nope")).empty());
    EXPECT_TRUE(FS::children(t.folder("empty")).empty());
}

TEST(FSEntries, ChildrenOfAnUnreadableFolderIsEmpty) {
    if (runningAsRoot()) GTEST_SKIP() << "root reads every folder";
    FakeTree t;
    t.file("locked/inside");
    t.chmod("locked", 0);
    EXPECT_TRUE(FS::children(t.path("locked")).empty());
}

TEST(FSEntries, MtimeIsTheEntrysOwnWholeSeconds) {
    FakeTree t;
    t.file("f");
    t.setTimes("f", 1700000123);
    t.symlink(t.path("f"), "link");
    t.setTimes("link", 1600000000);
    // Read after the link's time was set, so a change that had gone through the link to its target
    // would show here.
    EXPECT_EQ(FS::mtime(t.path("f")), 1700000123);
    EXPECT_EQ(FS::mtime(t.path("link")), 1600000000);
    EXPECT_EQ(FS::mtime(t.path("missing")), std::nullopt);
}

TEST(FSWalk, MeetsFoldersInNameOrderAndHonoursSkip) {
    FakeTree t;
    for (const char* n : {"b/2/x", "b/1/y", "a", "C/x/z", "skip/inner/w"}) t.file(n);
    t.symlink(t.path("b"), "linkToB");
    std::vector<std::pair<std::string, int>> seen;
    FS::walk(t.root(), nullptr, [&](const FS::WalkFolder& f) {
        seen.emplace_back(f.path.substr(t.root().size()), f.level);
        EXPECT_EQ(f.name, PathText::lastComponentOrRoot(f.path));
        // False keeps the walk out of a folder that has already been reported: /skip is in the
        // list, /skip/inner is not.
        return f.path != t.path("skip");
    });
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, int>>{
                        {"", 0}, {"/C", 1}, {"/C/x", 2}, {"/b", 1}, {"/b/1", 2}, {"/b/2", 2}, {"/skip", 1}}));
}

TEST(FSWalk, FollowsALinkedRootAndNothingBelowIt) {
    FakeTree t;
    t.file("real/p/node_modules/x");
    t.symlink(t.path("real"), "home");
    t.symlink(t.path("real/p"), "real/again");
    std::vector<std::string> seen;
    // Paths keep the name the walk started from, home and not real, so the link's path is the
    // prefix to cut. Had real/again been followed, /again would be listed too.
    FS::walk(t.path("home"), nullptr, [&](const FS::WalkFolder& f) {
        seen.push_back(f.path.substr(t.path("home").size()));
        return true;
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"", "/p", "/p/node_modules"}));
}

TEST(FSWalk, StopIsAskedAtEvery256thEntryOnly) {
    FakeTree t;
    for (int i = 0; i < 600; ++i) t.file("d/f" + std::to_string(i));
    // 1 root + 1 folder + 600 files + 2 ways out = 604 entries.
    int asked = 0, visited = 0;
    // Within 604 entries the count passes 256 and 512, and the next check would come at 768, so
    // the callback is asked twice. Both folders are met before the files, hence two visits.
    FS::walk(
        t.root(), [&] { return ++asked == 2; },
        [&](const FS::WalkFolder&) {
            ++visited;
            return true;
        });
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(visited, 2);
}

// Sizes come from lstat of the fixture, never from guesses.
class FSMeasure : public ::testing::Test {
protected:
    std::int64_t a(const std::string& rel) { return t.allocatedOf(rel); }
    FakeTree t{"measure"};
};

TEST_F(FSMeasure, LinkAndPathCases) {
    t.file("one/file", 10000);
    t.file("both/file", 50000);
    t.hardLink("both/file", "both/sub/link");
    t.file("half/file", 50000);
    t.hardLink("half/file", "outside/link");
    t.file("splitA/file", 30000);
    t.hardLink("splitA/file", "splitB/link");
    t.file("big/file", 200000);
    t.symlink(t.path("big/file"), "withLink/link");
    ASSERT_GE(a("one/file"), 10000);
    ASSERT_EQ(a("one/file") % 512, 0);

    // Measured holds exclusive bytes, then shared ones. A file with several hard links counts
    // once, as exclusive when its links all lie in the measured paths and as shared otherwise. So
    // half, with one of two links, gives {folder, file}, while splitA and splitB together hold
    // both links and give {both folders + file, 0}.
    struct Case {
        const char* name;
        std::vector<std::string> rels;
        Measured expected;
    } cases[] = {
        {"one file", {"one"}, {a("one") + a("one/file"), 0}},
        {"two links inside", {"both"}, {a("both") + a("both/sub") + a("both/file"), 0}},
        {"one link inside only", {"half"}, {a("half"), a("half/file")}},
        {"links split across two paths",
         {"splitA", "splitB"},
         {a("splitA") + a("splitB") + a("splitA/file"), 0}},
        {"symlink to a big file", {"withLink"}, {a("withLink") + a("withLink/link"), 0}},
        {"missing path", {"nothing"}, {0, 0}},
        {"missing and present", {"nothing", "one"}, {a("one") + a("one/file"), 0}},
        {"empty list", {}, {0, 0}},
        {"a single file as the path", {"one/file"}, {a("one/file"), 0}},
    };
    std::vector<std::vector<std::string>> lists;
    for (const auto& c : cases) {
        std::vector<std::string> paths;
        for (const auto& r : c.rels) paths.push_back(t.path(r));
        EXPECT_EQ(FS::measure(paths), c.expected) << c.name;
        lists.push_back(paths);
    }
    // All lists at once: each on its own, as if measured alone.
    std::mutex lock;
    std::map<std::size_t, Measured> each;
    // The callback may run on several threads, hence the lock. emplace refuses an index already
    // present, so a list reported twice fails.
    FS::measureEach(lists, nullptr, [&](std::size_t i, const Measured& m) {
        std::lock_guard hold(lock);
        EXPECT_TRUE(each.emplace(i, m).second) << "list " << i << " reported twice";
    });
    // The count is checked first because each[i] would create a zero Measured for an absent index,
    // which would pass for the rows that expect {0, 0}.
    ASSERT_EQ(each.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(each[i], cases[i].expected) << cases[i].name;
}

TEST_F(FSMeasure, CancelledTokenStopsEachPathAtEntry256) {
    // Flat folders of 1,000 equal files: entry 1 is the folder, entries 2 to
    // 255 are files, entry 256 ends the walk.
    for (const char* folder : {"p1", "p2"})
        for (int i = 0; i < 1000; ++i) t.file(std::string(folder) + "/f" + std::to_string(i), 4096);
    std::int64_t file = a("p1/f0");
    ASSERT_GT(file, 0);
    // Directory order decides which 254 files are met before the stop, so the expected sum needs
    // files of equal size.
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(a("p1/f" + std::to_string(i)), file);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(a("p2/f" + std::to_string(i)), file);
    ScanToken token;
    token.cancel();
    // Although cancelled before the start, each path yields its first 255 entries, as the token is
    // looked at on the 256th. The count restarts per path: two folders and 2 * 254 = 508 files.
    auto m = FS::measure({t.path("p1"), t.path("p2")}, &token);
    EXPECT_EQ(m, (Measured{a("p1") + 254 * file + a("p2") + 254 * file, 0}));

    ScanToken clear;
    EXPECT_EQ(FS::measure({t.path("p1")}, &clear), (Measured{a("p1") + 1000 * file, 0}));
}

TEST_F(FSMeasure, UnreadableFolderCountsItselfOnly) {
    if (runningAsRoot()) GTEST_SKIP() << "root reads every folder";
    t.file("root/locked/file", 40000);
    t.file("root/open", 8000);
    t.chmod("root/locked", 0);
    // The locked folder's own blocks can be read through its parent; the file inside cannot be
    // reached and adds nothing.
    EXPECT_EQ(FS::measure({t.path("root")}), (Measured{a("root") + a("root/locked") + a("root/open"), 0}));
}

TEST_F(FSMeasure, ClonesCountOnlyTheirOwnBlocks) {
    std::string original = t.file("orig/data", 0, std::string(256 * 1024, 'c'));
    t.folder("copy");
    std::string error;
    if (!FileClone::clone(original, t.path("copy/data"), &error))
        GTEST_SKIP() << "no FICLONE in " << t.root() << ": " << error;
    ::sync();
    EXPECT_EQ(FS::measure({t.path("copy")}), (Measured{a("copy"), 0}));
    ASSERT_TRUE(FS::privateSize(t.path("copy/data").c_str()).has_value());

    // Rewrite the first 4 KiB of the clone: only those blocks are its own.
    int fd = ::open(t.path("copy/data").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    // One full 4 KiB write gives the clone a new block by copy-on-write, while the other 262144 -
    // 4096 = 258048 bytes stay shared. The fsync below writes it out before the next measurement.
    std::string block(4096, 'd');
    ASSERT_EQ(::pwrite(fd, block.data(), block.size(), 0), 4096);
    ::fsync(fd);
    ::close(fd);
    EXPECT_EQ(FS::measure({t.path("copy")}), (Measured{a("copy") + 4096, 0}));
}

// The measurement rules applied over a plain glibc fts walk (directory
// order, like the walk measure uses), as the oracle for trees whose sizes
// are tedious to add up by hand: mounts, cycles, cancellation.
Measured ftsMeasure(const std::vector<std::string>& paths, const ScanToken* token = nullptr) {
    struct Link {
        // Bytes, not a block count, and already lowered to the private part where one is known.
        std::int64_t blocks;
        nlink_t nlink, seen;
    };
    Measured m;
    // Kept across the paths, so links split between two of them meet in one record. The device is
    // in the key because inode numbers repeat between volumes.
    std::map<std::pair<dev_t, ino_t>, Link> links;
    for (const auto& path : paths) {
        std::string copy = path;
        char* roots[] = {copy.data(), nullptr};
        // FTS_PHYSICAL reports links as themselves, FTS_XDEV stays on the root's volume, and
        // FTS_NOCHDIR leaves the process's working directory alone.
        FTS* fts = ::fts_open(roots, FTS_PHYSICAL | FTS_NOCHDIR | FTS_XDEV, nullptr);
        if (!fts) continue;
        std::uint64_t n = 0;
        while (FTSENT* e = ::fts_read(fts)) {
            // n counts what fts returns, folders on the way in and again on the way out, and
            // restarts for each path. The break ends just this path; the next one is still begun.
            if (++n % 256 == 0 && token && token->isCancelled()) break;
            if (e->fts_info == FTS_NS || e->fts_info == FTS_NSOK || !e->fts_statp) continue;
            const struct stat& st = *e->fts_statp;
            std::int64_t size = static_cast<std::int64_t>(st.st_blocks) * 512;
            // Folders count on the way in. Their way out (FTS_DP), a cycle (FTS_DC) and a failed
            // read (FTS_DNR) reach the last branch below and add nothing.
            if (e->fts_info == FTS_D) {
                m.exclusive += size;
                continue;
            }
            // st_blocks includes blocks shared with clones, so the private size caps it: 262144
            // allocated with 4096 private gives 4096. A negative value counts as 0, and no value
            // leaves the size as it is.
            if (e->fts_info == FTS_F && size > 0) {
                if (auto priv = FS::privateSize(e->fts_accpath))
                    size = std::min(size, std::max<std::int64_t>(*priv, 0));
            } else if (e->fts_info != FTS_F && e->fts_info != FTS_DEFAULT && e->fts_info != FTS_SL &&
                       e->fts_info != FTS_SLNONE) {
                continue;
            }
            if (st.st_nlink < 2) {
                m.exclusive += size;
                continue;
            }
            // The first name met stores the size and later ones just raise seen, so the blocks
            // enter the sum once.
            auto [it, inserted] = links.try_emplace({st.st_dev, st.st_ino}, Link{size, st.st_nlink, 0});
            ++it->second.seen;
        }
        ::fts_close(fts);
    }
    // Decided after the last path, as a later one may hold the other link: nlink 2 with seen 1 is
    // shared, with seen 2 exclusive.
    for (const auto& [key, l] : links) (l.seen < l.nlink ? m.shared : m.exclusive) += l.blocks;
    return m;
}

TEST_F(FSMeasure, AgreesWithAnFtsWalkOnAMixedTree) {
    for (int d = 0; d < 6; ++d)
        for (int f = 0; f < 90; ++f)
            t.file("mixed/d" + std::to_string(d) + "/sub/f" + std::to_string(f), (f % 5) * 4096);
    t.folder("mixed/empty/deeper/still");
    t.hardLink("mixed/d0/sub/f1", "mixed/d3/link");
    t.hardLink("mixed/d1/sub/f2", "outside/link");
    t.symlink(t.path("outside"), "mixed/linkToOutside");
    t.symlink("/nowhere", "mixed/dangling");
    ASSERT_EQ(::mkfifo(t.path("mixed/fifo").c_str(), 0644), 0);
    std::vector<std::string> paths{t.path("mixed"),
                                   t.path("mixed/d2")};  // overlapping: counted twice by both

    EXPECT_EQ(FS::measure(paths), ftsMeasure(paths));
    // With more than 540 entries, mixed is cut at its 256th; d2 has 94 (90 files, two folders in
    // and out) and is measured to its end. Both walks must meet entries in the same order to agree
    // here.
    ScanToken token;
    token.cancel();
    auto cancelled = FS::measure(paths, &token);
    EXPECT_EQ(cancelled, ftsMeasure(paths, &token));
    EXPECT_LT(cancelled.exclusive, FS::measure(paths).exclusive);
}

// Runs `body` in a child with its own mount namespace, so mounts made there
// vanish with it. Gives -2 when this machine cannot make one (not root, no
// namespaces).
test::ChildResult inMountNamespace(const std::function<int()>& body) {
    return test::runInChild({}, [&] {
        // Private propagation comes before body runs, since under a shared root its mounts would
        // spread back to the parent namespace. The caller turns status 77 into a skip.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return 77;
        return body();
    });
}

TEST_F(FSMeasure, AnotherVolumeInsideIsNotEnteredAndACycleIsNotFollowed) {
    t.file("vol/own", 20000);
    t.folder("vol/mnt");
    t.file("vol/sub/file", 8192);
    t.folder("vol/sub/loop");
    const std::string root = t.path("vol");
    // Taken before mounting: afterwards lstat on these two paths describes what is mounted there,
    // not the folders beneath.
    std::map<std::string, std::int64_t> unmounted{{root + "/mnt", a("vol/mnt")},
                                                  {root + "/sub/loop", a("vol/sub/loop")}};
    auto folderBlocks = [&](const std::string& p) { return unmounted.at(p); };
    auto r = inMountNamespace([&] {
        const Measured before = FS::measure({root});
        if (::mount("kestrova-test", (root + "/mnt").c_str(), "tmpfs", 0, "size=4m") != 0) return 77;
        int fd = ::open((root + "/mnt/inside").c_str(), O_WRONLY | O_CREAT, 0644);
        // posix_fallocate reserves real blocks, so entering the tmpfs would add 1 MiB to the sum.
        // It returns an error number rather than -1.
        if (fd < 0 || ::posix_fallocate(fd, 0, 1 << 20) != 0) return 3;
        ::close(fd);
        // The folder's own parent mounted below it: fts reports a cycle.
        if (::mount(root.c_str(), (root + "/sub/loop").c_str(), nullptr, MS_BIND, nullptr) != 0) return 77;
        struct stat mnt {};
        ::lstat((root + "/mnt").c_str(), &mnt);
        const Measured got = FS::measure({root});
        const Measured oracle = ftsMeasure({root});
        std::printf("before %lld got %lld oracle %lld\n", static_cast<long long>(before.exclusive),
                    static_cast<long long>(got.exclusive), static_cast<long long>(oracle.exclusive));
        // The mount point counts the mounted root's blocks and nothing below
        // them; the folder closing the cycle counts nothing at all.
        if (got != oracle) return 1;
        const std::int64_t mountRoot = static_cast<std::int64_t>(mnt.st_blocks) * 512;
        // before includes both plain folders, which are now covered: each is taken off, and the
        // tmpfs root takes the place of mnt. With 4096-byte folders and a tmpfs root of 0 blocks,
        // the result is before - 8192.
        if (got != Measured{before.exclusive - folderBlocks(root + "/mnt") -
                                folderBlocks(root + "/sub/loop") + mountRoot,
                            0})
            return 2;
        return 0;
    });
    if (r.status == 77) GTEST_SKIP() << "cannot mount here";
    EXPECT_EQ(r.status, 0) << r.output;
}

TEST(FSPrivateSize, NoneWhereFilesCannotShareExtents) {
    FakeTree t;
    std::string f = t.file("f", 8192);
    // An unshared file on a volume with clone support owns its whole allocation; elsewhere there
    // is no answer, which differs from 0.
    if (FileClone::canShareExtents(f.c_str())) {
        EXPECT_EQ(FS::privateSize(f.c_str()), t.allocatedOf("f"));
    } else {
        EXPECT_EQ(FS::privateSize(f.c_str()), std::nullopt);
    }
    EXPECT_EQ(FS::privateSize(t.path("missing").c_str()), std::nullopt);
    EXPECT_EQ(FS::privateSize(nullptr), std::nullopt);
}

TEST(DiskInfo, ReadsTheVolumeOfAFolder) {
    FakeTree t;
    auto d = DiskInfo::of(t.root());
    EXPECT_GT(d.total, 0);
    EXPECT_GE(d.available, 0);
    EXPECT_LE(d.available, d.total);
    EXPECT_EQ(d.used(), d.total - d.available);
}

TEST(DiskInfo, NothingReadableGivesTheFallback) {
    auto d = DiskInfo::of("/nonexistent/kestrova/volume");
    EXPECT_EQ(d, (DiskInfo{"", 0, 0}));
    EXPECT_EQ(d.nameInSentence(), "your disk");
    EXPECT_EQ(d.used(), 0);
    // With 9 available of a total of 5 the difference would be -4; used() stops at 0.
    EXPECT_EQ((DiskInfo{"x", 5, 9}).used(), 0);
}

}  // namespace
}  // namespace kestrova
