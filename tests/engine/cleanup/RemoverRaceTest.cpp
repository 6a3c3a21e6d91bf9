// Someone who may rename a folder on the way to a finding (a folder in the
// home shared with a group, or owned by a container) swaps it for a link to
// a folder outside the home while the remover works. Nothing behind the link
// may change, and every result must say what really happened.
#include "core/FS.h"
#include "engine/cleanup/FileOps.h"
#include "engine/cleanup/Remover.h"
#include "tests/engine/cleanup/RemoverTestSupport.h"
#include "tests/support/ChildRun.h"
#include "tests/support/FakeTree.h"
#include "tests/support/Slurp.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <memory>
#include <thread>

namespace kestrova {
namespace {

using test::AllowedRoot;
using test::FakeTree;
using test::finding;
using test::slurp;

// Every entry below `folder` with a file's content, "link" or "folder".
std::map<std::string, std::string> snapshot(const std::string& folder) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const auto rel = it->path().lexically_relative(folder).string();
        if (it->is_symlink())
            out[rel] = "link";
        else if (it->is_directory())
            out[rel] = "folder";
        else
            out[rel] = slurp(it->path().string());
    }
    return out;
}

// Swaps the real folder at `path` with the link at `path` + ".swap" as one
// atomic step, so the path always names one of the two.
bool exchange(const std::string& path) {
    return ::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, (path + ".swap").c_str(), RENAME_EXCHANGE) == 0;
}

