/*
 * Checks the Scanner from folding candidate rows, through sizing them and reporting progress, to a
 * run over a whole fake home. The merge and sizing tests feed hand-made rows straight to
 * mergeSameApp and sizeRows, while the run tests fill a ScanHome and go through every stage.
 * Progress is collected in callbacks and compared with the rows returned. The tests for unreadable
 * folders change modes on disk and scan in a child process, since root would be able to list the
 * folders anyway.
 */
#include "ScanFixture.h"
#include "platform/Quitting.h"
#include "tests/support/ChildRun.h"

#include <gmock/gmock.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace kestrova::test {
namespace {

using ::testing::ElementsAre;

// Only id and name are required, so a test spells out just the fields its check depends on.
Candidate row(std::string id, std::string name, std::vector<std::string> paths = {}, std::string note = "",
              std::string location = "") {
    Candidate c;
    c.id = std::move(id);
    c.name = std::move(name);
    c.paths = std::move(paths);
    c.note = std::move(note);
    c.location = std::move(location);
    return c;
}

// The size is captured by value and no disk is touched. nullopt plays a row whose size could not
// be found.
Candidate sized(std::string id, std::optional<std::int64_t> size) {
    Candidate c = row(id, "row " + id);
    c.measure = Measure::with([size] { return size; });
    return c;
}

// Two rows of 20 MB; sizing the first of them runs `then`.
std::vector<Candidate> twoRowsAfterTheFirst(std::function<void()> then) {
    std::vector<Candidate> rows{sized("a", 20 * MB), sized("b", 20 * MB)};
    // Both rows share one counter, held by a shared_ptr because the callbacks outlive this
    // function. It is atomic so that `then` runs exactly once even if rows are measured on several
    // threads, whichever of them comes first.
    auto calls = std::make_shared<std::atomic<int>>(0);
    for (auto& r : rows)
        r.measure = Measure::with([calls, then] {
            if (++*calls == 1) then();
            return std::optional<std::int64_t>(20 * MB);
        });
    return rows;
}

// Collects progress reports under a lock, so they may come from more than one thread. The callback
// captures `this`, so the Recorder has to outlive the scan it is given to.
struct Recorder {
    std::mutex lock;
    std::vector<ScanProgress> seen;
    Scanner::Progress fn() {
        return [this](const ScanProgress& p) {
            std::lock_guard g(lock);
            seen.push_back(p);
        };
    }
};

TEST(ScanMerge, FoldsTheCacheRowsOfOneApplication) {
    std::vector<Candidate> rows{
        row("cache:Google", "Chrome cache", {"/c/Google"}, "Rebuilt as you browse",
            "~/Library/Caches/Google"),
        row("cache:thing", "Thing cache", {"/c/thing"}, "Rebuilt as you use it", "~/Library/Caches/thing"),
        row("npm", "npm cache", {"/n"}, "n", "~/.npm/_cacache"),
        row("appcache:Google", "Chrome cache", {"/s/Google/a", "/s/Google/b"},
            "Rebuilt as you use Chrome · open now", "~/Library/Application Support/Google"),
        row("cache:other", "Other cache", {"/c/other"}, "x", "~/Library/Caches/other"),
        row("npm", "npm again", {"/n2"}, "n2", "elsewhere"),
    };
    // Only the appcache row has a reveal path, so finding it on the merged row shows that reveal
    // lists are joined as well as paths.
    rows[3].reveal = {"/s/Google"};
    // Six rows become four: appcache:Google folds into cache:Google and the second npm into the
    // first, each at the place of the earlier row.
    const auto merged = Scanner::mergeSameApp(rows);
    ASSERT_THAT(ids(merged), ElementsAre("cache:Google", "cache:thing", "npm", "cache:other"));
    EXPECT_THAT(merged[0].paths, ElementsAre("/c/Google", "/s/Google/a", "/s/Google/b"));
    EXPECT_THAT(merged[0].reveal, ElementsAre("/s/Google"));
    // The later row's note replaces the first because it says the app is open and the first does
    // not.
    EXPECT_EQ(merged[0].note, "Rebuilt as you use Chrome · open now");
    // The two folded rows lie in different Library folders, so the location names both. Rows that
    // folded with nothing keep theirs, as the next checks show.
    EXPECT_EQ(merged[0].location, "~/Library/Caches and Application Support");
    EXPECT_EQ(merged[0].name, "Chrome cache");
    EXPECT_EQ(merged[1].location, "~/Library/Caches/thing");
    EXPECT_EQ(merged[3].location, "~/Library/Caches/other");
    // Rows with the same id that are not caches fold too, keeping the first's fields.
    EXPECT_THAT(merged[2].paths, ElementsAre("/n", "/n2"));
    EXPECT_EQ(merged[2].name, "npm cache");
}

// Both notes say the app is open, so the later one has nothing to add and the first stays.
TEST(ScanMerge, KeepsTheFirstNoteWhenItIsAlreadyOpen) {
    const auto merged = Scanner::mergeSameApp({row("cache:A", "A cache", {}, "one · open now"),
                                               row("appcache:A", "A cache", {}, "two · open now")});
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0].note, "one · open now");
}

