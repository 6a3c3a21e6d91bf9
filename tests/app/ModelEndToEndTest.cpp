#include "tests/app/ModelFixture.h"

#include "core/DiskInfo.h"
#include "core/FS.h"
#include "core/Fmt.h"
#include "engine/cleanup/Scanner.h"
#include "tests/app/RealRemoval.h"
#include "tests/support/DiskFreed.h"
#include "tests/support/OwnMounts.h"

#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <optional>

namespace kestrova {
namespace {

using test::RealRemoval;

// A fixture home with nothing running, scanned by the real scanner.
struct FixtureScanner final : FindingsScanner {
    FixtureScanner(test::FakeTree& tree, const Clock& clock) : tree(tree) {
        ctx.home = tree.folder("scan-home");
        ctx.clock = &clock;
        ctx.now = clock.now();
        ctx.paths.applications = tree.folder("Applications");
        ctx.paths.applicationFolders = {ctx.paths.applications};
        ctx.paths.dockerApp = ctx.paths.applications + "/Docker.app";
        ctx.paths.brewCandidates = {};
    }
    std::string file(const std::string& rel, std::int64_t bytes) {
        return tree.file("scan-home/" + rel, bytes);
    }
    std::string path(const std::string& rel) const { return ctx.home + "/" + rel; }
    // Dates a folder and what it holds directly `ago` seconds back.
    void age(const std::string& rel, std::time_t ago) {
        const auto when = static_cast<std::time_t>(ctx.now) - ago;
        for (const auto& name : FS::children(path(rel))) tree.setTimes("scan-home/" + rel + "/" + name, when);
        tree.setTimes("scan-home/" + rel, when);
    }

    std::vector<RunningApp> runningApps() override { return {}; }
    Result run(std::vector<RunningApp>, const ScanToken& token,
               const std::function<void(const ScanProgress&)>& progress) override {
        Scanner scanner(ctx, &token);
        Result r;
        r.findings = scanner.run(progress);
        r.checkedFolders = scanner.checkedFolders();
        return r;
    }

    test::FakeTree& tree;
    ScanContext ctx;
};

// Jobs run when the test says; the scanner's threads hand their progress to
// a queue the test's thread (the main thread) drains.
struct QueueingExecutor final : Executor {
    void run(TaskPriority, std::function<void()> work) override { jobs.push_back(std::move(work)); }
    void toMain(std::function<void()> fn) override {
        std::lock_guard lock(mutex);
        main.push_back(std::move(fn));
    }
    void finishAll() {
        while (!jobs.empty()) {
            auto job = std::move(jobs.front());
            jobs.erase(jobs.begin());
            job();
            drain();
        }
    }
    void drain() {
        for (;;) {
            std::vector<std::function<void()>> batch;
            {
                std::lock_guard lock(mutex);
                batch.swap(main);
            }
            if (batch.empty()) return;
            for (auto& fn : batch) fn();
        }
    }
    std::vector<std::function<void()>> jobs;
    std::mutex mutex;
    std::vector<std::function<void()>> main;
};

class ModelEndToEnd : public test::ModelTest {
protected:
    // The model with the real remover acting in `home`, its jobs run when
    // `queue` is told to finish them.
    AppModel& makeRemovingIn(const std::string& home) {
        removal.emplace(home);
        useRemover = &removal->live;
        useExecutor = &queue;
        return make();
    }