// A folder's entries reached through a handle, whatever its path names now.
bool existsAt(int dir, const std::string& rel) {
    struct stat st {};
    return ::fstatat(dir, rel.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

std::string readAt(int dir, const std::string& rel) {
    const int fd = ::openat(dir, rel.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return "";
    char buf[64];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : "";
}

// The finding `name` (a marker and a file one folder down) in the folder `dir`.
void plant(int dir, const std::string& name) {
    ::mkdirat(dir, name.c_str(), 0755);
    ::mkdirat(dir, (name + "/sub").c_str(), 0755);
    for (const std::string& rel : {name + "/marker", name + "/sub/deep"}) {
        const int fd = ::openat(dir, rel.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << rel;
        ASSERT_EQ(::write(fd, "real", 4), 4);
        ::close(fd);
    }
}

// Exchanges `path` with `path` + ".swap" over and over on a thread of its
// own while it lives; ready once the swapping is under way.
class RacingExchange {
public:
    explicit RacingExchange(std::string path) : path_(std::move(path)), thread_([this] { run(); }) {
        while (swaps_.load() < 2) std::this_thread::yield();
    }
    ~RacingExchange() {
        stop_ = true;
        thread_.join();
    }
    RacingExchange(const RacingExchange&) = delete;
    RacingExchange& operator=(const RacingExchange&) = delete;
    long swaps() const { return swaps_.load(); }

private:
    void run() {
        while (!stop_.load(std::memory_order_relaxed)) {
            if (exchange(path_)) swaps_.fetch_add(1, std::memory_order_relaxed);
            std::this_thread::yield();
        }
    }
    const std::string path_;
    std::atomic<bool> stop_{false};
    std::atomic<long> swaps_{0};
    std::thread thread_;
};

class RemoverRace : public ::testing::Test {
protected:
    void SetUp() override {
        home = tree.fakeHome("home").path;
        cache = tree.folder("home/shared/cache");
        tree.symlink(tree.path("canary"), "home/shared/cache.swap");
        canary = tree.path("canary");
        fill(canary);
        canaryBefore = snapshot(canary);
        ASSERT_EQ(canaryBefore.size(), 8u);
        real = ::open(cache.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(real, 0);
        useTrash(tree.path("home/.local/share/Trash"));
    }
    void TearDown() override {
        if (real >= 0) ::close(real);
    }
    void useTrash(const std::string& folder) {
        trashFolder = folder;
        ops = std::make_unique<RealFileOps>(Trash(folder));
    }
    // The findings' twins in the folder outside, so a removal led there
    // would find something to remove.
    void fill(const std::string& cacheOutside) {
        for (const char* name : {"AppX", "AppY"}) {
            tree.file(cacheOutside.substr(tree.root().size() + 1) + "/" + name + "/marker", 0, "canary");
            tree.file(cacheOutside.substr(tree.root().size() + 1) + "/" + name + "/sub/deep", 0, "canary");
        }
    }
    Remover::Options options() {
        Remover::Options o;
        o.ops = ops.get();
        o.dryRun = DryRunSetting{};
        return o;
    }
    std::string trashInfo() const { return trashFolder + "/info"; }
    // The moved entry, read through the Trash the fixture checks.
    std::string trashedMarker(const std::string& moved) const {
        return slurp(trashFolder + "/files/" + moved.substr(moved.rfind('/') + 1) + "/marker");
    }

    // Rounds of a delete of AppX and a move of AppY in the real folder while
    // `swapped` is exchanged over and over: nothing in `canary` may change,
    // and every result must say what really happened.
    void raceRounds(const std::string& swapped) {
        AllowedRoot only(home);
        // Rounds go on past the first 300 until each side of the race was
        // met, as the scheduler may keep one side away for a while.
        constexpr int kRounds = 300, kMostRounds = 20000;
        const std::string x = cache + "/AppX", y = cache + "/AppY";
        const std::string refusedX = "AppX: refused to touch " + FS::tilde(x);
        int removed = 0, refused = 0, trashed = 0, kept = 0;
        const auto allMet = [&] { return removed > 0 && refused > 0 && trashed > 0 && kept > 0; };
        RacingExchange swapper(swapped);
        int round = 0;
        for (; round < kMostRounds && (round < kRounds || !allMet()); ++round) {
            plant(real, "AppX");
            plant(real, "AppY");
            const RemovalResult result = Remover::run({finding("AppX", {x}, Removal::del())}, nullptr, options());
            const TrashOutcome moved = Remover::trash(y, options());

            ASSERT_EQ(snapshot(canary), canaryBefore) << "round " << round;
            if (result.removedIDs.count("AppX")) {
                ++removed;
                ASSERT_FALSE(existsAt(real, "AppX")) << "reported cleared, yet the real folder is there, round " << round;
            } else {
                ++refused;
                const bool known = result.failures == std::vector<std::string>{refusedX} ||
                                   (!homeRefused.empty() && result.failures == std::vector<std::string>{"AppX: " + homeRefused});
                ASSERT_TRUE(known) << (result.failures.empty() ? "" : result.failures.front()) << ", round " << round;
            }
            if (moved.moved) {
                ++trashed;
                ASSERT_FALSE(existsAt(real, "AppY")) << "round " << round;
                ASSERT_EQ(trashedMarker(moved.moved->path), "real") << "round " << round;
                const std::string record =
                    slurp(trashInfo() + "/" + moved.moved->path.substr(moved.moved->path.rfind('/') + 1) + ".trashinfo");
                ASSERT_NE(record.find("\nPath=" + y + "\n"), std::string::npos) << record;
            } else {
                ++kept;
                ASSERT_TRUE(moved.problem && trashRefusals.count(*moved.problem))
                    << moved.problem.value_or("") << ", round " << round;
                ASSERT_EQ(readAt(real, "AppY/marker"), "real") << "round " << round;
                ASSERT_TRUE(FS::children(trashInfo()).empty()) << "a record of a move that did not happen";
            }
            // Emptied again once its path names it again.
            while (const auto problem = Remover::emptyTrash(options()))
                ASSERT_TRUE(trashRefusals.count(*problem)) << *problem;
        }
        std::cout << round << " rounds, " << swapper.swaps() << " swaps: " << removed << " removed, " << refused
                  << " refused; " << trashed << " moved to the Trash, " << kept << " kept\n";
        // Both sides of the race were met, so the rounds proved something.
        EXPECT_GT(removed, 0);
        EXPECT_GT(refused, 0);
        EXPECT_GT(trashed, 0);
        EXPECT_GT(kept, 0);
    }

    FakeTree tree{"remover-race"};
    std::string home, cache;
    std::string canary;  // the folder outside whose contents must never change
    int real = -1;       // the real folder, under whichever name it has
    std::map<std::string, std::string> canaryBefore;
    std::set<std::string> trashRefusals{"Kestrova only moves things inside your own folders."};
    std::string homeRefused;  // why a path in a home exchanged meanwhile is refused, where one is
    std::string trashFolder;  // where the checks read the Trash
    std::unique_ptr<RealFileOps> ops;
};

TEST_F(RemoverRace, ASwappedParentNeverLeadsTheRemoverOutOfTheHome) { raceRounds(cache); }

// Undo while the folder it came from is swapped: the item goes back into
// the real folder or stays in the Trash, never through the link.
TEST_F(RemoverRace, APutBackNeverFollowsASwappedParentOutOfTheHome) {
    AllowedRoot only(home);
    // Rounds until both sides of the race were met a few times.
    constexpr int kRounds = 300, kMostRounds = 5000, kEachSide = 5;
    const std::string z = cache + "/AppZ";  // a name the folder outside does not hold
    ASSERT_TRUE(Remover::isSafe(z));
    plant(real, "AppZ");
    // Moved while nothing races, so every round tries a put back.
    TrashOutcome moved = Remover::trash(z, options());
    ASSERT_TRUE(moved.moved) << moved.problem.value_or("");
    int back = 0, refused = 0, round = 0;
    RacingExchange swapper(cache);
    for (; round < kMostRounds && (round < kRounds || back < kEachSide || refused < kEachSide); ++round) {
        // Each round meets the swapping somewhere else, even on a busy machine.
        for (const long seen = swapper.swaps(); swapper.swaps() == seen;) std::this_thread::yield();
        const auto problem = Remover::putBack(*moved.moved, z, options());
        ASSERT_EQ(snapshot(canary), canaryBefore) << "round " << round;
        if (!problem) {
            ++back;
            ASSERT_EQ(readAt(real, "AppZ/marker"), "real") << "reported back, round " << round;
            ASSERT_TRUE(FS::children(trashInfo()).empty()) << "round " << round;
            // Into the Trash again, through the real folder whatever the race.
            moved.moved = ops->moveToTrash(PinnedEntry{Folder(::dup(real)), "AppZ", z}, nullptr);
            ASSERT_TRUE(moved.moved) << "round " << round;
        } else {
            ++refused;
            ASSERT_EQ(problem, "Kestrova only puts things back inside your own folders.") << "round " << round;
            ASSERT_FALSE(existsAt(real, "AppZ")) << "round " << round;
            ASSERT_EQ(slurp(moved.moved->path + "/marker"), "real") << "round " << round;
        }
    }
    std::cout << round << " rounds, " << swapper.swaps() << " swaps: " << back << " put back, " << refused
              << " refused\n";
    EXPECT_GE(back, kEachSide);
    EXPECT_GE(refused, kEachSide);
}

// What follows the home's name in the words for a path refused because the
// home was exchanged: why, and what to do.
const std::string exchangedWords =
    " was exchanged for another folder while Kestrova was running, so Kestrova touches nothing in it. Scan or "
    "measure it again to clean what is there now.";

// Whoever may rename in the folder above the home exchanges the home itself
// with a folder of the same shape outside it, its Trash included.
class HomeExchange : public RemoverRace {
protected:
    void SetUp() override {
        home = tree.fakeHome("home").path;
        cache = tree.folder("home/shared/cache");
        const std::string outsideCache = tree.folder(tree.fakeHome("home.swap").path + "/shared/cache");
        fill(outsideCache);
        // Both folders under whichever name they have.
        realHome = ::open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        outside = ::open(tree.path("home.swap").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(realHome, 0);
        ASSERT_GE(outside, 0);
        canary = "/proc/self/fd/" + std::to_string(outside);
        canaryBefore = snapshot(canary);
        real = ::open(cache.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(real, 0);
        useTrash(home + "/.local/share/Trash");
        trashFolder = "/proc/self/fd/" + std::to_string(realHome) + "/.local/share/Trash";
        trashRefusals.insert("The Trash was replaced while Kestrova was running; Kestrova will not use the one in "
                             "its place.");
        homeRefused = home + exchangedWords;
        trashRefusals.insert(homeRefused);
        // Opened before the exchanges begin, as any earlier move or Empty Trash opens it.
        ASSERT_EQ(Remover::emptyTrash(options()), std::nullopt);
    }
    void TearDown() override {
        RemoverRace::TearDown();
        for (int fd : {realHome, outside})
            if (fd >= 0) ::close(fd);
    }
    int realHome = -1, outside = -1;
};

TEST_F(HomeExchange, NeverLeadsTheRemoverOutOfTheHome) { raceRounds(home); }

// The home is held from the start: exchanged after it and before the first
// removal, the folder put in its place is refused, never taken for the home.
// The home is held once per process, so this runs in a fresh copy of this
// binary whose home is the fixture's.
TEST_F(HomeExchange, AHomeExchangedAfterTheStartIsNeverTakenForIt) {
    plant(real, "AppX");
    const auto self = std::filesystem::read_symlink("/proc/self/exe").string();
    const auto r = test::runProgram(self, {"--gtest_filter=HomeHeldAtStart.*"},
                                    {{"HOME", home}, {"KESTROVA_HOME_CHILD", "1"}});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("[  PASSED  ]"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("[  SKIPPED ]"), std::string::npos) << r.output;
    EXPECT_EQ(snapshot(canary), canaryBefore);
    EXPECT_EQ(readAt(real, "AppX/marker"), "real");
}

TEST(HomeHeldAtStart, RefusesAHomeExchangedBeforeTheFirstRemoval) {
    if (!std::getenv("KESTROVA_HOME_CHILD")) GTEST_SKIP() << "runs inside HomeExchange";
    Remover::holdHome();  // as the process does when it starts
    const std::string home = FS::home();
    ASSERT_TRUE(exchange(home));
    RealFileOps ops(Trash(home + "/.local/share/Trash"));
    Remover::Options options;
    options.ops = &ops;
    options.dryRun = DryRunSetting{};
    const RemovalResult result =
        Remover::run({finding("AppX", {home + "/shared/cache/AppX"}, Removal::del())}, nullptr, options);
    const bool back = exchange(home);
    EXPECT_TRUE(result.removedIDs.empty());
    EXPECT_EQ(result.failures, std::vector<std::string>{"AppX: your home folder" + exchangedWords});
    EXPECT_TRUE(back);
}

// The same swap made at the worst moment, every time: after the check, just
// before the file operation. The held folder keeps it on the real tree.
class SwappingOps final : public FileOps {
public:
    SwappingOps(RealFileOps& real, std::string folder) : real_(real), folder_(std::move(folder)) {}
    bool remove(const PinnedEntry& entry, std::string* error, TreeRemoval::Left* left) override {
        swapped = exchange(folder_);
        return real_.remove(entry, error, left);
    }
    std::optional<TrashedEntry> moveToTrash(const PinnedEntry& entry, std::string* error) override {
        swapped = exchange(folder_);
        return real_.moveToTrash(entry, error);
    }
    bool putBack(const TrashedEntry& t, const PinnedEntry& o, std::string* e) override { return real_.putBack(t, o, e); }
    bool emptyTrash(std::string* error) override { return real_.emptyTrash(error); }
    bool expungeFromTrash(const std::map<std::string, TrashedEntry>& entries, std::string* error,
                          Expunged* done) override {
        return real_.expungeFromTrash(entries, error, done);
    }
    bool swapped = false;

private:
    RealFileOps& real_;
    std::string folder_;
};

TEST_F(RemoverRace, ASwapAfterTheCheckStillActsOnTheRealTree) {
    AllowedRoot only(home);
    plant(real, "AppX");
    plant(real, "AppY");
    SwappingOps swapping(*ops, cache);
    Remover::Options o = options();
    o.ops = &swapping;

    const auto result = Remover::run({finding("AppX", {cache + "/AppX"}, Removal::del())}, nullptr, o);
    ASSERT_TRUE(swapping.swapped);
    ASSERT_TRUE(exchange(cache));
    EXPECT_EQ(result.removedIDs, std::set<std::string>{"AppX"});
    EXPECT_FALSE(FS::exists(cache + "/AppX"));

    swapping.swapped = false;
    const auto moved = Remover::trash(cache + "/AppY", o);
    ASSERT_TRUE(swapping.swapped);
    ASSERT_TRUE(exchange(cache));
    ASSERT_TRUE(moved.moved) << moved.problem.value_or("");
    EXPECT_EQ(slurp(moved.moved->path + "/marker"), "real");
    EXPECT_FALSE(FS::exists(cache + "/AppY"));
    EXPECT_EQ(snapshot(tree.path("canary")), canaryBefore);
}

}  // namespace
}  // namespace kestrova