TEST(ScanSizing, FloorsLocksAndMissingSizes) {
    ScanHome h;
    auto s = h.scanner();
    // The general floor is 10,000,000 bytes, inclusive: "a" is one byte short and goes, "b" meets
    // it exactly and stays. "c" has no size and goes too.
    std::vector<Candidate> rows{sized("a", 9'999'999), sized("b", 10'000'000), sized("c", std::nullopt),
                                sized("d", 50'000'000), sized("e", 30'000'000)};
    rows[3].lockedReason = "In use · kept";
    // A row's own floor counts as well: "e" has 30,000,000 bytes, well over the general floor, but
    // is dropped for being under its 40,000,000.
    rows[4].minSize = 40'000'000;
    Recorder rec;
    const auto items = s->sizeRows(rows, rec.fn());
    ASSERT_THAT(ids(items), ElementsAre("b", "d"));
    EXPECT_EQ(items[0].size, 10'000'000);
    EXPECT_EQ(items[1].size, 50'000'000);
    EXPECT_FALSE(items[1].defaultOn);  // locked rows come back unticked

    // The clock stands still: only the sizing start and the last row report.
    ASSERT_EQ(rec.seen.size(), 2u);
    EXPECT_EQ(rec.seen[0].stage, ScanProgress::Stage::measuring);
    // The total counts the rows handed in, including the three that sizing then drops, so `done`
    // can reach it.
    EXPECT_EQ(rec.seen[0].total, 5);
    EXPECT_EQ(rec.seen[0].done, 0);
    EXPECT_EQ(rec.seen[0].label, "row a");
    EXPECT_EQ(rec.seen[1].done, 5);
    EXPECT_EQ(rec.seen[1].found, 10'000'000);  // the locked row never counts
}

TEST(ScanRun, EmptyHomeReportsTheThreeForcedStagesAndNothingElse) {
    ScanHome h;
    Recorder rec;
    auto s = h.scanner();
    EXPECT_TRUE(s->run(rec.fn()).empty());
    ASSERT_EQ(rec.seen.size(), 3u);
    // The first report of a run equals a default ScanProgress.
    EXPECT_EQ(rec.seen[0], ScanProgress());
    EXPECT_EQ(rec.seen[1].stage, ScanProgress::Stage::finding);
    EXPECT_EQ(rec.seen[1].label, "Looking for build folders in your projects");
    EXPECT_EQ(rec.seen[1].checked, 0);
    EXPECT_EQ(rec.seen[2].stage, ScanProgress::Stage::measuring);
    // No rows were found, so there is no first row to take a label from. The sizing start is
    // reported all the same.
    EXPECT_EQ(rec.seen[2].total, 0);
    EXPECT_EQ(rec.seen[2].label, "");
}