    std::optional<RealRemoval> removal;
    QueueingExecutor queue;
};

TEST_F(ModelEndToEnd, ScanThenCleanTheTickedFindingsOnAFixtureHome) {
    FixtureScanner h(tree, clock);
    h.file(".cache/pip/wheels", 10'500'000);
    h.file("Library/Developer/Xcode/DerivedData/App/data", 21 * MB);
    h.age("Library/Developer/Xcode/DerivedData", 31 * 86'400);
    h.file("Downloads/big.iso", 101 * MB);
    useScanner = &h;
    disk = test::diskWith(8 * GB);
    auto& m = makeRemovingIn(h.ctx.home);

    m.scan();
    queue.finishAll();
    ASSERT_FALSE(m.isScanning());
    std::vector<std::string> found;
    for (const auto& i : m.items()) found.push_back(i.id);
    EXPECT_EQ(found, (std::vector<std::string>{"xdg:pip", "xcode-derived", "download:big.iso"}));
    EXPECT_EQ(m.selected(), (std::set<std::string>{"xdg:pip", "xcode-derived"}))
        << "the download is your call and starts unticked";
    EXPECT_NE(log().find("scan done: 3 items, "), std::string::npos);
    ASSERT_TRUE(defaults->integer("scanFolders"));
    EXPECT_GT(*defaults->integer("scanFolders"), 0);

    m.clean(m.selectedItems(), "home");
    queue.finishAll();
    disk = test::diskWith(8 * GB + 40 * MB);
    scheduler.advance(AppModel::cleanSettleSeconds);

    ASSERT_FALSE(m.isCleaning());
    ASSERT_TRUE(m.report());
    EXPECT_EQ(m.report()->removedCount, 2);
    EXPECT_TRUE(m.report()->failures.empty());
    EXPECT_EQ(m.report()->freed, 40 * MB);
    ASSERT_EQ(m.items().size(), 1u);
    EXPECT_EQ(m.items()[0].id, "download:big.iso");
    EXPECT_TRUE(m.selected().empty());
    struct stat st {};
    EXPECT_NE(::lstat(h.path(".cache/pip").c_str(), &st), 0);
    EXPECT_NE(::lstat(h.path("Library/Developer/Xcode/DerivedData/App").c_str(), &st), 0);
    EXPECT_EQ(::lstat(h.path("Downloads/big.iso").c_str(), &st), 0);
    ASSERT_EQ(history->data().cleans.size(), 1u);
    EXPECT_EQ(history->data().cleans[0].label, "2 items");
    ASSERT_TRUE(history->data().cacheClears);
    EXPECT_TRUE(history->data().cacheClears->count("xdg:pip"));
    EXPECT_EQ(m.toast()->text, "Freed 40 MB. Apps refill their caches as you use them.");
}

// A FUSE or network home mounted again under another spelling of its
// source (an export by address instead of host name; here bindfs from
// another path to the same folder): what was found before is not cleaned,
// and the words say to scan again; a new scan takes the home as it stands,
// and its findings are cleaned at once, without a restart.
TEST_F(ModelEndToEnd, AHomeMountedAnewUnderAnotherNameIsCleanedAfterANewScan) {
    FixtureScanner h(tree, clock);
    const std::string source = tree.folder("disk"), alias = tree.folder("alias");
    auto r = test::inOwnMounts([&] {
        test::ChildChecks check;
        std::optional<test::BindfsMount> mount(std::in_place, source, h.ctx.home);
        if (mount->problem()) {
            std::printf("%s", mount->problem()->c_str());
            return 77;
        }
        const auto plant = [&] {
            tree.file("disk/.cache/pip/wheels", 10'500'000);
            tree.file("disk/Downloads/big.iso", 101 * MB);
        };
        plant();
        useScanner = &h;
        disk = test::diskWith(8 * GB);
        auto& m = makeRemovingIn(h.ctx.home);
        const auto scanned = [&] {
            m.scan();
            queue.finishAll();
            return m.items();
        };
        const auto cleaned = [&](const std::vector<CleanItem>& items) {
            m.clean(items, "window");
            queue.finishAll();
            scheduler.advance(AppModel::cleanSettleSeconds);
            return m.report() ? *m.report() : CleanReport{};
        };
        const auto present = [&](const char* rel) {
            struct stat st {};
            return ::lstat((source + "/" + rel).c_str(), &st) == 0;
        };
        const std::vector<CleanItem> before = scanned();
        check.expect(before.size() == 2, "the first scan found " + std::to_string(before.size()));

        // The same folder, reached by another path, mounted anew.
        if (::mount(source.c_str(), alias.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            ::umount2(h.ctx.home.c_str(), MNT_DETACH) != 0) {
            std::printf("the home cannot be mounted anew");
            return 77;
        }
        mount.emplace(alias, h.ctx.home);
        if (mount->problem()) {
            std::printf("%s", mount->problem()->c_str());
            return 77;
        }
        const auto saysScanAgain = [&](const CleanReport& report, const std::string& when) {
            check.expect(report.removedCount == 0 && report.failures.size() == 2, when + ", something was cleaned");
            for (const auto& failure : report.failures)
                check.expect(failure.find("has changed since") != std::string::npos &&
                                 failure.find("Scan or measure it again to clean what is there now.") !=
                                     std::string::npos,
                             when + ", the clean said: " + failure);
            check.expect(present(".cache/pip/wheels") && present("Downloads/big.iso"), when + ", a finding went");
        };
        saysScanAgain(cleaned(before), "before a new scan");

        const std::vector<CleanItem> now = scanned();
        check.expect(now.size() == 2, "the new scan found " + std::to_string(now.size()));
        const CleanReport fresh = cleaned(now);
        check.expect(fresh.removedCount == 2 && fresh.failures.empty(),
                     "the new scan's findings were not cleaned: " +
                         (fresh.failures.empty() ? "" : fresh.failures.front()));
        check.expect(!present(".cache/pip") && !present("Downloads/big.iso"), "the new scan's findings stayed");
        check.expect(present(".local/share/Trash/files/big.iso"), "big.iso is not in the home's Trash");

        plant();
        saysScanAgain(cleaned(before), "after a new scan, the findings from before");
        return check.status();
    });
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

// A text cache on a btrfs home that compresses (Fedora mounts its btrfs
// compress=zstd) reads several times what its blocks take, and btrfs gives
// freed blocks back only when its transaction commits: the words after the
// clean say what the disk gave back, measured from its free space once it
// has committed the clean, within what the disk's own count moves by, and
// both figures where it gave back less than the list said. On ext4 the
// words are as they always were.
TEST_F(ModelEndToEnd, ACleanOnACompressedHomeSaysWhatTheDiskGaveBack) {
    struct Case {
        const char* name;
        const char* mkfs;
        std::vector<std::string> options;
        const char* mount;  // remounted with it; none: as made
        bool compresses;
    } cases[] = {
        {"compress=zstd", "/usr/sbin/mkfs.btrfs", {"-q", "-f"}, "compress=zstd", true},
        {"compress-force=zstd", "/usr/sbin/mkfs.btrfs", {"-q", "-f"}, "compress-force=zstd", true},
        {"ext4", "/usr/sbin/mkfs.ext4", {"-q", "-F"}, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FixtureScanner h(tree, clock);
        auto r = test::inOwnMounts([&] {
            std::filesystem::remove(tree.path("scan-home.img"));
            if (const auto why = test::mountImage(tree, "scan-home", c.mkfs, c.options, 200))
                return test::skipped(*why);
            if (c.mount &&
                std::system(("mount -o remount," + std::string(c.mount) + " '" + h.ctx.home + "'").c_str()) !=
                    0)
                return test::skipped(std::string("no remount with ") + c.mount);
            for (int i = 0; i < 200; ++i)
                tree.file("scan-home/.cache/pip/http/entry-" + std::to_string(i), 0,
                          test::text(300'000, 100 + static_cast<unsigned>(i)));
            ::sync();
            test::ChildChecks check;
            useScanner = &h;
            moreServices = [&](ModelServices& s) {
                s.env.home = h.ctx.home;
                s.readDisk = [home = h.ctx.home] { return std::optional(DiskInfo::of(home)); };
            };
            auto& m = makeRemovingIn(h.ctx.home);
            m.scan();
            queue.finishAll();
            const auto pip = std::find_if(m.items().begin(), m.items().end(),
                                          [](const CleanItem& i) { return i.id == "xdg:pip"; });
            check.expect(pip != m.items().end(), "no pip cache found");
            if (pip == m.items().end()) return check.status();
            const CleanItem cache = *pip;
            std::printf("%s: the cache is listed at %lld\n", c.name, static_cast<long long>(cache.size));

            // Free space as df's Avail counts it, before and after, once the
            // file system has committed what went.
            test::settle(h.ctx.home);
            const std::int64_t before = DiskInfo::of(h.ctx.home).available;
            m.clean({cache}, "home");
            queue.finishAll();
            scheduler.advance(AppModel::cleanSettleSeconds);
            queue.finishAll();
            test::settle(h.ctx.home);
            const std::int64_t freed = DiskInfo::of(h.ctx.home).available - before;
            const std::string words = m.toast() ? m.toast()->text : "no toast";
            const std::int64_t said = m.report() ? m.report()->freed : -1;
            std::printf("the disk gave back %lld; the clean counted %lld and says: %s\n",
                        static_cast<long long>(freed), static_cast<long long>(said), words.c_str());
            check.expect(said >= freed - freed / 32 && said <= freed + freed / 32,
                         "the clean counted " + std::to_string(said) + ", the disk gave back " +
                             std::to_string(freed));
            const std::string tail = ". Apps refill their caches as you use them.";
            const std::string both = "Freed " + Fmt::bytes(cache.size) + " of files; the disk gave back " +
                                     Fmt::bytes(said) + " (it compresses files)" + tail;
            check.expect(words == "Freed " + Fmt::bytes(said) + tail || (c.compresses && words == both),
                         "the toast says: " + words);
            model.reset();
            queue.finishAll();
            moreServices = nullptr;
            return check.status();
        });
        if (r.status == 77) GTEST_SKIP() << r.output;
        EXPECT_EQ(r.status, 0) << r.output;
        std::printf("%s", r.output.c_str());
    }
}

// Whoever may rename a folder on the way swaps it for a link while the Undo
// waits: the item stays in the Trash and the toast says so.
TEST_F(ModelEndToEnd, UndoThroughAFolderSwappedForALinkSaysItCouldNotPutItBack) {
    const std::string home = tree.folder("undo-home");
    const std::string item = tree.file("undo-home/shared/old.iso", 0, "old");
    tree.folder("outside");
    auto& m = makeRemovingIn(home);

    m.moveToTrash(item, "old.iso", 3);
    queue.finishAll();
    ASSERT_TRUE(m.toast());
    ASSERT_EQ(m.toast()->action, "Undo");
    ASSERT_EQ(::rename(tree.path("undo-home/shared").c_str(), tree.path("undo-home/shared.old").c_str()), 0);
    tree.symlink(tree.path("outside"), "undo-home/shared");

    m.runToastAction();
    ASSERT_TRUE(m.toast());
    EXPECT_EQ(m.toast()->text, "old.iso could not be put back: Kestrova only puts things back inside your own folders.");
    EXPECT_EQ(m.toast()->kind, Toast::Kind::problem);
    EXPECT_TRUE(FS::children(tree.path("outside")).empty());
    EXPECT_EQ(FS::children(home + "/.local/share/Trash/files"), std::vector<std::string>{"old.iso"});
}

// Another program empties the Trash and trashes another report.txt before
// Undo: that one stays in the Trash and the toast says the item is gone.
TEST_F(ModelEndToEnd, UndoAfterTheTrashWasEmptiedLeavesAnotherEntryOfItsNameAlone) {
    const std::string home = tree.folder("undo-home");
    const std::string item = tree.file("undo-home/Documents/report.txt", 0, "mine");
    const std::string other = tree.file("undo-home/Work/report.txt", 0, "theirs");
    auto& m = makeRemovingIn(home);

    m.moveToTrash(item, "report.txt", 4);
    queue.finishAll();
    ASSERT_TRUE(m.toast());
    ASSERT_EQ(m.toast()->action, "Undo");
    const std::string files = home + "/.local/share/Trash/files", info = home + "/.local/share/Trash/info";
    // Emptied by another program; the item's inode is kept elsewhere so the
    // newcomer cannot get it.
    ASSERT_EQ(::rename((files + "/report.txt").c_str(), tree.path("emptied").c_str()), 0);
    ASSERT_EQ(::unlink((info + "/report.txt.trashinfo").c_str()), 0);
    ASSERT_TRUE(Trash::home(home + "/.local/share").moveToTrash(other));

    m.runToastAction();
    ASSERT_TRUE(m.toast());
    EXPECT_EQ(m.toast()->text, "report.txt could not be put back: It is not in the Trash any more.");
    EXPECT_EQ(m.toast()->kind, Toast::Kind::problem);
    EXPECT_FALSE(FS::exists(item));
    EXPECT_EQ(test::slurp(files + "/report.txt"), "theirs");
    EXPECT_NE(test::slurp(info + "/report.txt.trashinfo").find("\nPath=" + other + "\n"), std::string::npos);
}

}  // namespace
}  // namespace kestrova
