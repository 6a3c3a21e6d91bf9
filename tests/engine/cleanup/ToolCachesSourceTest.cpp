/*
 * Tests the sources that offer tool caches and Homebrew leftovers for clean-up, and checks that
 * other parts of the engine give folders matching names. A test first fills a ScanHome with
 * folders, ages, processes and context, then asks it for a scanner, and rowsOf returns the
 * candidate rows a source makes from that state. Most tests look at those rows directly, while the
 * fake brew test goes through the scanner's full run, where size limits count too. The last test
 * compares scan rows with the storage plan and the growth report.
 */
#include "ScanFixture.h"

#include "engine/storage/Growth.h"
#include "engine/storage/StoragePlan.h"

#include <gmock/gmock.h>

#include <sys/stat.h>
#include <cstdlib>
#include <limits>
#include <map>

namespace kestrova::test {
namespace {

using ::testing::ElementsAre;

// Adjacent string literals are joined at compile time, so KESTROVA_TEST_PROGRAMS has to be defined
// as a literal folder path.
const std::string fakeBrew = std::string(KESTROVA_TEST_PROGRAMS "/fake_brew");

TEST(ToolCachesSource, NothingThereGivesNoRows) {
    ScanHome h;
    EXPECT_TRUE(rowsOf(ToolCachesSource(), *h.scanner()).empty());
}

// The home holds one folder for each expected row plus entries that must not show up: hidden
// folders, a plain file in ~/.cache and a .DS_Store among the logs.
TEST(ToolCachesSource, EveryRowInOrder) {
    ScanHome h;
    for (const char* d : {".npm/_cacache",
                          ".npm/_npx/aaa",
                          ".npm/_npx/bbb",
                          ".npm/_npx/ccc",
                          ".npm/_npx/.hidden",
                          ".bun/install/cache",
                          ".yarn/berry/cache",
                          ".gradle/caches",
                          ".cargo/registry/cache",
                          "Library/Application Support/Google/GoogleUpdater/crx_cache",
                          "Library/Caches/ms-playwright",
                          ".cache/puppeteer",
                          ".local/share/pnpm/store",
                          ".pnpm-store",
                          "Library/Logs/DiagnosticReports",
                          ".cache/pip",
                          ".cache/huggingface",
                          ".cache/Ollama",
                          ".cache/deno",
                          ".cache/node",
                          ".cache/.hidden"})
        h.dir(d);
    h.file("Library/Logs/app.log", 0, "x");
    h.file("Library/Logs/.DS_Store", 0, "x");
    h.file(".cache/a-file", 0, "x");
    // 40 days is past the 30-day limit, which makes npm the one idle row. The other dated rows
    // stay active.
    h.ageAll(".npm/_cacache", 40 * kDay);
    // An argument pointing below _npx/bbb marks bbb as busy, so it must leave the row's paths and
    // be counted in the note.
    h.process(10, "node", "/", "", {"node", h.path(".npm/_npx/bbb/node_modules/.bin/tool")});
    // This argument names the .hidden folder, yet the note below still says 1 in use: a hidden
    // folder is neither offered nor counted.
    h.process(11, "zsh", "/", "", {"zsh", "-c", "x" + h.path(".npm/_npx/.hidden/x")});
    h.ctx.brew = "/usr/local/bin/brew";  // the Homebrew row is a source of its own

    const auto s = h.scanner();
    const auto rows = rowsOf(ToolCachesSource(), *s);
    // The fixed rows come first, then the remaining ~/.cache folders in byte order of their folder
    // names, so the capital in Ollama sorts before deno. Huggingface keeps its place in that order
    // although its id starts with "models:". Puppeteer also lives in ~/.cache but has a fixed row,
    // so it must not appear again as an xdg row.
    ASSERT_THAT(ids(rows),
                ElementsAre("npm", "npx", "bun", "yarn-berry", "gradle", "cargo", "google-updater",
                            "playwright", "puppeteer", "pnpm-store:" + h.path(".local/share/pnpm/store"),
                            "pnpm-store:" + h.path(".pnpm-store"), "logs", "xdg:Ollama", "xdg:deno",
                            "models:huggingface", "xdg:node", "xdg:pip"));

    // An empty kind belongs to the rows that are not Tier::safe: a cache kind is expected for safe
    // rows alone.
    struct Expect {
        std::string name, note, location;
        Tier tier;
        std::optional<CacheKind> kind;
        std::int64_t minSize;
    };
    // Keyed by row id, so the order of entries here does not matter. The order of rows is checked
    // by the id list above.
    const std::map<std::string, Expect> expected{
        {"npm",
         {"npm cache", "Refills on the next install", "~/.npm/_cacache", Tier::safe, CacheKind::idle,
          10 * MB}},
        {"npx",
         {"npx cache", "Tools npx fetched once" + middleDot + "1 in use is kept", "~/.npm/_npx", Tier::safe,
          CacheKind::active, 10 * MB}},
        {"bun",
         {"Bun cache", "Refills on the next install", "~/.bun/install/cache", Tier::safe, CacheKind::active,
          10 * MB}},
        {"yarn-berry",
         {"Yarn cache", "Refills on the next install", "~/.yarn/berry/cache", Tier::safe, CacheKind::active,
          10 * MB}},
        {"gradle",
         {"Gradle cache", "Refills on the next build", "~/.gradle/caches", Tier::safe, CacheKind::active,
          10 * MB}},
        {"cargo",
         {"Cargo download cache", "Refills on the next build", "~/.cargo/registry/cache", Tier::safe,
          CacheKind::active, 10 * MB}},
        {"google-updater",
         {"Google Updater downloads", "Installers it already used",
          "~/Library/Application Support/Google/GoogleUpdater/crx_cache", Tier::safe, CacheKind::leftover,
          10 * MB}},
        {"playwright",
         {"Playwright browsers", "Downloaded again by your next test run", "~/Library/Caches/ms-playwright",
          Tier::rebuildable, std::nullopt, 10 * MB}},
        {"puppeteer",
         {"Puppeteer browsers", "Downloaded again by your next test run", "~/.cache/puppeteer",
          Tier::rebuildable, std::nullopt, 10 * MB}},
        {"pnpm-store:" + h.path(".pnpm-store"),
         {"pnpm package store", "Packages no project links to now. Downloaded again if needed",
          "~/.pnpm-store", Tier::rebuildable, std::nullopt, 20 * MB}},
        {"logs",
         {"Logs and crash reports", "Old log files", "~/Library/Logs", Tier::safe, CacheKind::leftover,
          50 * MB}},
        {"xdg:Ollama",
         {"Ollama cache", "Downloaded again when needed", "~/.cache/Ollama", Tier::safe, CacheKind::active,
          10 * MB}},
        {"xdg:deno",
         {"Deno cache", "Downloaded again when needed", "~/.cache/deno", Tier::safe, CacheKind::active,
          10 * MB}},
        {"models:huggingface",
         {"Huggingface models", "Downloaded models. Slow to fetch again", "~/.cache/huggingface",
          Tier::yourCall, std::nullopt, 100 * MB}},
        {"xdg:node",
         {"Node.js cache", "Downloaded again when needed", "~/.cache/node", Tier::safe, CacheKind::active,
          10 * MB}},
        {"xdg:pip",
         {"pip cache", "Downloaded again when needed", "~/.cache/pip", Tier::safe, CacheKind::active,
          10 * MB}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.id);
        auto it = expected.find(r.id);
        // The store in .local/share/pnpm has no entry in the map, so only its id and position are
        // checked. A new row would also pass through here unnoticed, but the exact id list above
        // would fail first.
        if (it == expected.end()) continue;
        EXPECT_EQ(r.name, it->second.name);
        EXPECT_EQ(r.note, it->second.note);
        EXPECT_EQ(r.location, it->second.location);
        EXPECT_EQ(r.tier, it->second.tier);
        EXPECT_EQ(r.cacheKind, it->second.kind);
        EXPECT_EQ(r.minSize, it->second.minSize);
        EXPECT_FALSE(r.lockedReason);
        // Downloaded models are slow to fetch again, so this row starts switched off and goes to
        // the trash, while the other rows compared here start switched on and are deleted
        // outright.
        const bool model = r.id == "models:huggingface";
        EXPECT_EQ(r.defaultOn, !model);
        EXPECT_EQ(r.removal.kind, model ? Removal::Kind::trash : Removal::Kind::del);
        // Only active and idle rows carry a last-used date. Leftovers and rows without a kind must
        // have none.
        const bool dated = r.cacheKind == CacheKind::active || r.cacheKind == CacheKind::idle;
        EXPECT_EQ(r.lastUsed.has_value(), dated);
    }
    const auto* npx = byId(rows, "npx");
    // The busy bbb and the hidden folder are missing, so removal names the free folders one by
    // one. Reveal still shows the parent folder.
    EXPECT_THAT(npx->paths, ElementsAre(h.path(".npm/_npx/aaa"), h.path(".npm/_npx/ccc")));
    EXPECT_THAT(npx->reveal, ElementsAre(h.path(".npm/_npx")));
    EXPECT_EQ(byId(rows, "npm")->lastUsed, static_cast<Date>(h.now - 40 * kDay));
    const auto* logs = byId(rows, "logs");
    // The logs row lists the entries inside the folder, not Library/Logs itself, so the folder
    // survives removal and .DS_Store is left out.
    EXPECT_THAT(logs->paths,
                ElementsAre(h.path("Library/Logs/DiagnosticReports"), h.path("Library/Logs/app.log")));
    EXPECT_THAT(logs->reveal, ElementsAre(h.path("Library/Logs")));
}

// Three folders exist in each case and the busy ones are subtracted: with a and b in use, one path
// remains and the note turns to the plural "are kept". With all three in use nothing can be
// removed, so the row itself disappears.
TEST(ToolCachesSource, NpxNoteCountsBusyFolders) {
    struct Case {
        std::vector<std::string> busy;
        std::optional<std::string> note;  // none: no row
        std::size_t paths;
    };
    const std::vector<Case> cases{
        {{}, "Tools npx fetched once", 3},
        {{"a"}, "Tools npx fetched once" + middleDot + "1 in use is kept", 2},
        {{"a", "b"}, "Tools npx fetched once" + middleDot + "2 in use are kept", 1},
        {{"a", "b", "c"}, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.busy.size());
        ScanHome h;
        for (const char* d : {"a", "b", "c"}) h.dir(std::string(".npm/_npx/") + d);
        std::int32_t pid = 100;
        for (const auto& b : c.busy) h.process(pid++, "node", "/", "", {h.path(".npm/_npx/" + b + "/x.js")});
        const auto rows = rowsOf(ToolCachesSource(), *h.scanner());
        // Leaves before rows[0] is read, since there is no row in this case.
        if (!c.note) {
            EXPECT_TRUE(rows.empty());
            continue;
        }
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].note, *c.note);
        EXPECT_EQ(rows[0].paths.size(), c.paths);
    }
}

