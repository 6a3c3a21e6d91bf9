// FS::measure, the storage walk and the growth walk read folders through one
// walker; on hostile trees all three must still give what an independent
// walk of the same rules gives.
#include "core/FS.h"
#include "engine/storage/Growth.h"
#include "engine/storage/StorageWalk.h"
#include "platform/TreeRemoval.h"

#include "tests/support/ChildRun.h"
#include "tests/support/FakeTree.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <dirent.h>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>

namespace kestrova {
namespace {

using test::FakeTree;

constexpr int kGrowthDepth = 59;  // the growth walk counts no file deeper than this

// The three totals, computed by a plain recursive walk with the rules each
// consumer states: hard links once, the root's device only, no mount point
// or ancestor entered, and for growth files only, down to its depth limit.
struct Totals {
    // Splits into exclusive and shared bytes, whereas the other two totals are single sums.
    Measured measure;
    std::int64_t storage = 0;
    std::int64_t growth = 0;
    bool operator==(const Totals&) const = default;
};

// Used by gtest when a comparison fails, and by the mount test to send both totals out of its
// child process.
std::ostream& operator<<(std::ostream& o, const Totals& t) {
    return o << "{measure " << t.measure.exclusive << "+" << t.measure.shared << ", storage " << t.storage
             << ", growth " << t.growth << "}";
}

// Walks by recursion on folder descriptors rather than full paths, so a tree deeper than the path
// length limit can still be read. Files with several names are collected during the walk and
// divided between shared and exclusive only at the end, in of().
struct Oracle {
    dev_t device = 0;
    // The folders from the root down to the current one; meeting one of them again means a cycle.
    std::vector<std::pair<dev_t, ino_t>> chain;
    std::map<std::pair<dev_t, ino_t>, std::pair<std::int64_t, nlink_t>> links;  // blocks, nlink
    // How many names of each file were met inside the tree, to be compared with its link count.
    std::map<std::pair<dev_t, ino_t>, nlink_t> seen;
    // Kept apart from links because growth has a depth limit: a name that lies too deep must not
    // use up the file's single count.
    std::set<std::pair<dev_t, ino_t>> grown;
    Totals t;

    // st_blocks counts units of 512 bytes whatever the block size of the file system, so this is
    // allocated space, not file length.
    static std::int64_t blocks(const struct stat& st) { return static_cast<std::int64_t>(st.st_blocks) * 512; }

