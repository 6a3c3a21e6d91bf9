#include "tests/app/ModelFixture.h"

#include "core/FS.h"
#include "engine/cleanup/Scanner.h"
#include "tests/app/RealRemoval.h"
#include "tests/support/OwnMounts.h"

#include <sys/mount.h>
#include <sys/stat.h>

#include <ctime>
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
