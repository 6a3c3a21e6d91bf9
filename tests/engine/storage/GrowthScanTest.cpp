/*
 * Checks the growth scan and the reports it makes by building real folder trees, scanning them and
 * comparing the result with the disk space the files take up. The early tests pin down the 14-day
 * window, what the walk counts and how folders become named places in four buckets. The later ones
 * take a deleted path out of a kept report and mostly demand the report a new scan gives. Those
 * tests need a fixed order: scan, count the path while it still exists, delete it, subtract, scan
 * again with the same moment. The last test repeats this on a mounted btrfs image, where files
 * share blocks.
 */
#include "engine/storage/Growth.h"
#include "engine/storage/HistoryData.h"
#include "platform/FileClone.h"
#include "platform/FileTimes.h"
#include "tests/support/FakeTree.h"
#include "tests/support/OwnMounts.h"
#include "tests/support/ScopedTz.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

namespace kestrova {
namespace {

using test::FakeTree;
using test::ScopedTz;

// Birth times cannot be set, so the tests read them and choose `now` around
// them; where the file system keeps none the scan uses the change time.
std::int64_t bornOf(const std::string& path) {
    // A missing birth time marks the test failed but does not stop it: the caller goes on with 0,
    // so further failures after this one may only be its echo.
    auto born = FileTimes::birthTime(path.c_str());
    EXPECT_TRUE(born) << path;
    return born.value_or(0);
}

// A zone whose local midnight falls exactly at `t` (UTC seconds).
std::string zoneWithMidnightAt(std::int64_t t) {
    // The inner sum and modulo keep the second of the day in 0..86,399 even for a negative `t`. If
    // `t` is 18:00 UTC, 64,800 seconds into the day, `east` is 21,600, and six hours further east
    // it is just midnight. The outer modulo turns 86,400 into 0 when `t` is already a UTC
    // midnight.
    const long east = static_cast<long>((86'400 - ((t % 86'400) + 86'400) % 86'400) % 86'400);
    char tz[32];
    // POSIX zone strings count westward, so the minus sign means east of Greenwich: 21,600 gives
    // "ZZZ-06:00:00", six hours ahead of UTC.
    std::snprintf(tz, sizeof tz, "ZZZ-%02ld:%02ld:%02ld", east / 3'600, east / 60 % 60, east % 60);
    return tz;
}

// The pointer leads into `places` and is good only while that vector lives unchanged. Names need
// not be unique, as two projects can share one, and then the first in list order is returned.
const GrowthPlace* placeNamed(const std::vector<GrowthPlace>& places, const std::string& name) {
    for (const auto& p : places)
        if (p.name == name) return &p;
    // Null tells the caller that no place has this name, which a test may well expect.
    return nullptr;
}

// The length asked for, not the bytes expected: the scan counts allocated space, so the tests
// compare against what the tree reports as allocated for the file.
constexpr std::int64_t kSize = 8 * 1024;

// Gives each test an empty home and a fixed time zone. The order of the fields matters: `home` is
// made by calling `tree`, so `tree` has to be declared before it.
class GrowthScanTest : public ::testing::Test {
protected:
    // Takes a path relative to the home and returns the full path of the new file, while `alloc`
    // wants the same relative path again.
    std::string add(const std::string& rel) { return tree.file("home/" + rel, kSize, "x"); }
    std::int64_t alloc(const std::string& rel) const { return tree.allocatedOf("home/" + rel); }

    // With UTC in force a day's start can be worked out as `t - t % 86'400`. Tests about other
    // zones put a second ScopedTz over this one in a narrower scope.
    ScopedTz utc{"UTC0"};
    FakeTree tree{"growth"};
    std::string home = tree.folder("home");
};

TEST_F(GrowthScanTest, EmptyHomeGivesFourteenEmptyDays) {
    // A third of the way into a UTC day: 1,800,000,000 is 28,800 seconds, or eight hours, past the
    // midnight at 1,799,971,200.
    const Date now = 1'800'000'000;
    const GrowthReport r = Growth::scan(home, now);
    EXPECT_EQ(r.made, now);
    ASSERT_EQ(r.days.size(), 14u);
    for (std::size_t i = 0; i < r.days.size(); ++i) {
        EXPECT_EQ(r.days[i].buckets, (std::vector<std::int64_t>{0, 0, 0, 0}));
        EXPECT_TRUE(r.days[i].top.empty());
        // Day 13 is today and day 0 the oldest, so day 0 starts 13 × 86,400 seconds earlier, at
        // 1,798,848,000. The index is turned into a double before the subtraction to keep the
        // arithmetic out of unsigned types.
        EXPECT_EQ(r.days[i].date, 1'799'971'200 - 86'400.0 * (13 - static_cast<double>(i))) << i;
    }
    EXPECT_TRUE(r.biggest.empty());
}

// Days are local calendar days: the one where clocks go back lasts 25 hours.
TEST_F(GrowthScanTest, DaysStartAtLocalMidnightAcrossAClockChange) {
    // The rule string spells out when the clocks change, so the test does not depend on the zone
    // database of the machine it runs on.
    ScopedTz tz("EST5EDT,M3.2.0,M11.1.0");
    const Date now = 1'793'898'000;  // 2026-11-05 12:00 EST; clocks went back on 1 November
    const GrowthReport r = Growth::scan(home, now);
    ASSERT_EQ(r.days.size(), 14u);
    EXPECT_EQ(r.days[0].date, 1'792'728'000) << "23 October 00:00 EDT";
    for (std::size_t i = 1; i < r.days.size(); ++i) {
        const double hours = (r.days[i].date - r.days[i - 1].date) / 3'600;
        // Day 9 is 1 November, 23 October plus nine days, and it is the long one. The extra hour
        // therefore shows in the step from day 9 to day 10. A scan that stepped back by 86,400
        // seconds would be an hour off on every day before it.
        EXPECT_EQ(hours, i == 10 ? 25 : 24) << i;
    }
    EXPECT_EQ(r.days[13].date, 1'793'854'800) << "5 November 00:00 EST";
}

// The file stays the same throughout and only `now` moves, because a birth time cannot be set to
// suit the test.
TEST_F(GrowthScanTest, TodaysFileLandsOnTheLastDayAndFallsOutFourteenDaysLater) {
    const std::string path = add("Downloads/new.bin");
    tree.setTimes("home/Downloads/new.bin", 1'000'000'000);  // an old modification time changes nothing
    const std::int64_t born = bornOf(path);
    // The fields are name, shown location, allocated bytes and bucket. The same value is then
    // looked for in the day's list and in the biggest additions.
    const GrowthPlace expected{"Downloads", "~/Downloads", alloc("Downloads/new.bin"), GrowthBucket::files};

    GrowthReport r = Growth::scan(home, static_cast<Date>(born));
    ASSERT_EQ(r.days.size(), 14u);
    // The buckets lie in the order projects, application data, tools, files, so a download fills
    // the last slot.
    EXPECT_EQ(r.days[13].buckets, (std::vector<std::int64_t>{0, 0, 0, expected.bytes}));
    EXPECT_EQ(r.days[13].date, static_cast<Date>(born - born % 86'400));
    EXPECT_EQ(r.days[13].top, std::vector<GrowthPlace>{expected});
    EXPECT_EQ(r.biggest, std::vector<GrowthPlace>{expected});
    EXPECT_EQ(r.total(), expected.bytes);

    // Thirteen days on, the window reaches back exactly to the birth day, whatever the time of day
    // the file was born at.
    r = Growth::scan(home, static_cast<Date>(born + 13 * 86'400));
    EXPECT_EQ(r.days[0].total(), expected.bytes) << "13 days later it is the oldest day";

    // One day more and day 0 is the day after the birth. The file is still on the disk, but
    // neither the totals nor the places may mention it.
    r = Growth::scan(home, static_cast<Date>(born + 14 * 86'400));
    EXPECT_EQ(r.total(), 0);
    EXPECT_TRUE(r.biggest.empty());
}

// Moves midnight instead of the file: the zone is picked so that a day begins right at the birth
// second, or one second after it.
TEST_F(GrowthScanTest, TheWindowStartsAtTheFirstSecondOfDayZero) {
    const std::string path = add("Downloads/new.bin");
    const std::int64_t born = bornOf(path);
    {
        // The zone has to be set before the scan, which reads the local midnight from it. The
        // block ends its life before the second zone takes over.
        ScopedTz tz(zoneWithMidnightAt(born));
        const GrowthReport r = Growth::scan(home, static_cast<Date>(born + 13 * 86'400));
        EXPECT_EQ(r.days[0].date, static_cast<Date>(born));
        EXPECT_EQ(r.days[0].total(), alloc("Downloads/new.bin")) << "born at day 0's first second";
    }
    {
        // Midnight now falls one second after the birth, so day 0 starts at `born + 1` and the
        // file belongs to the day before the window.
        ScopedTz tz(zoneWithMidnightAt(born + 1));
        const GrowthReport r = Growth::scan(home, static_cast<Date>(born + 1 + 13 * 86'400));
        EXPECT_EQ(r.days[0].date, static_cast<Date>(born + 1));
        EXPECT_EQ(r.total(), 0) << "born one second before the window";
    }
}

TEST_F(GrowthScanTest, HardLinksCountOnceSymlinksNever) {
    add("Documents/new.bin");
    tree.hardLink("home/Documents/new.bin", "home/Downloads/again.bin");
    tree.symlink(home + "/Documents/new.bin", "home/Music/link.bin");
    // The extra minute keeps files made just now before the report's moment, as files born later
    // are left out. Close to midnight it can move them off the last day, so tests that do this
    // look at totals and places rather than at day 13.
    const GrowthReport r = Growth::scan(home, SystemClock::shared().now() + 60);
    // Three names lead to the file, yet its blocks count once: a sum over names would give twice
    // or three times this.
    EXPECT_EQ(r.total(), alloc("Documents/new.bin"));
    ASSERT_EQ(r.biggest.size(), 1u);
    EXPECT_EQ(r.biggest[0].name, "Documents") << "the first name in walk order counts";
}

TEST_F(GrowthScanTest, EntriesDeeperThanTheLimitDoNotCount) {
    // "deep" itself is depth 1, so the loop adds 57 more levels to get to 58.
    std::string deep = "deep";
    for (int depth = 2; depth <= 58; ++depth) deep += "/d";  // a folder at depth 58
    add(deep + "/at59.bin");
    // A file in the folder at depth 58 is at depth 59 and still counts. This one lies a level
    // lower, at 60, and must not.
    add(deep + "/d/at60.bin");
    const GrowthReport r = Growth::scan(home, SystemClock::shared().now() + 60);
    EXPECT_EQ(r.total(), alloc(deep + "/at59.bin"));
}

// One row the scan has to produce. Its bytes are not written down but summed from `files` once
// those exist, since the allocation depends on the file system.
struct Expect {
    std::string name;
    std::string location;
    GrowthBucket bucket;
    std::vector<std::string> files;  // whose bytes the place holds
};

// One small home and the places it must give. The files listed here but under no place are those
// the scan has to skip, such as `.Trash/t` or `Applications/a`.
struct PlaceCase {
    const char* what;
    std::vector<std::string> files;
    std::vector<Expect> places;  // every place with bytes; the other files count nowhere
};

// Two rules recur in the table. A project is a folder holding package.json or .git, but not inside
// Application Support, and the outermost project wins. Within a project the outermost special
// folder wins too: `node_modules/q/build/z.js` is part of the packages, while
// `dist/node_modules/c.js` is build output.
TEST_F(GrowthScanTest, PlacesFollowTheFolderRules) {
    using B = GrowthBucket;
    // A case may expect five places at the most, because they are looked up in `biggest`, which
    // holds no more than five. Larger homes have to be split into several cases.
    const PlaceCase cases[] = {
        {"a file in the home folder", {"note.txt"}, {{"Other", "", B::files, {"note.txt"}}}},
        {"user folders",
         {"Movies/clip.mov", "Downloads/a.zip", "Pictures/p.jpg"},
         {{"Videos in Movies", "~/Movies", B::files, {"Movies/clip.mov"}},
          {"Downloads", "~/Downloads", B::files, {"Downloads/a.zip"}},
          {"Pictures", "~/Pictures", B::files, {"Pictures/p.jpg"}}}},
        {"cache names",
         {"Library/Caches/Google/c", "Library/Caches/com.foo.Bar.ShipIt/u",
          "Library/Caches/org.example.thing/t", "Library/Caches/com.microsoft.VSCode.ShipIt/v"},
         {{"Chrome cache", "Caches/Google", B::appData, {"Library/Caches/Google/c"}},
          {"Bar update files",
           "Caches/com.foo.Bar.ShipIt",
           B::appData,
           {"Library/Caches/com.foo.Bar.ShipIt/u"}},
          {"Thing cache", "Caches/org.example.thing", B::appData, {"Library/Caches/org.example.thing/t"}},
          {"VS Code update files",
           "Caches/com.microsoft.VSCode.ShipIt",
           B::appData,
           {"Library/Caches/com.microsoft.VSCode.ShipIt/v"}}}},
        {"application data names",
         {"Library/Application Support/Code/User/s", "Library/Application Support/Slack/s",
          "Library/Application Support/com.example.widget/w", "Library/Application Support/Foo/.git/HEAD",
          "Library/Application Support/Foo/package.json"},
         {{"VS Code data", "App Support/Code", B::tools, {"Library/Application Support/Code/User/s"}},
          {"Slack data", "App Support/Slack", B::appData, {"Library/Application Support/Slack/s"}},
          {"Widget data",
           "App Support/com.example.widget",
           B::appData,
           {"Library/Application Support/com.example.widget/w"}},
          {"Foo data",
           "App Support/Foo",
           B::appData,
           {"Library/Application Support/Foo/.git/HEAD", "Library/Application Support/Foo/package.json"}}}},
        {"other Library folders and skipped ones",
         {"Library/Logs/l", "Library/Containers/com.a.b/Data/x", "Library/Group Containers/group.c/y",
          "Library/Mobile Documents/m", "Library/CloudStorage/c", ".Trash/t", "Applications/a",
          "Library/prefs.plist"},
         {{"Logs", "~/Library/Logs", B::appData, {"Library/Logs/l"}},
          {"B data", "Containers/com.a.b", B::appData, {"Library/Containers/com.a.b/Data/x"}},
          {"C data", "Containers/group.c", B::appData, {"Library/Group Containers/group.c/y"}},
          {"Library", "~/Library", B::appData, {"Library/prefs.plist"}}}},
        {"developer folders in Library",
         {"Library/Developer/CoreSimulator/x", "Library/pnpm/store/y"},
         {{"Xcode and simulators", "~/Library/Developer", B::tools, {"Library/Developer/CoreSimulator/x"}},
          {"pnpm package store", "~/Library/pnpm", B::tools, {"Library/pnpm/store/y"}}}},
        {"hidden tool folders merge by name",
         {".cargo/registry/a", ".rustup/toolchains/b", ".weird-tool/c", ".config.d/d", ".claude/projects/p/e",
          ".claude/todos/f"},
         {{"Rust toolchain", "~/.rustup", B::tools, {".cargo/registry/a", ".rustup/toolchains/b"}},
          {"Weird-tool data", "~/.weird-tool", B::tools, {".weird-tool/c"}},
          {"D data", "~/.config.d", B::tools, {".config.d/d"}},
          {"Claude Code transcripts", "~/.claude/projects", B::tools, {".claude/projects/p/e"}},
          {"Claude Code data", "~/.claude", B::tools, {".claude/todos/f"}}}},
        {"a vault's cipher folder holds the user's files",
         {".Private/ECRYPTFS_FNEK_ENCRYPTED.x", ".ecryptfs/Private.mnt", ".gocrypt/gocryptfs.conf", ".gocrypt/KIcvAA",
          ".encfs/.encfs6.xml", ".encfs/tiXY3L"},
         {{"Private (encrypted vault)", "~/.Private", B::files, {".Private/ECRYPTFS_FNEK_ENCRYPTED.x"}},
          {"Ecryptfs data", "~/.ecryptfs", B::tools, {".ecryptfs/Private.mnt"}},
          {"gocrypt (encrypted vault)", "~/.gocrypt", B::files, {".gocrypt/gocryptfs.conf", ".gocrypt/KIcvAA"}},
          {"encfs (encrypted vault)", "~/.encfs", B::files, {".encfs/.encfs6.xml", ".encfs/tiXY3L"}}}},
        {"a vault kept where its applet keeps vaults",
         {".local/share/plasma-vault/Work.enc/gocryptfs.conf", ".local/share/plasma-vault/Work.enc/KIcvAA",
          ".local/share/plasma-vault/notes.txt"},
         {{"Work (encrypted vault)",
           "~/.local/share/plasma-vault/Work.enc",
           B::files,
           {".local/share/plasma-vault/Work.enc/gocryptfs.conf", ".local/share/plasma-vault/Work.enc/KIcvAA"}},
          {"Plasma-vault data", "~/.local/share/plasma-vault", B::appData, {".local/share/plasma-vault/notes.txt"}}}},
        {"a vault kept anywhere in the home",
         {"Documents/keys/vault.enc/gocryptfs.conf", "Documents/keys/vault.enc/d/KIcvAA",
          "Documents/keys/notes.txt", "work/.secret/.encfs6.xml", "work/.secret/tiXY3L",
          ".work/safe/chest/gocryptfs.conf", ".work/safe/log"},
         {{"vault (encrypted vault)",
           "~/Documents/keys/vault.enc",
           B::files,
           {"Documents/keys/vault.enc/gocryptfs.conf", "Documents/keys/vault.enc/d/KIcvAA"}},
          {"Documents", "~/Documents", B::files, {"Documents/keys/notes.txt"}},
          {"secret (encrypted vault)",
           "~/work/.secret",
           B::files,
           {"work/.secret/.encfs6.xml", "work/.secret/tiXY3L"}},
          {"chest (encrypted vault)", "~/.work/safe/chest", B::files, {".work/safe/chest/gocryptfs.conf"}},
          {"Work data", "~/.work", B::tools, {".work/safe/log"}}}},
        {"Linux application data",
         {".local/share/Steam/steamapps/a", ".config/Code/Cache/data_0", ".cache/mozilla/firefox/c",
          ".var/app/com.spotify.Client/cache/s", ".mozilla/firefox/p/places"},
         {{"Steam data", "~/.local/share/Steam", B::appData, {".local/share/Steam/steamapps/a"}},
          {"VS Code data", "~/.config/Code", B::appData, {".config/Code/Cache/data_0"}},
          {"Firefox cache", "~/.cache/mozilla", B::appData, {".cache/mozilla/firefox/c"}},
          {"Spotify data", "~/.var/app/com.spotify.Client", B::appData, {".var/app/com.spotify.Client/cache/s"}},
          {"Firefox data", "~/.mozilla", B::appData, {".mozilla/firefox/p/places"}}}},
        {"what stays with the Linux tool folders",
         {".local/bin/tool", ".local/share/pnpm/store/p", ".local/share/flatpak/repo/o", ".cache/pip/w",
          ".cache/huggingface/h", ".config/mimeapps.list", "snap/firefox/common/c"},
         {{"Local tools",
           "~/.local",
           B::tools,
           {".local/bin/tool", ".local/share/pnpm/store/p", ".local/share/flatpak/repo/o"}},
          {"pip cache", "~/.cache/pip", B::tools, {".cache/pip/w"}},
          {"Huggingface models", "~/.cache/huggingface", B::tools, {".cache/huggingface/h"}},
          {"Config data", "~/.config", B::tools, {".config/mimeapps.list"}},
          {"Firefox data", "~/snap/firefox", B::appData, {"snap/firefox/common/c"}}}},
        {"a project with package.json",
         {"Documents/app/package.json", "Documents/app/src/a.ts", "Documents/app/node_modules/p/i.js",
          "Documents/app/node_modules/q/build/z.js", "Documents/app/dist/b.js",
          "Documents/app/dist/node_modules/c.js"},
         {{"app project files",
           "~/Documents/app",
           B::projects,
           {"Documents/app/package.json", "Documents/app/src/a.ts"}},
          {"app packages",
           "~/Documents/app",
           B::projects,
           {"Documents/app/node_modules/p/i.js", "Documents/app/node_modules/q/build/z.js"}},
          {"app build output",
           "~/Documents/app",
           B::projects,
           {"Documents/app/dist/b.js", "Documents/app/dist/node_modules/c.js"}}}},
        {"apps of a monorepo share one place",
         {"code/mono/turbo.json", "code/mono/web/package.json", "code/mono/api/.git/config",
          "code/mono/api/.next/x", "proj/.git/HEAD"},
         {{"code", "~/code", B::files, {"code/mono/turbo.json"}},
          {"mono project files, 2 apps",
           "~/code/mono/*",
           B::projects,
           {"code/mono/web/package.json", "code/mono/api/.git/config"}},
          {"mono build output, 2 apps", "~/code/mono/*", B::projects, {"code/mono/api/.next/x"}},
          {"proj project files", "~/proj", B::projects, {"proj/.git/HEAD"}}}},
        {"two projects of one name in two folders stay two",
         {"work/api/.git/HEAD", "old/api/.git/HEAD", "old/api/main.go"},
         {{"api project files", "~/old/api", B::projects, {"old/api/.git/HEAD", "old/api/main.go"}},
          {"api project files", "~/work/api", B::projects, {"work/api/.git/HEAD"}}}},
        {"a project nested in another counts for the outer one",
         {"Desktop/outer/package.json", "Desktop/outer/inner/package.json"},
         {{"outer project files",
           "~/Desktop/outer",
           B::projects,
           {"Desktop/outer/package.json", "Desktop/outer/inner/package.json"}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a tree of its own, so that files of an earlier case cannot add places or
        // bytes to this one.
        FakeTree t("growth-places");
        const std::string h = t.folder("home");
        for (const auto& f : c.files) t.file("home/" + f, kSize, "x");
        const GrowthReport r = Growth::scan(h, SystemClock::shared().now() + 60);
        std::int64_t all = 0;
        for (const auto& e : c.places) {
            SCOPED_TRACE(e.name);
            std::int64_t bytes = 0;
            for (const auto& f : e.files) bytes += t.allocatedOf("home/" + f);
            all += bytes;
            // Name and location are both needed to find a row: the case with `work/api` and
            // `old/api` has two places called "api project files", told apart only by where they
            // are.
            const auto p = std::find_if(r.biggest.begin(), r.biggest.end(), [&](const GrowthPlace& g) {
                return g.name == e.name && g.location == e.location;
            });
            // Stops here if the place is missing, because the next check reads through the
            // iterator.
            ASSERT_NE(p, r.biggest.end());
            EXPECT_EQ(*p, (GrowthPlace{e.name, e.location, bytes, e.bucket}));
        }
        // The loop only proves that the expected places are there. The count shows there are no
        // others, and the total shows that no skipped file slipped into a bucket.
        EXPECT_EQ(r.biggest.size(), c.places.size());
        EXPECT_EQ(r.total(), all);
    }
}

TEST_F(GrowthScanTest, DayTopsAndBiggestKeepTheFiveLargestAndBucketsAddUp) {
    const char* folders[] = {"A", "B", "C", "D", "E", "F", ".npm"};
    // The sizes grow with the index, from 8 KiB for A to 56 KiB for .npm, so the ranking has no
    // ties.
    for (int i = 0; i < 7; ++i) tree.file("home/" + std::string(folders[i]) + "/f", kSize * (i + 1), "x");
    const GrowthReport r = Growth::scan(home, SystemClock::shared().now() + 60);
    ASSERT_EQ(r.biggest.size(), 5u);
    EXPECT_EQ(r.biggest[0].name, "npm cache");
    // The order is .npm, F, E, D, C with 7, 6, 5, 4 and 3 times 8 KiB. A and B drop off the list
    // but not out of the totals.
    EXPECT_EQ(r.biggest[4].name, "C");
    for (std::size_t i = 1; i < r.biggest.size(); ++i) EXPECT_GE(r.biggest[i - 1].bytes, r.biggest[i].bytes);
    std::int64_t tools = 0, files = 0;
    for (const auto& d : r.days) {
        EXPECT_LE(d.top.size(), 5u);
        // Index 2 is the tools bucket and index 3 the files bucket. Summing over all days makes
        // the check hold also when the files land on the day before the last.
        tools += d.buckets[2];
        files += d.buckets[3];
    }
    EXPECT_EQ(tools, tree.allocatedOf("home/.npm/f"));
    // The buckets include A and B, which no list shows: the five-place limit applies to the lists
    // and never to the sums.
    EXPECT_EQ(tools + files, r.total());
}

// The walk may hand subtrees to several threads; whatever the split, the
// report must be the one a single walk in name order gives (a progress
// callback keeps the scan on the caller's thread).
TEST_F(GrowthScanTest, AParallelWalkGivesTheSameReportAsOneThread) {
    // Each project gets nine files of its own and eight packages, enough separate folders for the
    // walk to have something to split up.
    for (int p = 0; p < 6; ++p) {
        const std::string root = "Documents/p" + std::to_string(p);
        add(root + "/package.json");
        for (int m = 0; m < 8; ++m) {
            add(root + "/node_modules/m" + std::to_string(m) + "/index.js");
            add(root + "/src/s" + std::to_string(m) + "/a.ts");
            // The same file under a later name: only the first in walk order counts.
            tree.hardLink("home/" + root + "/src/s" + std::to_string(m) + "/a.ts",
                          "home/Downloads/l" + std::to_string(p) + "-" + std::to_string(m));
        }
    }
    // .cargo and .rustup end up in one place, so bytes found in two different subtrees have to be
    // added together. The 30 caches are the opposite case: as many places of equal size, whose
    // order must not depend on which thread finished first.
    for (int i = 0; i < 30; ++i) {
        add(".cargo/c" + std::to_string(i) + "/x");
        add(".rustup/r" + std::to_string(i) + "/y");
        add("Library/Caches/app" + std::to_string(i) + "/z");
    }
    // Taken once for all scans: the moment is part of the report, so a second reading of the clock
    // could make equal walks compare unequal.
    const Date now = SystemClock::shared().now() + 60;
    long long folders = 0;
    // Passing a callback is what makes this the single-threaded reference. Without it the scan is
    // free to use several threads, as in the loop below.
    const GrowthReport single = Growth::scan(home, now, [&](long long n) { folders = n; });
    EXPECT_EQ(folders, 0) << "fewer than 20,000 folders: no report";
    ASSERT_GT(single.total(), 0);
    // Were the links counted here, Downloads would hold 48 files, about 384 KiB, against nine
    // files or eight packages in one project. It would be on the list, so its absence really shows
    // that the links were passed over.
    const GrowthPlace* downloads = placeNamed(single.biggest, "Downloads");
    EXPECT_FALSE(downloads) << "the links in Downloads come after their first names";
    // Repeated because thread timing differs from run to run, and one lucky split would prove
    // little.
    for (int run = 0; run < 5; ++run) EXPECT_EQ(Growth::scan(home, now), single) << run;
}

TEST_F(GrowthScanTest, ProgressCountsFoldersEveryTwentyThousand) {
    // 20,000 folders take seconds on a busy disk and a blink in memory: the
    // home goes to /dev/shm when there is one, and plain mkdir makes it.
    struct Home {
        // Stays empty until the folder exists, which tells the destructor whether there is
        // something to remove. Being a local object, it also cleans up when an ASSERT leaves the
        // test early.
        std::string path;
        ~Home() {
            // The overload with an error code is used so that a failed removal does not throw out
            // of a destructor.
            std::error_code ec;
            if (!path.empty()) std::filesystem::remove_all(path, ec);
        }
    } h;
    std::string pattern = (::access("/dev/shm", W_OK) == 0 ? std::string("/dev/shm") : tree.path("")) +
                          "/kestrova-growth-many-XXXXXX";
    // `mkdtemp` writes the final name over the X's in the buffer it is given, so `pattern` has to
    // be a modifiable string and is only worth copying afterwards.
    ASSERT_TRUE(::mkdtemp(pattern.data()));
    h.path = pattern;
    const std::string many = h.path + "/many";
    ASSERT_EQ(::mkdir(many.c_str(), 0755), 0);
    // These 100 parents must exist first, as plain mkdir makes one level and no parents. The
    // leaves are then dealt out by `i % 100`, 200 to each.
    for (int m = 0; m < 100; ++m) ASSERT_EQ(::mkdir((many + "/" + std::to_string(m)).c_str(), 0755), 0);
    for (int i = 0; i < 20'000; ++i)
        ASSERT_EQ(::mkdir((many + "/" + std::to_string(i % 100) + "/" + std::to_string(i)).c_str(), 0755), 0);
    std::vector<long long> reports;
    // No minute is added to the clock here, as the test looks at folder counts and at no file's
    // bytes.
    Growth::scan(h.path, SystemClock::shared().now(), [&](long long n) { reports.push_back(n); });
    // 20,000 leaves, 100 middle folders, "many" and the home folder itself.
    EXPECT_EQ(reports, std::vector<long long>{20'000});
}

// A report of 14 days from t = 1000: a new ISO and an older file in
// Downloads, a video, and a pip cache whose 50 bytes of day 5 no day lists.
GrowthReport keptReport() {
    // Built by hand so that every figure is known. The days sum to 3,000 + 100 + 500 + 50 = 3,650,
    // and the expectations of the test below are worked out from that.
    GrowthReport r;
    r.made = 1000 + 14 * 86'400;
    // The days begin at second 1000 and not at a midnight. Nothing is scanned here, so it is
    // enough that shares name the very same day starts.
    for (int d = 0; d < kGrowthDays; ++d) r.days.push_back({1000 + d * 86'400.0, {0, 0, 0, 0}, {}});
    const auto files = GrowthBucket::files, app = GrowthBucket::appData;
    r.days[13].buckets = {0, 300, 0, 2'700};
    // These places explain the day's buckets completely: 2,000 + 700 are the 2,700 of files, and
    // 300 the application data. A further place in the files bucket has nothing left to take from.
    r.days[13].top = {{"Downloads", "~/Downloads", 2'000, files},
                      {"Videos", "~/Videos", 700, files},
                      {"pip cache", "~/.cache/pip", 300, app}};
    r.days[12].buckets = {0, 100, 0, 0};
    r.days[12].top = {{"pip cache", "~/.cache/pip", 100, app}};
    r.days[10].buckets = {0, 0, 0, 500};
    r.days[10].top = {{"Downloads", "~/Downloads", 500, files}};
    // Day 5 has bytes but no list. They show up again only in the 450 of the pip cache below,
    // which is 300 + 100 + 50.
    r.days[5].buckets = {0, 50, 0, 0};
    r.biggest = {{"Downloads", "~/Downloads", 2'500, files},
                 {"Videos", "~/Videos", 700, files},
                 {"pip cache", "~/.cache/pip", 450, app}};
    return r;
}

// "name bytes" of each place, in order.
std::vector<std::string> listed(const std::vector<GrowthPlace>& places) {
    // Bucket and location are left out, so a mismatch prints as a short readable list. The order
    // is kept, because ranking is part of what the tests check.
    std::vector<std::string> out;
    for (const auto& p : places) out.push_back(p.name + " " + std::to_string(p.bytes));
    return out;
}

// What went leaves the days, their totals and the biggest additions as a new
// scan would find them: a place inside it goes whole, days unlisted too; a
// place holding some of it loses what the scan counted of it, on its days.
TEST(GrowthReportWithout, DropsWhatWentFromDaysAndBiggest) {
    using L = std::vector<std::string>;
    using S = std::vector<GrowthShare>;
    const std::string home = "/home/u";
    const auto files = GrowthBucket::files, app = GrowthBucket::appData;
    // A share is matched to a day by its start, so these must equal the dates `keptReport` gives
    // its days.
    const Date today = 1000 + 13 * 86'400, day10 = 1000 + 10 * 86'400, day12 = 1000 + 12 * 86'400,
               day5 = 1000 + 5 * 86'400;
    // The whole pip cache as the scan would count it: 50 + 100 + 300 = 450, just what its place
    // holds in the report. The empty second field says that it belongs to no project.
    const S pip{{"pip cache", "", 0, app, {{day5, 50}, {day12, 100}, {today, 300}}}};
    const struct {
        const char* name;
        std::string path;
        // May be empty, for a path that was not measured. A place lying inside the path has to go
        // whole even then, so both versions of the pip case expect 3,650 - 450 = 3,200.
        S counted;
        // A share takes off no more than is there. For the clip 5,000 is counted while Videos
        // holds 700, so the total falls to 2,950. For Music the day's files bucket is used up by
        // listed places, so it stays at 3,650.
        std::int64_t total;
        // The lists are ranked afresh after the subtraction. Without the ISO's 2,000, Downloads is
        // left with 500 and drops behind Videos with its 700.
        L biggest, lastDay;
        // What day 5 keeps. Most cases leave its 50 alone, while those taking away the whole cache
        // or its old part set 0.
        std::int64_t day5 = 50;
    } cases[] = {
        {"a cache folder that is a place", home + "/.cache/pip", pip, 3'200,
         L{"Downloads 2500", "Videos 700"}, L{"Downloads 2000", "Videos 700"}, 0},
        {"the same, not measured", home + "/.cache/pip", {}, 3'200, L{"Downloads 2500", "Videos 700"},
         L{"Downloads 2000", "Videos 700"}, 0},
        {"the folder holding it", home + "/.cache", pip, 3'200, L{"Downloads 2500", "Videos 700"},
         L{"Downloads 2000", "Videos 700"}, 0},
        {"today's ISO in Downloads",
         home + "/Downloads/debian.iso",
         {{"Downloads", "", 0, files, {{today, 2'000}}}},
         1'650,
         L{"Videos 700", "Downloads 500", "pip cache 450"},
         L{"Videos 700", "pip cache 300"}},
        {"a folder whose files came on two days",
         home + "/Downloads/unpacked",
         {{"Downloads", "", 0, files, {{day10, 500}, {today, 1'000}}}},
         2'150,
         L{"Downloads 1000", "Videos 700", "pip cache 450"},
         L{"Downloads 1000", "Videos 700", "pip cache 300"}},
        {"an unlisted day of a listed place, from its bucket",
         home + "/.cache/pip/old",
         {{"pip cache", "", 0, app, {{day5, 50}}}},
         3'600,
         L{"Downloads 2500", "Videos 700", "pip cache 400"},
         L{"Downloads 2000", "Videos 700", "pip cache 300"},
         0},
        {"more than the place holds",
         home + "/Videos/clip.mkv",
         {{"Videos", "", 0, files, {{today, 5'000}}}},
         2'950,
         L{"Downloads 2500", "pip cache 450"},
         L{"Downloads 2000", "pip cache 300"}},
        {"an unlisted place whose file grew past what the day's lists leave",
         home + "/Music/live.flac",
         {{"Music", "", 0, files, {{today, 5'000}}}},
         3'650,
         L{"Downloads 2500", "Videos 700", "pip cache 450"},
         L{"Downloads 2000", "Videos 700", "pip cache 300"}},
    };
    const GrowthReport kept = keptReport();
    // Guards the hand-made figures: if `keptReport` changes, this fails first instead of a row of
    // puzzling totals.
    ASSERT_EQ(kept.total(), 3'650);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const GrowthReport r = kept.without(c.path, c.counted, home);
        EXPECT_EQ(r.total(), c.total);
        EXPECT_EQ(listed(r.biggest), c.biggest);
        EXPECT_EQ(listed(r.days[13].top), c.lastDay);
        EXPECT_EQ(r.days[5].total(), c.day5);
        EXPECT_EQ(r.made, kept.made);
        // All cases share `kept`, so a call that altered it would spoil those after it. It is
        // compared with a newly built report for that reason.
        EXPECT_EQ(kept, keptReport()) << "the kept report is left as it was";
    }
    // Nothing counted of it and no place inside it: a download older than
    // the days, a folder whose name starts a place's, a folder outside the home.
    for (const std::string& path : {home + "/Downloads/old.iso", home + "/Vid", std::string("/srv/Videos")})
        EXPECT_EQ(kept.without(path, {}, home), kept) << path;
}

// A file or folder taken out of a home leaves the report a new scan of
// that home gives: each of a project's places loses what it held of it, two
// projects of one name stay apart, a project inside goes whole.
TEST(GrowthReportWithout, WhatTheScanCountedOfAPathIsWhatANewScanLoses) {
    // The expected report is not written out but taken from a second scan. The cases choose paths
    // that cut across places: removing `code/app/src` takes files from the project's own place
    // and, through `src/dist/b.js`, from its build output as well.
    const struct {
        const char* name;
        std::vector<std::string> files;
        std::string path;
    } cases[] = {
        {"a project's packages",
         {"code/app/package.json", "code/app/src/main.js", "code/app/src/more.js",
          "code/app/node_modules/p/i.js", "code/app/dist/out.js"},
         "code/app/node_modules"},
        {"a project's folder holding its build output",
         {"code/app/package.json", "code/app/src/main.js", "code/app/src/dist/b.js", "code/app/dist/out.js"},
         "code/app/src"},
        {"one of two projects of one name",
         {"work/api/.git/HEAD", "work/api/main.go", "old/api/.git/HEAD", "old/api/main.go"},
         "old/api"},
        {"a file of one of them",
         {"work/api/.git/HEAD", "work/api/main.go", "old/api/.git/HEAD", "old/api/main.go"},
         "work/api/main.go"},
        {"the packages of one app of a group",
         {"code/web/web-api/package.json", "code/web/web-api/node_modules/a.js",
          "code/web/web-site/package.json", "code/web/web-site/node_modules/b.js"},
         "code/web/web-api/node_modules"},
        {"a folder holding a project and loose files",
         {"Documents/old/notes.txt", "Documents/old/proj/.git/HEAD", "Documents/old/proj/build/out.o",
          "Documents/keep.txt"},
         "Documents/old"},
        {"a download",
         {"Downloads/debian.iso", "Downloads/notes.txt", "Videos/clip.mkv"},
         "Downloads/debian.iso"},
        {"a cache that is a place",
         {".cache/thumbnails/large/a.png", ".cache/fontconfig/c"},
         ".cache/thumbnails"},
        {"a folder of a vault kept deep in the home",
         {"Documents/keys/vault.enc/gocryptfs.conf", "Documents/keys/vault.enc/d/a",
          "Documents/keys/vault.enc/b", "Documents/keys/notes.txt"},
         "Documents/keys/vault.enc/d"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTree t("growth-without");
        // The trash folder is handed to the scan and to the count alike. It does not exist in
        // these trees, which neither call may mind.
        const std::string h = t.folder("home"), trash = h + "/.local/share/Trash";
        for (const auto& f : c.files) t.file("home/" + f, kSize, "x");
        // The same moment serves all three calls. Another one for the second scan would change its
        // `made`, and perhaps its days, and the reports could not be equal.
        const Date now = SystemClock::shared().now() + 60;
        const GrowthReport before = Growth::scan(h, trash, now);
        const std::string path = h + "/" + c.path;
        // Has to run before the removal: it looks at the files on the disk, and afterwards there
        // is nothing left to count.
        const auto counted = Growth::counted(h, trash, path, now);
        std::filesystem::remove_all(path);
        const GrowthReport fresh = Growth::scan(h, trash, now);
        // Makes sure the removed path mattered. If both scans agreed, a `without` that did nothing
        // would pass the check below.
        ASSERT_NE(fresh, before);
        EXPECT_EQ(before.without(path, counted, h), fresh);
    }
}

// The report as the history file keeps it: written, then read back.
GrowthReport stored(const GrowthReport& report) {
    // Encoding and decoding both can fail. Either failure is recorded against the test and ends in
    // an empty report, so callers can use the result without checking it.
    HistoryData data;
    data.growth = report;
    const auto text = data.encode();
    EXPECT_TRUE(text);
    const auto back = HistoryData::decode(text.value_or(""));
    EXPECT_TRUE(back && back->growth);
    return back && back->growth ? *back->growth : GrowthReport{};
}

// Packages of `count` projects ~/code/p1 .. pN made today, p1's the
// largest.
void projectsWithPackages(FakeTree& t, int count) {
    for (int i = 1; i <= count; ++i) {
        // The numbers start at 1, so the name and the rank by size agree: p1 is first and pN last.
        const std::string p = "home/code/p" + std::to_string(i);
        t.file(p + "/package.json");
        // With seven projects p1 gets 56 KiB and p7 gets 8 KiB. The even steps rule out ties, so
        // the order of the lists is certain.
        t.file(p + "/node_modules/m/i.js", kSize * (count + 1 - i), "x");
    }
}

// Seven projects, five shown: after a clean of the packages of two of the
// five, the next two move up as in a new scan, also in a report read back
// from the history file, before and after the clean.
TEST(GrowthReportWithout, PlacesAfterTheShownOnesMoveUpAsInANewScan) {
    FakeTree t("growth-refill");
    const std::string h = t.folder("home"), trash = h + "/.local/share/Trash";
    projectsWithPackages(t, 7);
    const Date now = SystemClock::shared().now() + 60;
    // Sent through the history format at once, so the test only passes if the places behind the
    // five shown are stored too.
    const GrowthReport before = stored(Growth::scan(h, trash, now));
    ASSERT_EQ(before.biggest.size(), 5u);
    GrowthReport after = before;
    for (const char* project : {"p1", "p3"}) {
        const std::string path = h + "/code/" + project + "/node_modules";
        const auto counted = Growth::counted(h, trash, path, now);
        std::filesystem::remove_all(path);
        // The second clean starts from the result of the first. What was moved up or used by then
        // has to be right for the next subtraction to work.
        after = after.without(path, counted, h);
    }
    const GrowthReport fresh = Growth::scan(h, trash, now);
    // Seven projects without p1 and p3 leave exactly five, with p6 and p7 coming up from behind
    // the shown ones.
    const std::vector<std::string> five{"p2 packages", "p4 packages", "p5 packages", "p6 packages", "p7 packages"};
    std::vector<std::string> names;
    for (const auto& p : after.biggest) names.push_back(p.name);
    EXPECT_EQ(names, five);
    names.clear();
    for (const auto& p : after.days.back().top) names.push_back(p.name);
    EXPECT_EQ(names, five) << "today";
    EXPECT_EQ(after, fresh);
    // Nothing had been dropped from the lists of seven, so every place is still known and no new
    // scan is called for.
    EXPECT_FALSE(after.wantsMeasuring());
    EXPECT_EQ(stored(after), fresh) << "a restart reads what the clean left";
}

// A clean of more places than a list keeps after its shown ones: the
// report shows those it can still rank, as a new scan would put them, and
// asks for a new scan to name the rest.
TEST(GrowthReportWithout, MorePlacesGoneThanKeptAsksForANewScan) {
    FakeTree t("growth-refill-many");
    const std::string h = t.folder("home"), trash = h + "/.local/share/Trash";
    // Two more than a report can hold, shown and reserve together, so the smallest two are lost to
    // the lists from the start.
    const int count = static_cast<int>(kGrowthPlaces + kGrowthReserve) + 2;
    projectsWithPackages(t, count);
    const Date now = SystemClock::shared().now() + 60;
    GrowthReport report = Growth::scan(h, trash, now);
    // `cut` records that places were left out. That alone is no reason to measure again, since the
    // five shown are still right, as the next check says.
    ASSERT_TRUE(report.cut);
    ASSERT_FALSE(report.wantsMeasuring());
    // Removes the largest first. That uses up the whole reserve and two more, leaving the report
    // `kGrowthPlaces` - 2 places it can name.
    for (int i = 1; i <= static_cast<int>(kGrowthReserve) + 2; ++i) {
        const std::string path = h + "/code/p" + std::to_string(i) + "/node_modules";
        const auto counted = Growth::counted(h, trash, path, now);
        std::filesystem::remove_all(path);
        report = report.without(path, counted, h);
    }
    const GrowthReport fresh = Growth::scan(h, trash, now);
    ASSERT_EQ(fresh.biggest.size(), 5u);
    // Three known places remain where a new scan finds five: the other two are the ones cut at the
    // beginning, whose names the report never had.
    ASSERT_EQ(report.biggest.size(), 3u);
    for (std::size_t i = 0; i < report.biggest.size(); ++i) EXPECT_EQ(report.biggest[i], fresh.biggest[i]);
    // The total stays exact although the list is short, because it comes from the days' buckets,
    // which count unlisted places as well.
    EXPECT_EQ(report.total(), fresh.total());
    EXPECT_TRUE(report.wantsMeasuring());
    EXPECT_TRUE(stored(report).wantsMeasuring()) << "still after a restart";
}

// A report stored before places kept their project: it reads, and a
// project's place it cannot tell held what went leaves its lists, which
// then ask for a new scan.
TEST(GrowthReportWithout, AReportStoredBeforeProjectsWereKeptReadsAndAsksForANewScan) {
    // Written out as text and not encoded, because encoding a report today would add the newer
    // fields this test needs to be absent.
    std::string days;
    for (int d = 0; d < kGrowthDays; ++d) {
        days += (d ? "," : "") + std::string(R"({"date":)") + std::to_string(1000 + d * 86'400) +
                R"(,"buckets":[0,0,0,0],"top":[]})";
    }
    // Has no project field. Bucket 0 is the projects bucket, as the comparison after decoding
    // shows.
    const std::string place = R"({"name":"api packages","location":"~/work/api","bytes":4096,"bucket":0})";
    const std::string text = R"({"samples":[],"cleans":[],"snoozed":{},"alerted":{},"growth":{"made":1210000,)"
                             R"("days":[)" + days + R"(],"biggest":[)" + place + "]}}";
    const auto data = HistoryData::decode(text);
    ASSERT_TRUE(data && data->growth);
    const GrowthReport& old = *data->growth;
    ASSERT_EQ(old.biggest, (std::vector<GrowthPlace>{{"api packages", "~/work/api", 4096, GrowthBucket::projects}}));
    EXPECT_TRUE(old.biggest.front().project.empty());
    // The stored text does not say whether places were left out, so this is concluded from the
    // length of the list.
    EXPECT_FALSE(old.cut) << "one place: nothing was left out";
    EXPECT_FALSE(old.wantsMeasuring());
    // The share names its project by full path, while the old place has none to compare with. It
    // could be the one that lost 4,096 bytes or another project called "api".
    const GrowthReport after = old.without(
        "/home/u/work/api/node_modules", {{"", "/home/u/work/api", 1, GrowthBucket::projects, {{1000, 4096}}}},
        "/home/u");
    // Leaving the place out is the cautious choice: keeping it might show bytes that are gone. The
    // gap is then closed by the new scan asked for below.
    EXPECT_TRUE(after.biggest.empty());
    EXPECT_TRUE(after.wantsMeasuring());
}

// Nothing counts of what the scan does not walk.
TEST(GrowthCounted, NothingOfTheTrashNorOfWhatLiesOutsideTheHome) {
    FakeTree t("growth-counted");
    const std::string h = t.folder("home"), trash = h + "/.local/share/Trash";
    t.file("home/.local/share/Trash/files/old.iso", kSize, "x");
    t.file("elsewhere/file.bin", kSize, "x");
    t.file("home/Downloads/new.bin", kSize, "x");
    const Date now = SystemClock::shared().now() + 60;
    EXPECT_TRUE(Growth::counted(h, trash, trash + "/files/old.iso", now).empty());
    // The trash lies inside the home, so only the path passed in keeps it from being counted as
    // ordinary application data.
    EXPECT_TRUE(Growth::counted(h, trash, trash, now).empty());
    EXPECT_TRUE(Growth::counted(h, trash, t.path("elsewhere"), now).empty());
    // The home itself gives nothing either, though it contains a download that does count. Callers
    // have to ask for something within it.
    EXPECT_TRUE(Growth::counted(h, trash, h, now).empty());
    // The counterpart to the empty results: the same call with the same moment does find a file.
    // The slash at the end of the path must make no difference.
    EXPECT_EQ(Growth::counted(h, trash, h + "/Downloads/", now).size(), 1u);
}

// A file that came after the report was made, also one born while its
// walk ran, is none of its bytes: the scan leaves it out, and taking it off
// leaves the report as it was, which is what a new scan finds.
TEST(GrowthCounted, AFileBornAfterTheReportTakesNothingOffIt) {
    FakeTree t("growth-counted-later");
    const std::string h = t.folder("home"), trash = h + "/.local/share/Trash";
    const std::string clip = t.file("home/Videos/clip.mkv", 4 * kSize, "x");
    // Birth times cannot be set: the report is made a second before the
    // clip's, as if the clip came while the scan walked.
    const Date made = static_cast<Date>(bornOf(clip) - 1);
    // One second decides: the clip was born at `made + 1`, so it is on the disk during the walk
    // and still not part of the report.
    const GrowthReport report = Growth::scan(h, trash, made);
    EXPECT_EQ(report.total(), 0) << "the clip came after the report's moment";
    const std::string download = t.file("home/Downloads/big.iso", 8 * kSize, "x");
    for (const auto& path : {clip, download}) {
        SCOPED_TRACE(path);
        // The count uses the report's moment and not the current time. With the current time both
        // files would be counted, and bytes would come off that were never in the report.
        const auto counted = Growth::counted(h, trash, path, made);
        EXPECT_TRUE(counted.empty());
        std::filesystem::remove(path);
        EXPECT_EQ(report.without(path, counted, h), report);
    }
    EXPECT_EQ(Growth::scan(h, trash, made), report);
}

// A report's total and its places, as "10485760 (Downloads 6291456, Videos 4194304)".
std::string figures(const GrowthReport& r) {
    std::string out = std::to_string(r.total()) + " (";
    // The first place is recognised by its address, so the loop has to go over references and not
    // copies. An empty list never enters the loop, so `front` is not called on it and the result
    // reads "0 ()".
    for (const auto& p : r.biggest)
        out += (&p == &r.biggest.front() ? "" : ", ") + p.name + " " + std::to_string(p.bytes);
    return out + ")";
}

// A btrfs home in a subvolume of its own: a reflink copy of a file inside
// it counts once, and a read-only snapshot of it kept outside the home, as
// snapshot tools keep them, shares every block of its files without taking
// any off what arrived. A clean of a file the snapshot alone shares takes
// off what the scan counted of it, as a new scan finds. Compressed, as
// Fedora mounts its btrfs, each extent reads far longer than it lies on
// the disk, so FIEMAP's runs of one file overlap: the same holds.
class GrowthOnBtrfs : public ::testing::TestWithParam<const char*> {};

TEST_P(GrowthOnBtrfs, ASnapshotOrAReflinkCopyCountsTheFilesOnce) {
    ScopedTz utc("UTC0");
    FakeTree t("growth-btrfs");
    const std::string compress = GetParam();
    // The body does not use the gtest macros. It passes its outcome back as a status and printed
    // text, which are turned into a skip or a failure after it returns.
    auto r = test::inOwnMounts([&] {
        if (const auto why = test::mountImage(t, "disk", "/usr/sbin/mkfs.btrfs", {"-q", "-f"}, 200)) {
            std::printf("%s", why->c_str());
            // 77 stands for "cannot be tested here", with the reason printed before it. The same
            // is returned when the remount or the subvolume fails, as both depend on the machine.
            return 77;
        }
        const std::string h = t.path("disk/home"), trash = h + "/.local/share/Trash";
        const auto run = [](const std::string& command) { return std::system(command.c_str()) == 0; };
        // Must come before the files are written, because the mount option affects new writes and
        // leaves existing extents as they are.
        if (!compress.empty() &&
            !run("mount -o remount,compress=" + compress + " '" + t.path("disk") + "'")) {
            std::printf("no btrfs remount with compress=%s", compress.c_str());
            return 77;
        }
        // A btrfs snapshot is taken of a subvolume, so an ordinary folder as the home could not be
        // snapshotted later on.
        if (!run("btrfs -q subvolume create '" + h + "' >/dev/null")) {
            std::printf("no btrfs subvolume could be made");
            return 77;
        }
        // 6 << 20 is 6,291,456 bytes and the clip below has 4,194,304, together 10,485,760. One
        // repeated letter compresses extremely well, which gives the zstd run its extents that are
        // long to read and short on the disk.
        t.file("disk/home/Downloads/big.iso", 0, std::string(6 << 20, 'd'));
        t.file("disk/home/Videos/clip.mkv", 0, std::string(4 << 20, 'v'));
        ::sync();
        // Fixed here for all the scans that follow, to make their reports comparable. The reflink
        // copy is made later, so it has to be born within this minute to be looked at.
        const Date now = SystemClock::shared().now() + 60;
        test::ChildChecks check;
        const GrowthReport first = Growth::scan(h, trash, now);
        std::printf("the files: %s\n", figures(first).c_str());
        // The same 10 MiB is demanded in the compressed run, so a file counts with its full length
        // there and not with its small compressed size.
        check.expect(first.total() >= 10 << 20, "the files count: " + figures(first));

        std::string error;
        t.folder("disk/home/Downloads/later");
        check.expect(FileClone::clone(h + "/Downloads/big.iso", h + "/Downloads/later/big.iso", &error),
                     "no reflink copy: " + error);
        ::sync();
        const GrowthReport copied = Growth::scan(h, trash, now);
        std::printf("with a reflink copy: %s\n", figures(copied).c_str());
        check.expect(copied == first, "a reflink copy counts other than once: " + figures(copied));

        t.folder("disk/snapshots");
        check.expect(run("btrfs -q subvolume snapshot -r '" + h + "' '" + t.path("disk/snapshots/home-1") +
                         "' >/dev/null"),
                     "no snapshot");
        ::sync();
        const GrowthReport snapped = Growth::scan(h, trash, now);
        std::printf("after a snapshot: %s\n", figures(snapped).c_str());
        check.expect(snapped == first, "a snapshot changed This week: " + figures(snapped));

        // Cleans, one file each: the file the copy shares all its blocks
        // with, while the copy stays (only a new scan tells which holds them
        // then); the copy; the clip, whose blocks the snapshot alone shares.
        GrowthReport shown = snapped;
        // Each path is paired with whether the count must declare itself unsure. The order
        // matters: while both copies exist, neither's share of the blocks can be told, but once
        // the original is gone the second copy holds them alone within the home.
        const std::pair<std::string, bool> cleans[] = {{h + "/Downloads/big.iso", true},
                                                       {h + "/Downloads/later/big.iso", false},
                                                       {h + "/Videos/clip.mkv", false}};
        for (const auto& [path, measured] : cleans) {
            // This form takes a list of paths and the report they are to come off, and returns the
            // shares by path together with the `unsure` flag.
            const GrowthCounted counted = Growth::counted(h, trash, {path}, shown);
            std::filesystem::remove(path);
            // An unsure count leads to a new scan and its shares are not used. Otherwise the
            // subtraction alone has to give the same report. By length, the three steps should
            // leave about 10, 4 and 0 MiB.
            shown = counted.unsure ? Growth::scan(h, trash, now)
                                   : shown.without(path, counted.byPath.at(path), h);
            const GrowthReport fresh = Growth::scan(h, trash, now);
            check.expect(counted.unsure == measured, path + (measured ? ": told" : ": could not tell"));
            check.expect(shown == fresh, path + ": after its clean " + figures(shown) +
                                             " against a new scan's " + figures(fresh));
        }
        // The snapshot still holds all the blocks on the disk, but it lies outside the home, so
        // nothing may be left in the report.
        check.expect(shown.total() == 0, "left: " + figures(shown));
        return check.status();
    });
    // Has to come before the check for 0, which would report a machine without btrfs as a failure.
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

INSTANTIATE_TEST_SUITE_P(Compression, GrowthOnBtrfs, ::testing::Values("", "zstd"), [](const auto& info) {
    // The value becomes part of the test's name, and gtest does not accept an empty one.
    return *info.param ? std::string(info.param) : std::string("none");
});

}  // namespace
}  // namespace kestrova