// The build-folder label goes out only when 0.1 s passed since the first
// report; the walk's last report and the sizing start go out regardless.
TEST(ScanRun, BuildFolderLabelIsThrottled) {
    struct Case {
        double step;  // the clock moves this far after every report
        std::size_t reports;
    };
    // With 0.05 the clock reads 0.05 s past the first report when the label is due, which is under
    // 0.1, so it is held back and three reports remain. With 0.2 the label goes out too, making
    // four.
    for (const Case& c : {Case{0.05, 3}, Case{0.2, 4}}) {
        SCOPED_TRACE(c.step);
        ScanHome h;
        std::vector<ScanProgress> seen;
        h.scanner()->run([&](const ScanProgress& p) {
            seen.push_back(p);
            // Time moves only here, so the gap between two reports is exactly one step however
            // slow the machine is.
            h.clock.advance(c.step);
        });
        ASSERT_EQ(seen.size(), c.reports);
        EXPECT_EQ(seen.front(), ScanProgress());
        // Looks at the reports between the first and the last: one for the short step, two for the
        // long. The walk's last report carries the same label as the throttled one.
        for (std::size_t i = 1; i + 1 < seen.size(); ++i) {
            EXPECT_EQ(seen[i].stage, ScanProgress::Stage::finding);
            EXPECT_EQ(seen[i].label, "Looking for build folders in your projects");
        }
        EXPECT_EQ(seen.back().stage, ScanProgress::Stage::measuring);
    }
}

TEST(ScanRun, ShellsStayInAllProcsButLeaveProcs) {
    ScanHome h;
    h.process(1, "zsh", h.path("p"));
    h.process(2, "node", h.path("p"));
    // The leading dash, as login shells have it, must not hide that this is a shell. "sshd" checks
    // the opposite: a name that merely resembles one stays in.
    h.process(3, "-bash", h.path("p"));
    h.process(4, "sshd", h.path("p"));
    auto s = h.scanner();
    EXPECT_EQ(s->input().allProcs.size(), 4u);
    std::vector<std::string> names;
    for (const auto& p : s->input().procs) names.push_back(p.name);
    EXPECT_THAT(names, ElementsAre("node", "sshd"));
    // Pins the size of the shell list, so adding or removing a shell means changing this number
    // too.
    EXPECT_EQ(SourceInput::shells().size(), 17u);
}

TEST(ScanRun, CancelledBeforeOrDuringSizingGivesNothing) {
    {
        ScanHome h;
        // A large file gives the scan something to look at, so that the empty result is not just
        // that of an empty home.
        h.file("Downloads/big.bin", 101 * MB);
        ScanToken token;
        token.cancel();
        EXPECT_TRUE(h.scanner(&token)->run({}).empty());
    }
    {
        ScanHome h;
        ScanToken token;
        auto s = h.scanner(&token);
        // The token is cancelled while the first row is being measured. Both rows would pass the
        // floor with 20 MB, yet neither comes back: a cancelled scan gives no partial list.
        EXPECT_TRUE(s->sizeRows(twoRowsAfterTheFirst([&] { token.cancel(); }), {}).empty());
    }
}

// The token is never cancelled here, so the stop can come only from Quitting.
TEST(ScanRun, AQuitDuringSizingStopsTheScanWithNothing) {
    ScanHome h;
    ScanToken token;
    auto s = h.scanner(&token);
    const bool empty = s->sizeRows(twoRowsAfterTheFirst([] { Quitting::begin(); }), {}).empty();
    // The quit state is shared by the whole process, so it is reset before the check and cannot
    // stop the scans of later tests.
    Quitting::reset();
    EXPECT_TRUE(empty);
}