// The folder name is whatever follows ".npm/_npx/" anywhere in an argument, under any root.
// "--x=/a/.npm/_npx//two/y" gives "two" because the empty piece between the slashes is skipped. An
// argument ending at the marker gives nothing, and of two markers in one argument only the first
// counts, so "four" is absent. Names from all processes end up in one set.
TEST(ToolCachesSource, BusyNpxTakesTheFirstPieceAfterTheMarker) {
    ScanHome h;
    h.process(1, "zsh", "/", "", {"zsh", h.path(".npm/_npx/one/node_modules/x"), "--x=/a/.npm/_npx//two/y"});
    h.process(2, "node", "/", "", {"node", h.path(".npm/_npx/"), "/.npm/_npx/three/.npm/_npx/four"});
    EXPECT_EQ(h.scanner()->input().busyNpx, (std::set<std::string>{"one", "two", "three"}));
}

TEST(ToolCachesSource, LinuxCacheFoldersAreNamedAfterTheirApplicationOrTool) {
    ScanHome h;
    for (const char* d : {"mozilla", "google-chrome", "yarn", "go-build", "node-gyp", "ms-playwright"})
        h.dir(std::string(".cache/") + d);
    // The running program is called firefox-esr while the cache folder is called mozilla, so the
    // "open now" note depends on both leading to the same application.
    h.runningApp("firefox-esr", "Firefox ESR");
    const auto rows = rowsOf(ToolCachesSource(), *h.scanner());
    std::map<std::string, const Candidate*> byID;
    // The map points into rows, so rows must neither change nor go away while byID is in use.
    for (const auto& r : rows) byID[r.id] = &r;
    struct Case {
        const char* id;
        const char* name;
        std::string note;
    };
    const Case cases[] = {
        {"xdg:mozilla", "Firefox cache", "Rebuilt as you use Firefox" + middleDot + "open now"},
        {"xdg:google-chrome", "Chrome cache", "Rebuilt as you use Chrome"},
        {"xdg:yarn", "Yarn cache", "Downloaded again when needed"},
        {"xdg:go-build", "Go build cache", "Downloaded again when needed"},
        {"xdg:node-gyp", "node-gyp headers", "Downloaded again when needed"},
        {"xdg:ms-playwright", "Playwright browsers", "Downloaded again when needed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // Must stop the test here: operator[] on an absent id would insert a null pointer, and the
        // next line would follow it.
        ASSERT_TRUE(byID.count(c.id));
        EXPECT_EQ(byID[c.id]->name, c.name);
        EXPECT_EQ(byID[c.id]->note, c.note);
    }
    EXPECT_EQ(byID["xdg:mozilla"]->cacheKind, CacheKind::active);
    // The cache of an open application is dated to the present moment of the scan.
    EXPECT_EQ(byID["xdg:mozilla"]->lastUsed, static_cast<Date>(h.now));

    // Package managers' and build tools' caches are the tools' own, not applications' data.
    for (const char* tool :
         {"yarn", "go-build", "node-gyp", "pnpm", "ms-playwright", "Cypress", "pip", "deno"})
        EXPECT_TRUE(ToolCachesSource::namesCacheFolder(tool)) << tool;
    // A name that merely contains a tool's name is not enough: claude-cli-nodejs must still count
    // as an application's folder.
    for (const char* app : {"mozilla", "google-chrome", "JetBrains", "claude-cli-nodejs", "thumbnails"})
        EXPECT_FALSE(ToolCachesSource::namesCacheFolder(app)) << app;
}

// The limit is 30 days, 30 * 86,400 = 2,592,000 seconds. A cache exactly that old is still active,
// and one second more makes it idle. Gradle comes before Cargo in the row order, which is why
// rows[0] is the younger one.
TEST(ToolCachesSource, AgeRuleBoundaryIsInclusive) {
    ScanHome h;
    h.dir(".gradle/caches");
    h.dir(".cargo/registry/cache");
    h.age(".gradle/caches", 2'592'000);
    h.age(".cargo/registry/cache", 2'592'001);
    const auto rows = rowsOf(ToolCachesSource(), *h.scanner());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].cacheKind, CacheKind::active);
    EXPECT_EQ(rows[1].cacheKind, CacheKind::idle);
}