    void folder(int fd, int depth) {
        // closedir also closes the descriptor it was given, and fd is still needed below for statx
        // and openat, hence the duplicate.
        DIR* dir = ::fdopendir(::dup(fd));
        if (!dir) return;
        std::vector<std::string> names;
        while (dirent* e = ::readdir(dir))
            if (std::string n = e->d_name; n != "." && n != "..") names.push_back(n);
        ::closedir(dir);
        // The names were gathered first, so no directory stream stays open during the recursion.
        for (const auto& n : names) {
            struct statx sx;
            // An entry that cannot be examined adds to none of the totals.
            if (::statx(fd, n.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &sx) != 0) continue;
            struct stat st;
            ::fstatat(fd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW);
            const auto id = std::make_pair(st.st_dev, st.st_ino);
            if (S_ISDIR(st.st_mode)) {
                bool cycle = false;
                for (const auto& a : chain) cycle = cycle || a == id;
                // A bind mount from the same disk keeps the same st_dev, so the device test alone
                // would miss it; the mount root attribute from statx catches it.
                const bool mount = st.st_dev != device || (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT);
                // The consumers differ here: measure leaves out the blocks of a folder that is its
                // own ancestor, storage counts them. A mount point that is no ancestor counts in
                // both, but is not entered.
                if (!cycle) t.measure.exclusive += blocks(st);
                t.storage += blocks(st);
                if (cycle || mount) continue;
                const int sub = ::openat(fd, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
                // An unreadable folder has already added its own blocks; only its contents are
                // left out.
                if (sub < 0) continue;
                chain.push_back(id);
                folder(sub, depth + 1);
                chain.pop_back();
                ::close(sub);
                continue;
            }
            // Files directly in the root have depth 0 + 1 = 1, so the last folder whose files
            // count is at depth 58. The insert comes last, so a file that fails an earlier
            // condition is not marked as counted.
            if (S_ISREG(st.st_mode) && depth + 1 <= kGrowthDepth && st.st_blocks > 0 &&
                (st.st_nlink < 2 || grown.insert(id).second))
                t.growth += blocks(st);
            // Symbolic links land here too: their own blocks count for measure and storage, but
            // the regular file test above keeps them out of growth.
            if (st.st_nlink < 2) {
                t.measure.exclusive += blocks(st);
                t.storage += blocks(st);
                continue;
            }
            // Only the first name met adds to storage; seen goes up for each name.
            if (links.emplace(id, std::make_pair(blocks(st), st.st_nlink)).second) t.storage += blocks(st);
            ++seen[id];
        }
    }

    static Totals of(const std::string& root) {
        Oracle o;
        struct stat st;
        // A missing root gives all zeros, which the tree test rejects before it compares anything.
        if (::lstat(root.c_str(), &st) != 0) return {};
        o.device = st.st_dev;
        o.t.measure.exclusive = o.t.storage = blocks(st);
        // The root belongs to the chain, so that a mount of the root somewhere below itself is
        // recognised as a cycle.
        o.chain.push_back({st.st_dev, st.st_ino});
        const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
        o.folder(fd, 0);
        ::close(fd);
        // If fewer names were seen than the link count, another name lies outside the tree and the
        // blocks are shared. A file with 2 links and 1 name seen is shared; one with 3 links and 3
        // names seen is exclusive.
        for (const auto& [id, l] : o.links) (o.seen[id] < l.second ? o.t.measure.shared : o.t.measure.exclusive) += l.first;
        return o.t;
    }
};

// Runs the three real walks over the same root and gathers their results in the form the oracle
// uses.
Totals walked(const std::string& root) {
    Totals t;
    t.measure = FS::measure({root});
    StorageUnit unit;
    unit.path = unit.item = root;
    unit.kind = StorageKind::documents;
    unit.name = "unit";
    LinkSet links;
    std::atomic<std::int64_t> floor{1 << 30};
    StorageWalker::Setup setup;
    setup.links = &links;
    setup.floor = &floor;
    // The storage total arrives through the callback; without a call it stays 0 and the comparison
    // fails.
    StorageWalker(setup).walk({&unit}, [&](const StorageUnit&, UnitWalk&& w) { t.storage = w.unitBytes; });
    const GrowthReport r = Growth::scan(root, root + "/no-trash", SystemClock::shared().now() + 60);
    t.growth = r.total();
    return t;
}

// The build function receives the name of the root folder within the fake tree and must put
// everything to be measured below it.
struct Case {
    const char* name;
    std::function<void(FakeTree&, const std::string& rel)> build;
};

TEST(WalkersAgree, OnHostileTrees) {
    const Case cases[] = {
        {"hard links inside and across folders",
         [](FakeTree& t, const std::string& r) {
             t.file(r + "/a/f", 20000);
             t.hardLink(r + "/a/f", r + "/a/again");
             t.hardLink(r + "/a/f", r + "/b/c/elsewhere");
             t.file(r + "/d/half", 30000);
             // This second name lies beside the root, not in it, so the walk sees 1 of 2 links and
             // the file must count as shared.
             t.hardLink(r + "/d/half", "outside-" + r);
             t.file(r + "/plain", 5000);
         }},
        {"symbolic link loops",
         [](FakeTree& t, const std::string& r) {
             t.file(r + "/x/f", 8192);
             t.symlink(".", r + "/x/self");
             t.symlink("l2", r + "/x/l1");
             t.symlink("l1", r + "/x/l2");
             // An absolute link back to the root; following it would walk the tree again.
             t.symlink(t.path(r), r + "/x/up");
         }},
        {"strange names",
         [](FakeTree& t, const std::string& r) {
             t.file(r + "/new\nline/inside", 12288);
             t.file(r + "/bad\xff\xfe name", 4096);
             t.file(r + "/\x1b]0;title\x07", 4096);
         }},
        {"a tree 2,000 folders deep",
         [](FakeTree& t, const std::string& r) {
             t.file(r + "/top", 4096);
             t.chain(r, 2000, "dd", 40960);
         }},
        {"an unreadable folder",
         [](FakeTree& t, const std::string& r) {
             t.file(r + "/locked/inside", 40000);
             t.file(r + "/open", 8000);
             t.chmod(r + "/locked", 0);
         }},
    };
    const bool root = ::geteuid() == 0;
    for (const auto& c : cases) {
        if (root && std::string(c.name) == "an unreadable folder") continue;  // root reads every folder
        FakeTree t("walkers");
        c.build(t, "case");
        const Totals expected = Oracle::of(t.path("case"));
        // Two walks that both found nothing would agree, so an empty result must not pass.
        ASSERT_GT(expected.storage, 0) << c.name;
        EXPECT_EQ(walked(t.path("case")), expected) << c.name;
        // Deeper than any path: only a removal relative to each folder clears it.
        if (std::string(c.name).find("deep") != std::string::npos) {
            std::string error;
            EXPECT_TRUE(TreeRemoval::remove(t.path("case"), &error)) << error;
        }
    }
}

TEST(WalkersAgree, AFolderMountedBelowItselfIsNotEntered) {
    FakeTree t("walkers");
    t.file("case/data/f", 16384);
    t.folder("case/data/loop");
    t.folder("case/data/bind");
    t.file("elsewhere/big", 1 << 20);
    const std::string root = t.path("case");
    // Runs in a child because unshare changes the mount namespace of the calling process; the
    // mounts vanish with that namespace.
    auto r = test::runInChild({}, [&] {
        // Marking all mounts private keeps the bind mounts below from spreading back to the
        // namespace the child came from.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return 77;
        // Its own ancestor, and a folder of the same disk from outside.
        if (::mount(root.c_str(), (root + "/data/loop").c_str(), nullptr, MS_BIND, nullptr) != 0) return 77;
        if (::mount(t.path("elsewhere").c_str(), (root + "/data/bind").c_str(), nullptr, MS_BIND, nullptr) != 0)
            return 77;
        const Totals expected = Oracle::of(root), got = walked(root);
        std::ostringstream s;
        s << "expected " << expected << " got " << got;
        std::printf("%s\n", s.str().c_str());
        // Only case/data/f may count as growth. Entering either mount would add the file again or
        // the 1 MiB file from outside.
        return expected == got && got.growth == t.allocatedOf("case/data/f") ? 0 : 1;
    });
    if (r.status == 77) GTEST_SKIP() << "cannot mount here";
    EXPECT_EQ(r.status, 0) << r.output;
}

}  // namespace
}  // namespace kestrova
