#include "ScanFixture.h"

#include "core/Fmt.h"

#include <gmock/gmock.h>

namespace kestrova::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::UnorderedElementsAreArray;

TEST(BuildFolderWalk, FindsBuildFoldersByTheRules) {
    ScanHome h;
    const std::vector<std::string> found{
        "Documents/Library/app/node_modules",  // "Library" is skipped only at the top
        "a/b/c/d/e/f/g/h/node_modules",        // level 9
        "rust/target",
        "site/.vercel/output",
        "web/.next",
        "py/.venv",
        "py/venv",
        "swift/.build",
        "flutter/.dart_tool",
        "android/.gradle",
        "ios/Pods",
    };
    for (const auto& f : found) h.dir(f + "/x");
    h.file("rust/Cargo.toml", 0, "[package]");
    h.file("py/uv.lock", 0, "x");
    h.file("swift/Package.swift", 0, "x");
    h.file("flutter/pubspec.yaml", 0, "x");
    h.file("android/settings.gradle.kts", 0, "x");
    h.file("ios/Podfile", 0, "x");
    const std::vector<std::string> notFound{
        "Library/x/node_modules",
        "Pictures/p/node_modules",
        "a/b/c/d/e/f/g/h/i/node_modules",  // level 10
        "web/node_modules/dep/node_modules",
        "plain/target/node_modules_not/x",
        "plain/.venv/node_modules",    // hidden without a marker: not entered
        "other/.vercel/node_modules",  // .vercel without output: not entered
        "Tool.app/Contents/node_modules",
        "Build.XCArchive/node_modules",
        ".hidden/node_modules",
        "bad/dSYM.dSYM/node_modules",
    };
    for (const auto& f : notFound) h.dir(f);
    h.dir("web/node_modules/dep");
    h.dir("plain/target/sub/node_modules");  // target without Cargo.toml is entered like any folder
    h.tree.symlink(h.path("web"), "home/link-to-web");

    auto s = h.scanner();
    const auto dirs = s->walkBuildFolders();
    std::vector<std::string> want;
    for (const auto& f : found) want.push_back(h.path(f));
    want.push_back(h.path("web/node_modules"));
    want.push_back(h.path("plain/target/sub/node_modules"));
    EXPECT_THAT(dirs, UnorderedElementsAreArray(want));
    EXPECT_GT(s->checkedFolders(), 30);
}

TEST(BuildFolderWalk, ReportsProgressEvery500FoldersAndOnceMoreAtTheEnd) {
    ScanHome h;
    for (int i = 0; i < 1200; ++i) h.dir("many/d" + std::to_string(i));
    auto s = h.scanner();
    std::vector<ScanProgress> seen;
    // Throttled reports pass only when the clock moved 0.1 s; move it on every report.
    const auto items = s->run([&](const ScanProgress& p) {
        seen.push_back(p);
        h.clock.advance(0.2);
    });
    EXPECT_TRUE(items.empty());
    std::vector<int> checked;
    for (const auto& p : seen)
        if (p.stage == ScanProgress::Stage::finding && p.checked > 0) checked.push_back(p.checked);
    EXPECT_THAT(checked, ElementsAre(500, 1000, 1201));
    EXPECT_EQ(s->checkedFolders(), 1201);
}

TEST(BuildFolderWalk, CancelledTokenStopsTheWalk) {
    ScanHome h;
    for (int i = 0; i < 600; ++i) h.dir("many/d" + std::to_string(i) + "/node_modules");
    ScanToken token;
    token.cancel();
    auto s = h.scanner(&token);
    EXPECT_LT(s->walkBuildFolders().size(), 300u);
}