TEST(Homebrew, EstimateFromDryRunOutput) {
    struct Case {
        std::string output;
        std::optional<std::int64_t> bytes;
    };
    const std::vector<Case> cases{
        {"This operation would free approximately 19.1MB of disk space.", 20'027'801},
        {"approximately 15MB", 15'728'640},
        {"approximately 1.5GB", 1'610'612'736},
        {"approximately 3 GB", 3'221'225'472},
        {"approximately 512KB", 524'288},
        {"approximately 7B", 7},
        {"approximately 2\n\tTB", 2'199'023'255'552},
        {"approximately 1MB then approximately 9GB", 1'048'576},
        {"approximately many, then approximately 4KB", 4'096},
        {"approximately 15mb", std::nullopt},
        {"approximately 1.2.3MB", std::nullopt},
        {"approximately .MB", std::nullopt},
        {"approximately  5MB", std::nullopt},  // exactly one blank after the word
        {"nothing to clean", std::nullopt},
        {"", std::nullopt},
        {"approximately 99999999999999TB", std::numeric_limits<std::int64_t>::max()},
        {"approximately " + std::string(400, '9') + "B", std::numeric_limits<std::int64_t>::max()},
    };
    for (const auto& c : cases) {
        // Shortened so that the 400-digit case does not flood a failure message.
        SCOPED_TRACE(c.output.substr(0, 60));
        EXPECT_EQ(HomebrewSource::estimate(c.output), c.bytes);
    }
}

TEST(Homebrew, RowPointsAtThePrefixCellar) {
    for (const char* brew : {"/opt/homebrew/bin/brew", "/usr/local/bin/brew"}) {
        SCOPED_TRACE(brew);
        ScanHome h;
        h.ctx.brew = brew;
        const auto rows = rowsOf(HomebrewSource(), *h.scanner());
        ASSERT_EQ(rows.size(), 1u);
        const auto& r = rows[0];
        // Drops the nine characters of "/bin/brew", so "/opt/homebrew/bin/brew" gives
        // "/opt/homebrew" and the row reveals "/opt/homebrew/Cellar".
        const std::string prefix = std::string(brew).substr(0, std::string(brew).size() - 9);
        EXPECT_EQ(r.id, "brew");
        EXPECT_EQ(r.name, "Homebrew leftovers");
        EXPECT_EQ(r.note, "Old versions and installer downloads");
        EXPECT_EQ(r.location, "brew cleanup --prune=all");
        EXPECT_EQ(r.tier, Tier::safe);
        EXPECT_EQ(r.cacheKind, CacheKind::leftover);
        EXPECT_EQ(r.minSize, 20 * MB);
        // Homebrew removes its own files: the row carries a command instead of paths, and its size
        // is not measured by walking a tree.
        EXPECT_TRUE(r.paths.empty());
        EXPECT_THAT(r.reveal, ElementsAre(prefix + "/Cellar"));
        EXPECT_EQ(r.removal.kind, Removal::Kind::command);
        EXPECT_THAT(r.removal.arguments, ElementsAre(brew, "cleanup", "--prune=all"));
        EXPECT_FALSE(r.measure.isTree());
    }
    EXPECT_TRUE(rowsOf(HomebrewSource(), *ScanHome().scanner()).empty());  // no Homebrew found
}

// The row's minimum of 20 * MB decides which cases give a finding. 15MB is 15,728,640 bytes and
// falls below it. 19.1MB is 20,027,801 bytes and just passes, which requires a decimal MB, as 20 *
// 1,048,576 would be 20,971,520. The last case has the fake program report status 3, and its
// estimate must still be used.
TEST(Homebrew, FakeBrewDryRunThroughTheScan) {
    struct Case {
        const char* estimate;
        const char* status;
        std::optional<std::int64_t> finding;
    };
    for (const Case& c : {Case{"19.1MB", "0", 20'027'801}, Case{"15MB", "0", std::nullopt},
                          Case{"1.5GB", "3", 1'610'612'736}}) {
        SCOPED_TRACE(c.estimate);
        ::setenv("FAKE_BREW_ESTIMATE", c.estimate, 1);
        ::setenv("FAKE_BREW_STATUS", c.status, 1);
        ScanHome h;
        // The first candidate does not exist, so the search has to move on to the fake program.
        h.ctx.paths.brewCandidates = {h.path("missing/brew"), fakeBrew};
        h.ctx.brew = ScanContext::findBrew(h.ctx.paths.brewCandidates);
        ASSERT_EQ(h.ctx.brew, fakeBrew);
        // Runs the whole scan, since rowsOf would give the Homebrew row without a size or the
        // minimum applied.
        const auto items = h.scanner()->run({});
        ::unsetenv("FAKE_BREW_ESTIMATE");
        ::unsetenv("FAKE_BREW_STATUS");
        if (!c.finding) {
            EXPECT_TRUE(items.empty());
            continue;
        }
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].id, "brew");
        EXPECT_EQ(items[0].size, *c.finding);
    }
}

TEST(Homebrew, FindBrewTakesTheFirstExecutableFile) {
    ScanHome h;
    const std::string plain = h.file("bin/plain", 0, "x");
    const std::string folder = h.dir("bin/folder");
    const std::string exe = h.file("bin/exe", 0, "#!/bin/sh\n");
    ::chmod(exe.c_str(), 0755);
    // Each earlier candidate fails for a different reason: it is missing, lacks execute
    // permission, or is a folder. Folders normally have execute bits too, so checking that
    // permission alone would accept one.
    EXPECT_EQ(ScanContext::findBrew({h.path("bin/none"), plain, folder, exe}), exe);
    EXPECT_EQ(ScanContext::findBrew({plain, folder}), std::nullopt);
}

// Covers a shared Homebrew and one in the user's own home, and then who owns the download folder
// in ~/.cache.
TEST(Homebrew, FoundWhereLinuxInstallsIt) {
    ScanHome h;
    const std::string shared = h.tree.file("home/linuxbrew/.linuxbrew/bin/brew", 0, "#!/bin/sh\n");
    const std::string own = h.file(".linuxbrew/bin/brew", 0, "#!/bin/sh\n");
    ::chmod(shared.c_str(), 0755);
    ::chmod(own.c_str(), 0755);
    EXPECT_EQ(SystemPaths().brewCandidates.back(), "/home/linuxbrew/.linuxbrew/bin/brew");

    SystemPaths paths;
    paths.brewCandidates = {h.path("missing/opt/homebrew/bin/brew"), shared};
    // Both copies exist here and the shared one wins, so the path under the home is tried after
    // the listed candidates.
    EXPECT_EQ(ScanContext::findBrew(ScanContext::brewCandidates(paths, h.home)), shared);
    paths.brewCandidates = {h.path("missing/opt/homebrew/bin/brew")};
    // No listed candidate exists now, so the result must come from the home path that
    // brewCandidates adds itself.
    EXPECT_EQ(ScanContext::findBrew(ScanContext::brewCandidates(paths, h.home)), own);

    // Its downloads in ~/.cache/Homebrew are the clean-up's, not a cache row of their own.
    h.file(".cache/Homebrew/downloads/x.tar.gz", 0, "x");
    h.ctx.brew = own;
    for (const auto& row : rowsOf(ToolCachesSource(), *h.scanner())) EXPECT_NE(row.id, "xdg:Homebrew");
    // Without a brew program no clean-up command can cover the downloads, so the same folder now
    // gets a row of its own.
    h.ctx.brew.reset();
    const auto rows = rowsOf(ToolCachesSource(), *h.scanner());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "Homebrew downloads");
}

// One folder, one name: the findings scan, the storage plan and This week
// name each data folder alike, whether it is a tool's cache, an
// application's by its own name or one known only by its desktop id.
TEST(FolderNames, ScanStorageAndGrowthNameAFolderAlike) {
    // Expected names by feature. The storage plan groups tools under "Tool caches" but names
    // applications singly, and growth says "data" for folders in .config where the scan row still
    // says "cache".
    struct Case {
        const char* folder;
        const char* scan;
        const char* storage;
        const char* growth;
    } cases[] = {
        {".cache/pip", "pip cache", "Tool caches", "pip cache"},
        {".cache/yarn", "Yarn cache", "Tool caches", "Yarn cache"},
        {".cache/huggingface", "Huggingface models", "Tool caches", "Huggingface models"},
        {".cache/mozilla", "Firefox cache", "Firefox", "Firefox cache"},
        {".cache/signal-desktop", "Signal cache", "Signal", "Signal cache"},
        {".cache/org.telegram.desktop", "Telegram cache", "Telegram", "Telegram cache"},
        {".config/signal-desktop", "Signal cache", "Signal", "Signal data"},
        {".config/Code", "VS Code cache", "VS Code", "VS Code data"},
    };
    ScanHome h;
    for (const auto& c : cases) {
        const std::string folder = c.folder;
        h.file(folder + "/Preferences", 0, "{}");  // a Chromium profile in ~/.config
        h.dir(folder + "/Cache");
    }
    const auto s = h.scanner();
    // The ~/.cache folders are reported by one source and the ~/.config folders by the other, so
    // the rows are joined before the lookup.
    std::vector<Candidate> rows = rowsOf(ToolCachesSource(), *s);
    for (const auto& row : rowsOf(SupportCachesSource(), *s)) rows.push_back(row);

    // With these folder lists empty and the other paths set under h.home, the plan is built around
    // the test's home.
    StoragePlanContext context;
    context.home = h.home;
    context.paths.applicationFolders = {};
    context.paths.applications = h.home + "/Applications";
    context.paths.assetFolders = {};
    context.trashFolder = h.home + "/.local/share/Trash";
    const StoragePlan plan = StoragePlan::build(context);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const std::string location = "~/" + std::string(c.folder);
        // Looked up by location because names repeat: both signal-desktop folders give a row
        // called "Signal cache".
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const Candidate& r) { return r.location == location; });
        // Has to be an assertion that stops the test, since row is dereferenced next. The same
        // holds for unit below.
        ASSERT_NE(row, rows.end());
        EXPECT_EQ(row->name, c.scan);

        const auto unit = std::find_if(plan.main.begin(), plan.main.end(),
                                       [&](const StorageUnit& u) { return u.path == h.path(c.folder); });
        ASSERT_NE(unit, plan.main.end());
        EXPECT_EQ(unit->name, c.storage);

        // One folder per home: a report keeps only its biggest places.
        FakeTree t("folder-names-growth");
        t.file("home/" + std::string(c.folder) + "/Cache/f", 16 * 1024, "x");
        // The time passed in lies a little ahead of the present, so the file just written is not
        // newer than the scan.
        const GrowthReport r = Growth::scan(t.path("home"), SystemClock::shared().now() + 60);
        ASSERT_EQ(r.biggest.size(), 1u);
        EXPECT_EQ(r.biggest[0].name, c.growth);
        EXPECT_EQ(r.biggest[0].location, location);
    }
}

}  // namespace
}  // namespace kestrova::test
