/*
 * Checks how a storage walk divides disk usage between a unit, the projects inside it and its list
 * of big candidates. Most tests lay out a FakeTree, describe its root as a StorageUnit, walk it
 * and compare the byte counts with du for a whole tree and own for a single entry, so no folder
 * size is written down as a number. Several use more than one thread, since the result must not
 * depend on scheduling. The ordering test needs no disk, and the last test runs a complete
 * StorageScan over a made-up home.
 */
#include "engine/storage/StorageScan.h"
#include "engine/storage/StorageWalk.h"

#include "tests/support/DiskUsage.h"
#include "tests/support/FakeTree.h"

#include <gtest/gtest.h>
#include <map>

namespace kestrova {
namespace {

using test::MiB;

using test::du;
using test::own;

// Walks one unit with its own link set and a fixed floor.
UnitWalk walkOne(const StorageUnit& unit, unsigned threads, std::int64_t floor = MiB,
                 const std::string& excluded = "", LinkSet* links = nullptr) {
    // This local hides the own function imported from test inside this helper. It and sharedFloor
    // are handed over by address, so both have to outlive the walk call below.
    LinkSet own;
    std::atomic<std::int64_t> sharedFloor{floor};
    StorageWalker::Setup setup;
    setup.links = links ? links : &own;
    setup.floor = &sharedFloor;
    setup.excluded = excluded;
    setup.threads = threads;
    UnitWalk result;
    // The callback moves the finished walk out. If it were not called, the caller would get a
    // default UnitWalk, which is why some tests look at started.
    StorageWalker(setup).walk({&unit}, [&](const StorageUnit&, UnitWalk&& w) { result = std::move(w); });
    return result;
}

// With findsProjects left off, a folder holding .git is counted like any other content of the
// unit.
StorageUnit unitAt(const std::string& path, StorageKind kind, bool findsProjects = false) {
    StorageUnit u;
    u.path = u.item = path;
    u.kind = kind;
    u.name = "unit";
    u.findsProjects = findsProjects;
    return u;
}

TEST(StorageWalkOrder, FtsOrderOfPaths) {
    struct Case {
        const char* a;
        bool aPost;
        const char* b;
        bool bPost;
        bool before;
    } cases[] = {
        {"/r/a", false, "/r/b", false, true},
        {"/r/b", false, "/r/a", false, false},
        {"/r/a", false, "/r/a/x", false, true},  // a folder before what it holds
        {"/r/a", true, "/r/a/x", false, false},  // its way out after it
        {"/r/a/x", false, "/r/a", true, true},
        {"/r/a", true, "/r/b", false, true},        // and before the next name
        {"/r/a-b", false, "/r/a/b", false, false},  // names compare whole: "a" sorts before "a-b"
        {"/r/B", false, "/r/a", false, true},       // byte order
        {"/r/a", false, "/r/a", false, false},
    };
    // The a-b row is the one a plain string comparison gets wrong: '-' sorts before '/' in ASCII,
    // so "/r/a-b" would come first. Comparing name by name puts "a" ahead of "a-b". The last row
    // keeps the order strict, as equal positions are not before each other.
    for (const auto& c : cases)
        EXPECT_EQ(StorageWalker::walkBefore(c.a, c.aPost, c.b, c.bPost), c.before) << c.a << " " << c.b;
}

TEST(StorageWalkUnits, NestedPackagesAndPackageRoot) {
    test::FakeTree t("walk");
    const std::string lib = t.path("Pictures/Lib.photoslibrary");
    t.file("Pictures/Lib.photoslibrary/inner.sparsebundle/bands/0", 2 * MiB);
    t.file("Pictures/Lib.photoslibrary/originals/a.jpg", 2 * MiB);
    // At 4096 bytes this package stays under the 1 MiB floor, so it adds to the unit's bytes and
    // file count but gives no candidate.
    t.file("Pictures/Lib.photoslibrary/tiny.app/x", 4096);
    for (unsigned threads : {1u, 8u}) {
        const UnitWalk w = walkOne(unitAt(lib, StorageKind::pictures), threads);
        ASSERT_TRUE(w.started);
        EXPECT_TRUE(w.isFolder);
        EXPECT_EQ(w.unitBytes, du(lib));
        std::map<std::string, BigFile> found;
        for (const auto& c : w.candidates) found[c.path] = c;
        // The size is asserted before the lookups because operator[] would add an empty entry for
        // a missing path.
        ASSERT_EQ(found.size(), 2u);  // the two packages big enough; no file inside them
        const std::string inner = lib + "/inner.sparsebundle";
        EXPECT_EQ(found[inner].bytes, du(inner) - own(inner));
        EXPECT_EQ(found[inner].kind, FileKind::diskImage);
        // A package's bytes leave out its own folder entry but include nested packages, so the
        // library's figure contains the inner bundle's too. Candidates can overlap and must not be
        // summed.
        EXPECT_EQ(found[lib].bytes, du(lib) - own(lib));
        EXPECT_EQ(found[lib].kind, FileKind::image);
        EXPECT_EQ(found[lib].category, StorageKind::pictures);
        // Walk order: the inner package closes before the library does.
        EXPECT_EQ(w.candidates.front().path, inner);
        EXPECT_EQ(w.files, 3);
    }
}

TEST(StorageWalkUnits, RootThatIsAProject) {
    test::FakeTree t("walk");
    const std::string root = t.path("Projects");
    t.folder("Projects/.git");
    t.file("Projects/src/main.c", 8192);
    t.file("Projects/big.bin", 2 * MiB);
    const UnitWalk w = walkOne(unitAt(root, StorageKind::other, true), 4);
    // The root's .git makes the whole unit a project. The unit keeps just the root's own entry and
    // the project takes the rest, so the two add up to du(root) with nothing counted twice.
    EXPECT_EQ(w.unitBytes, own(root));
    ASSERT_EQ(w.projects.size(), 1u);
    EXPECT_EQ(w.projects[0].first, root);
    EXPECT_EQ(w.projects[0].second, du(root) - own(root));
    ASSERT_EQ(w.candidates.size(), 1u);
    EXPECT_EQ(w.candidates[0].category, StorageKind::projects);

    // Without looking for projects everything is the unit's.
    const UnitWalk plain = walkOne(unitAt(root, StorageKind::other, false), 4);
    EXPECT_EQ(plain.unitBytes, du(root));
    EXPECT_TRUE(plain.projects.empty());
    EXPECT_EQ(plain.candidates[0].category, StorageKind::other);
}

TEST(StorageWalkUnits, HardLinkInOneUnitGoesToTheFirstInWalkOrder) {
    test::FakeTree t("walk");
    const std::string root = t.path("Documents/x");
    t.folder("Documents/x/a-proj/.git");
    t.folder("Documents/x/b-proj/.git");
    t.file("Documents/x/b-proj/deep/data.bin", 2 * MiB);
    t.hardLink("Documents/x/b-proj/deep/data.bin", "Documents/x/a-proj/copy.bin");
    // Two names share one file, and with eight threads either may be reached first. Repeating the
    // walk gives a result that depends on timing a chance to show.
    for (int run = 0; run < 20; ++run) {
        const UnitWalk w = walkOne(unitAt(root, StorageKind::documents, true), 8);
        std::map<std::string, std::int64_t> projects(w.projects.begin(), w.projects.end());
        ASSERT_EQ(projects.size(), 2u);
        EXPECT_EQ(projects[root + "/a-proj"], du(root + "/a-proj") - own(root + "/a-proj"));
        // du run on b-proj alone counts the shared data in full, so the 2 MiB already charged to
        // a-proj are taken off here.
        EXPECT_EQ(projects[root + "/b-proj"], du(root + "/b-proj") - own(root + "/b-proj") - 2 * MiB);
        ASSERT_EQ(w.candidates.size(), 1u);
        EXPECT_EQ(w.candidates[0].path, root + "/a-proj/copy.bin");
        EXPECT_EQ(w.files, 1);
    }
}

TEST(StorageWalkUnits, ExcludedFolderAndPlainFileRoot) {
    test::FakeTree t("walk");
    t.file("local/share/Trash/files/x", 64 * 1024);
    t.file("local/bin/tool", 8192);
    const std::string root = t.path("local");
    const UnitWalk w = walkOne(unitAt(root, StorageKind::developer), 2, MiB, t.path("local/share/Trash"));
    // The excluded folder's own entry goes along with its contents, while its parent "share" still
    // counts. That leaves tool as the single file.
    EXPECT_EQ(w.unitBytes, du(root) - du(t.path("local/share/Trash")));
    EXPECT_EQ(w.files, 1);

    const UnitWalk file = walkOne(unitAt(t.path("local/bin/tool"), StorageKind::other), 2);
    EXPECT_FALSE(file.isFolder);
    EXPECT_EQ(file.unitBytes, own(t.path("local/bin/tool")));
    EXPECT_EQ(file.files, 1);

    const UnitWalk missing = walkOne(unitAt(t.path("nothing"), StorageKind::other), 2);
    // A path that doesn't exist still yields a started walk with zero bytes, and it isn't reported
    // as unreadable.
    EXPECT_TRUE(missing.started);
    EXPECT_EQ(missing.unitBytes, 0);
    EXPECT_EQ(missing.unreadable, 0);
}

TEST(StorageWalkUnits, NoLinkOnTheWayToAHomeUnitIsFollowed) {
    test::FakeTree t("walk");
    const std::string home = t.folder("home");
    t.file("outside/data/big", 2 * MiB);
    t.file("home/real/data/small", 8192);
    t.symlink(t.path("outside"), "home/linked");
    t.symlink(t.path("outside"), "home/Music");
    // Sets home, which walkOne leaves unset, and keys results by unit path so that an extra or
    // renamed unit would show up.
    const auto walk = [&](StorageUnit unit) {
        LinkSet links;
        std::atomic<std::int64_t> floor{MiB};
        StorageWalker::Setup setup;
        setup.links = &links;
        setup.floor = &floor;
        setup.threads = 2;
        setup.home = home;
        std::map<std::string, UnitWalk> out;
        StorageWalker(setup).walk({&unit},
                                  [&](const StorageUnit& u, UnitWalk&& w) { out[u.path] = std::move(w); });
        return out;
    };
    const struct {
        std::string path;
        StorageKind kind;
        bool perEntry;
        std::int64_t bytes;  // of the unit at `path`
    } cases[] = {
        {home + "/real/data", StorageKind::appData, false, du(home + "/real/data")},
        // Through a link: the link counts where it lies, the unit nothing.
        {home + "/linked/data", StorageKind::appData, false, 0},
        // An application's files are measured where they are.
        {home + "/linked/data", StorageKind::apps, false, du(t.path("outside/data"))},
        // A category folder that is a link is the link alone.
        {home + "/Music", StorageKind::music, true, own(home + "/Music")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " " + std::string(StorageKinds::rawValue(c.kind)));
        StorageUnit u = unitAt(c.path, c.kind);
        u.unitPerEntry = c.perEntry;
        const auto out = walk(u);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out.begin()->first, c.path);
        EXPECT_EQ(out.begin()->second.unitBytes, c.bytes);
        // The file behind the links is 2 MiB, above the floor, so following a link by mistake
        // would produce a candidate as well as wrong bytes.
        EXPECT_TRUE(out.begin()->second.candidates.empty() || c.kind == StorageKind::apps);
    }
}

TEST(StorageWalkUnits, UnreadableFolderAsUser) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
    test::FakeTree t("walk");
    t.file("docs/locked/inside", 8192);
    t.chmod("docs/locked", 0);
    const UnitWalk w = walkOne(unitAt(t.path("docs"), StorageKind::documents), 2);
    // Access is restored before the checks, because files in a folder with mode 0 can't be deleted
    // by an ordinary user.
    t.chmod("docs/locked", 0755);
    EXPECT_EQ(w.unreadable, 1);
    // The locked folder's own entry still counts, but the 8192 bytes inside it are unknown to the
    // walk.
    EXPECT_EQ(w.unitBytes, own(t.path("docs")) + own(t.path("docs/locked")));
}