TEST(ProjectGrouping, RootsNotesTicksAndLocks) {
    ScanHome h;
    // ~/code/app: .git two levels up from web/node_modules.
    h.dir("code/app/.git");
    h.dir("code/app/web/node_modules");
    // ~/app: .git directly in a top-level folder; only its direct build folders group there.
    h.dir("app/.git");
    h.dir("app/node_modules");
    h.dir("app/web/node_modules");
    // ~/mono: one root with node_modules, two .next and a target.
    h.dir("work/mono/.git");
    h.dir("work/mono/node_modules");
    h.dir("work/mono/.next");
    h.dir("work/mono/docs/.next");
    h.dir("work/mono/target");
    h.file("work/mono/Cargo.toml", 0, "x");
    // ~/site: .vercel/output groups under the site.
    h.dir("site/.vercel/output");
    h.dir("site/output");
    // Too deep below its .git: grouped under the start folder.
    h.dir("deep/r/.git");
    h.dir("deep/r/a/b/c/d/e/node_modules");
    h.file("deep/r/a/b/c/d/e/package.json", 0, "{}");
    // A git link file instead of a folder.
    h.dir("wt/proj/node_modules");
    h.file("wt/proj/.git", 0, "gitdir: ../.bare/proj\n");
    h.dir("wt/.bare/proj");
    h.file("wt/.bare/proj/HEAD", 0, "ref");

    // Dates: nothing but build folders, .DS_Store and .vercel in site; others aged.
    h.file("site/.DS_Store", 0, "x");
    h.ageAll("site", 2 * kDay);  // "output" and ".vercel" are ignored names, so no activity
    h.ageAll("code/app", 10 * kDay);
    h.ageAll("code/app/.git", 10 * kDay);
    h.ageAll("app", 6 * kDay + 23 * 3600);
    h.ageAll("work/mono", 7 * kDay);
    h.ageAll("deep/r/a/b/c/d/e", 30 * kDay);
    h.ageAll("wt/proj", 40 * kDay);
    h.age("wt/.bare/proj/HEAD", 3 * kDay);

    // Processes: a node and a Code Helper in mono; a shell in app; ruby in code/app; app2 locks nothing.
    h.process(1, "node", h.path("work/mono/docs"));
    h.process(2, "Code Helper (Renderer)", h.path("work/mono"));
    h.process(3, "zsh", h.path("app"));
    h.process(4, "ruby", h.path("code/app/web"));
    h.process(5, "python3.12", h.path("app2"));

    auto s = h.scanner();
    s->walkBuildFolders();
    const auto rows = rowsOf(BuildFolderSource(), *s);
    ASSERT_THAT(ids(rows), ElementsAre("project:" + h.path("app"), "project:" + h.path("app/web"),
                                       "project:" + h.path("code/app"),
                                       "project:" + h.path("deep/r/a/b/c/d/e"), "project:" + h.path("site"),
                                       "project:" + h.path("work/mono"), "project:" + h.path("wt/proj")));
    const Date now = h.ctx.now;
    auto changed = [&](std::time_t ago) { return middleDot + "changed " + Fmt::day(now - ago, now); };

    struct Expect {
        std::string name, note;
        bool on;
        std::optional<std::string> lock;
    };
    const std::vector<Expect> expected{
        {"app", "node_modules" + changed(6 * kDay + 23 * 3600), false, std::nullopt},
        {"web", "node_modules", true, std::nullopt},  // created just now but with no own entries: undatable
        {"app", "node_modules" + changed(10 * kDay), true, "In use by ruby · kept"},
        {"e", "node_modules" + changed(30 * kDay), true, std::nullopt},
        {"site", ".vercel/output", true, std::nullopt},
        {"mono", "node_modules + .next ×2 + target" + changed(7 * kDay), true, "In use by VS Code · kept"},
        {"proj", "node_modules" + changed(3 * kDay), false, std::nullopt},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].id);
        EXPECT_EQ(rows[i].name, expected[i].name);
        EXPECT_EQ(rows[i].note, expected[i].note);
        EXPECT_EQ(rows[i].defaultOn, expected[i].on);
        EXPECT_EQ(rows[i].lockedReason, expected[i].lock);
        EXPECT_EQ(rows[i].tier, Tier::rebuildable);
        EXPECT_EQ(rows[i].location, "~" + rows[i].id.substr(8 + h.home.size()));
        EXPECT_EQ(rows[i].reveal, rows[i].paths);
        EXPECT_EQ(rows[i].minSize, 20 * MB);
        EXPECT_TRUE(rows[i].removal.isDelete());
        EXPECT_FALSE(rows[i].cacheKind);
    }
    EXPECT_THAT(rows[5].paths, ElementsAre(h.path("work/mono/.next"), h.path("work/mono/docs/.next"),
                                           h.path("work/mono/node_modules"), h.path("work/mono/target")));
    EXPECT_THAT(rows[4].paths, ElementsAre(h.path("site/.vercel/output")));
}

TEST(ProjectGrouping, LockLabelPriority) {
    struct Case {
        std::vector<std::string> names;
        std::string label;
    };
    const std::vector<Case> cases{
        {{"node", "Code Helper (GPU)"}, "VS Code"},
        // Linux names its processes after their programs, in lower case.
        {{"node", "code"}, "VS Code"},
        {{"code", "code-insiders"}, "VS Code Insiders"},
        {{"cursor", "code", "node"}, "Cursor"},
        {{"zed-editor", "ruby"}, "Zed"},
        {{"esbuild", "node", "bun"}, "node"},
        {{"disclaimer"}, "Claude"},
        {{"Cursor Helper", "claude"}, "Claude"},
        {{"Code - Insiders Helper", "Electron"}, "VS Code Insiders"},
        {{"mcp-server-git", "ruby"}, "an MCP server"},
        {{"Python", "zz"}, "Python"},
        {{"zz", "go"}, "go"},
        {{""}, "a program"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.names));
        ScanHome h;
        h.dir("proj/node_modules");
        std::int32_t pid = 10;
        for (const auto& n : c.names) h.process(pid++, n, h.path("proj/sub"));
        auto s = h.scanner();
        s->walkBuildFolders();
        const auto rows = rowsOf(BuildFolderSource(), *s);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].lockedReason, "In use by " + c.label + " · kept");
    }
}