TEST(ScanRun, WholeHomeInCatalogueOrderWithSizes) {
    ScanHome h;
    // This folder and the Chrome Cache folder two lines on fold into one row, 12 MB and 2 MB
    // making the 14 MB expected first. The 9 MB cache between them is under the floor and drops
    // out.
    h.file("Library/Caches/Google/data", 12 * MB);
    h.file("Library/Caches/small/data", 9 * MB);
    h.file("Library/Application Support/Google/Chrome/Default/Cache/data", 2 * MB);
    h.file("Library/Application Support/Google/Chrome/Default/Preferences", 0, "{}");
    h.file("Library/Application Support/Google/Chrome/Local State", 0, "{}");
    // Only a1 counts towards the npx row. b2 is in use by process 50, so the expected size is 11
    // MB and not 12.
    h.file(".npm/_npx/a1/pkg", 11 * MB);
    h.file(".npm/_npx/b2/pkg", 1 * MB);
    h.file(".cache/pip/wheels", 10'500'000);
    h.file("Library/Logs/x.log", 1 * MB);
    h.file("Library/Developer/Xcode/DerivedData/App/data", 21 * MB);
    // An age of 31 days is what makes this row idle in the cacheKind check further down.
    h.ageAll("Library/Developer/Xcode/DerivedData", 31 * kDay);
    h.file("code/proj/node_modules/dep/index.js", 21 * MB);
    h.file("code/proj/package.json", 0, "{}");
    // proj last changed 8 days ago and comes back ticked. busy keeps its fresh times and has a
    // process working in it, so it comes back locked and unticked.
    h.age("code/proj/package.json", 8 * kDay);
    h.file("code/busy/node_modules/dep/index.js", 21 * MB);
    h.file("Downloads/big.iso", 101 * MB);
    h.file("Downloads/small.zip", 1 * MB);
    h.file(".nvm/versions/node/v18.17.0/bin/node", 21 * MB);
    h.file(".nvm/versions/node/v20.11.0/bin/node", 1 * MB);
    h.runningApp("com.google.Chrome", "Google Chrome");
    // The working directory is "/" and the executable is empty, so only the argument path ties
    // this process to b2.
    h.process(50, "node", "/", "", {"node", h.path(".npm/_npx/b2/x.js")});
    // Here it is the working directory that puts the project in use.
    h.process(51, "node", h.path("code/busy"));

    Recorder rec;
    auto s = h.scanner();
    const auto items = s->run(rec.fn());
    ASSERT_THAT(ids(items), ElementsAre("cache:Google", "npx", "xdg:pip", "xcode-derived",
                                        "project:" + h.path("code/busy"), "project:" + h.path("code/proj"),
                                        "download:big.iso", "node:v18.17.0"));
    // The least size expected of each item, by the same index as the ids above, so the two lists
    // have to change together.
    const std::vector<std::int64_t> floors{14 * MB, 11 * MB, 10'500'000, 21 * MB,
                                           21 * MB, 21 * MB, 101 * MB,   21 * MB};
    std::int64_t unlocked = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(items[i].id);
        EXPECT_GE(items[i].size, floors[i]);
        // The slack is 256 KiB, small enough to notice a folder wrongly included: the 1 MB of b2
        // would push the npx row past it.
        EXPECT_LT(items[i].size, floors[i] + 256 * 1024);  // folders and block rounding only
        // Adds up what the last progress report should give as found, which leaves out the locked
        // project.
        if (!items[i].isLocked()) unlocked += items[i].size;
    }
    const auto& chrome = items[0];
    EXPECT_EQ(chrome.location, "~/Library/Caches and Application Support");
    EXPECT_EQ(chrome.note, "Rebuilt as you browse · open now");
    EXPECT_THAT(chrome.paths, ElementsAre(h.path("Library/Caches/Google"),
                                          h.path("Library/Application Support/Google/Chrome/Default/Cache")));
    EXPECT_EQ(chrome.cacheKind, CacheKind::active);
    EXPECT_EQ(items[1].note, "Tools npx fetched once · 1 in use is kept");
    EXPECT_EQ(items[3].cacheKind, CacheKind::idle);
    EXPECT_EQ(items[4].lockedReason, "In use by node · kept");
    EXPECT_FALSE(items[4].defaultOn);
    EXPECT_TRUE(items[5].defaultOn);  // changed 8 days ago

    ASSERT_GE(rec.seen.size(), 4u);
    EXPECT_EQ(rec.seen.front(), ScanProgress());
    const auto measuring = std::find_if(rec.seen.begin(), rec.seen.end(), [](const ScanProgress& p) {
        return p.stage == ScanProgress::Stage::measuring;
    });
    ASSERT_NE(measuring, rec.seen.end());
    EXPECT_EQ(measuring->total, 10);  // every merged row but a download file below its floor
    EXPECT_EQ(measuring->done, 0);
    EXPECT_EQ(measuring->label, "Chrome cache");
    // The sizing start comes after the walk, so its folder count already equals the scanner's
    // final one.
    EXPECT_EQ(measuring->checked, s->checkedFolders());
    // Ten rows are measured and eight returned. The two that fall short still count as done.
    EXPECT_EQ(rec.seen.back().done, 10);
    EXPECT_EQ(rec.seen.back().found, unlocked);
}