TEST(StorageScanFloor, SixtyBiggestAndTheFloorRises) {
    test::FakeTree t("floor");
    const std::string home = t.folder("home");
    // Sizes run from 8192 to 61 * 8192 with no two alike, so the ranking has no ties.
    for (int i = 1; i <= 61; ++i) t.file("home/Downloads/f" + std::to_string(100 + i), i * 8192);
    StorageScan::Options o;
    o.plan.home = home;
    o.plan.paths.applicationFolders = {};
    // These paths point at a folder that is never created, which keeps software installed on the
    // test machine out of the totals.
    o.plan.paths.homebrewPrefix = o.plan.paths.homebrewRepository = o.plan.paths.localCellar =
        o.plan.paths.commandLineTools = t.path("none");
    o.plan.paths.assetFolders = {t.path("none")};
    o.volumes = [] { return std::optional<SystemVolumes>(); };
    o.threads = 3;
    // The floor equals the smallest file's size, so that file is dropped by the limit of 60 and
    // not for being too small at the start.
    o.floor = 8192;
    ScanToken token;
    const StorageReport r = StorageScan(token, std::move(o)).run(nullptr);
    ASSERT_EQ(r.biggest.size(), 60u);
    EXPECT_EQ(r.biggest.front().bytes, 61 * 8192);
    EXPECT_EQ(r.biggest.back().bytes, 2 * 8192);  // the smallest is dropped
    EXPECT_EQ(r.files, 61);
    const auto& downloads = r.categories.front();
    EXPECT_EQ(downloads.kind, StorageKind::downloads);
    EXPECT_EQ(downloads.items.size(), 14u);  // complete reports keep 14 rows
}

}  // namespace
}  // namespace kestrova