// A process that belongs to a running application locks as that application:
// a browser's crash handler, which leaves the browser's tree but lies beside
// its program; a language server of an editor the catalogue knows only by its
// own entry. A job in a terminal is the user's, named by itself, whether it
// runs in the terminal's shell or the terminal started it ("-e").
TEST(ProjectGrouping, HelpersLockAsTheirApplication) {
    ScanHome h;
    for (const char* p : {"web/node_modules", "tool/node_modules", "job/node_modules", "script/node_modules",
                          "make/node_modules", "nested/node_modules"})
        h.dir(p);
    auto process = [&](std::int32_t pid, std::int32_t ppid, const std::string& name, const std::string& cwd,
                       const std::string& exe) {
        h.process(pid, name, cwd, exe);
        h.ctx.processes.back().ppid = ppid;
    };
    auto app = [&](std::int32_t pid, const std::string& id, const std::string& name, bool terminal = false) {
        RunningApp a;
        a.pid = pid;
        a.bundlePath = "/usr/share/applications/" + id + ".desktop";
        a.bundleIdentifier = id;
        a.name = name;
        a.terminal = terminal;
        h.ctx.running.push_back(a);
    };
    process(10, 1, "chromium", h.home, "/usr/lib/chromium/chromium");
    app(10, "chromium", "Chromium");
    process(11, 1, "chrome_crashpad", h.path("web/src"), "/usr/lib/chromium/chrome_crashpad_handler");
    process(20, 1, "code", h.home, h.path("opt/vscode/code"));
    app(20, "code", "Visual Studio Code");
    process(21, 20, "rust-analyzer", h.path("tool"), h.path(".vscode/extensions/ra/rust-analyzer"));
    process(30, 1, "xterm", h.home, "/usr/bin/xterm");
    app(30, "debian-xterm", "XTerm", true);
    process(31, 30, "bash", h.path("job"), "/usr/bin/bash");
    process(32, 31, "cargo", h.path("job"), "/usr/bin/cargo");
    process(33, 30, "make", h.path("make"), "/usr/bin/make");  // xterm -e make
    process(40, 1, "lxterminal", h.home, "/usr/bin/lxterminal");
    app(40, "lxterminal", "LXTerminal", true);
    process(41, 40, "python3", h.path("script"), "/usr/bin/python3.11");  // lxterminal -e "python3 job.py"
    process(42, 41, "node", h.path("nested"), "/usr/bin/node");

    auto s = h.scanner();
    s->walkBuildFolders();
    std::map<std::string, std::optional<std::string>> locks;
    for (const auto& row : rowsOf(BuildFolderSource(), *s)) locks[row.name] = row.lockedReason;
    EXPECT_EQ(locks["web"], "In use by Chromium \xC2\xB7 kept");
    EXPECT_EQ(locks["tool"], "In use by VS Code \xC2\xB7 kept");
    EXPECT_EQ(locks["job"], "In use by cargo \xC2\xB7 kept");
    EXPECT_EQ(locks["make"], "In use by make \xC2\xB7 kept");
    EXPECT_EQ(locks["script"], "In use by Python \xC2\xB7 kept");
    EXPECT_EQ(locks["nested"], "In use by node \xC2\xB7 kept");
}

// A terminal started in a project has its folder there too, but it is only
// where the job runs: the lock names the job, whatever sorts first, and the
// terminal only when nothing else works there.
TEST(ProjectGrouping, ATerminalInAProjectLeavesTheLockToItsJob) {
    struct Case {
        const char* what;
        bool job, shellJob;
        std::string label;
    };
    const std::vector<Case> cases{
        {"xterm -e worker", true, false, "worker"},
        {"a job in the terminal's shell", false, true, "cargo"},
        {"the terminal alone", false, false, "XTerm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScanHome h;
        h.dir("proj/node_modules");
        auto process = [&](std::int32_t pid, std::int32_t ppid, const std::string& name,
                           const std::string& exe) {
            h.process(pid, name, h.path("proj"), exe);
            h.ctx.processes.back().ppid = ppid;
        };
        process(30, 1, "xterm", "/usr/bin/xterm");
        RunningApp xterm;
        xterm.pid = 30;
        xterm.bundlePath = "/usr/share/applications/debian-xterm.desktop";
        xterm.bundleIdentifier = "debian-xterm";
        xterm.name = "XTerm";
        xterm.terminal = true;
        h.ctx.running.push_back(xterm);
        if (c.job) process(31, 30, "worker", "/usr/local/bin/worker");
        if (c.shellJob) {
            process(32, 30, "bash", "/usr/bin/bash");
            process(33, 32, "cargo", "/usr/bin/cargo");
        }
        auto s = h.scanner();
        s->walkBuildFolders();
        const auto rows = rowsOf(BuildFolderSource(), *s);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].lockedReason, "In use by " + c.label + " \xC2\xB7 kept");
    }
}

}  // namespace
}  // namespace kestrova::test