// A home the scan cannot list finds nothing, and the scan says why. Root
// lists any folder, so under root the scan runs as nobody in a child.
TEST(ScanPipeline, AnUnreadableHomeIsSaid) {
    ScanHome h;
    h.dir(".cache/pip");
    // Packs both answers into an exit status: 1 for any finding, 2 for an unreadable home. The
    // first call, with the home still open, has to give 0.
    const auto scan = [&] {
        Scanner s(h.ctx);
        const auto found = s.run([](const ScanProgress&) {});
        return (found.empty() ? 0 : 1) | (s.homeUnreadable() ? 2 : 0);
    };
    EXPECT_EQ(scan(), 0);
    // The tree's root must let other users through, so that nobody is stopped at the home itself
    // and not above it.
    ASSERT_EQ(::chmod(h.tree.root().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(h.home.c_str(), 0), 0);
    const auto r = runInChild({}, [&] {
        // The group goes first, because a process that has given up root may no longer change its
        // group. Status 9 lies outside what scan() returns, so a failed switch cannot pass for a
        // result.
        if (::geteuid() == 0 && (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0))
            return 9;
        return scan();
    });
    ::chmod(h.home.c_str(), 0755);
    // Exactly 2: the home was unreadable and nothing was found. Any finding would make it 3.
    EXPECT_EQ(r.status, 2);
}

// The folders inside the home the scan could not list are named, wherever
// it met them: a cache sudo left to root among the tool caches, a closed
// Downloads, a closed folder deep in a project's packages. Root lists any
// folder, so under root the scan runs as nobody in a child.
TEST(ScanPipeline, UnreadableFoldersInTheHomeAreNamed) {
    ScanHome h;
    h.file(".cache/pip/http/wheel.bin", 30 * MB);
    h.file("Downloads/disk.iso", 4096, "x");
    h.file("code/app/package.json", 0, "{}");
    // The closed folder has a readable neighbour file, so the scan has to enter dep and meet it on
    // the way down.
    h.file("code/app/node_modules/dep/closed/index.js", 4096, "x");
    h.file("code/app/node_modules/dep/index.js", 4096, "x");
    ASSERT_EQ(::chmod(h.tree.root().c_str(), 0755), 0);
    const std::vector<std::string> closed{h.path(".cache/pip"), h.path("Downloads"),
                                          h.path("code/app/node_modules/dep/closed")};
    // Folders are closed only after all the files exist, as nothing could be created in them
    // afterwards without root.
    for (const auto& path : closed) ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    const auto r = runInChild({}, [&] {
        if (::geteuid() == 0 && (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0))
            return 9;
        Scanner s(h.ctx);
        s.run([](const ScanProgress&) {});
        const UnreadableFolders f = s.unreadableFolders();
        // What the child's scanner holds never reaches the parent's memory, so the count and paths
        // travel as printed text.
        std::printf("%d", f.count);
        for (const auto& p : f.first) std::printf(" %s", p.c_str());
        // Three folders are closed but the home can still be listed, so it must not be called
        // unreadable. Status 8 would tell that apart from a failed switch, 9.
        return s.homeUnreadable() ? 8 : 0;
    });
    // Opened again before the checks, since a failing ASSERT leaves the test at once and would
    // leave the folders closed.
    for (const auto& path : closed) ::chmod(path.c_str(), 0755);
    ASSERT_EQ(r.status, 0);
    // The order is checked too: the tool cache, then Downloads, then the folder inside the
    // project.
    EXPECT_EQ(r.output, "3 " + h.path(".cache/pip") + " " + h.path("Downloads") + " " +
                            h.path("code/app/node_modules/dep/closed"));
}

}  // namespace
}  // namespace kestrova::test
