/*
 * Checks how build-folder findings, a process snapshot and leftover trees become project cards, in
 * what order the cards come, and which findings are busy just before freeing. The fixture plays
 * the machine: project() makes folders on disk, proc() fills the snapshot and the maps beside it,
 * and facts() hands these to Projects as callbacks. build() reads that state anew on each call, so
 * a test can change something and build again. Monorepo adds a group folder with two applications.
 * The tests look at what a card counts, then at sorting and the gathering of old projects.
 */
#include "core/CalendarDay.h"
#include "core/FS.h"
#include "core/Fmt.h"
#include "engine/cleanup/ProjectNaming.h"
#include "engine/cleanup/Projects.h"
#include "platform/PathText.h"
#include "tests/support/FakeTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace kestrova {
namespace {

using test::FakeTree;

constexpr Date kNow = 1'780'000'000;  // a fixed "now" for every card
constexpr double kDay = 86'400;

// A fake machine: processes with working folders, arguments and ports.
class ProjectCards : public ::testing::Test {
protected:
    // home is empty until this has run, and project(), proc() paths and facts() all depend on it.
    // A derived fixture therefore has to call this first.
    void SetUp() override { home = tree.folder("home"); }

    // The .git folder is what makes the path a project root. The returned path is also the id of
    // the project's card.
    std::string project(const std::string& rel) {
        tree.folder("home/" + rel + "/.git");
        return home + "/" + rel;
    }
    // Fills the snapshot and the three maps under the same pid. A second call with that pid
    // replaces the whole record, so fields without a parameter, such as unit or ppid, have to be
    // set afterwards.
    void proc(std::int32_t pid, const std::string& name, const std::string& cwd, std::int64_t footprint = 0,
              const std::string& exe = "/usr/bin/x", std::vector<std::string> args = {},
              std::vector<int> ports = {}) {
        ProcRecord r;
        r.pid = pid;
        r.name = name;
        r.exe = exe;
        r.footprint = footprint;
        snap.procs[pid] = r;
        cwds[pid] = cwd;
        arguments[pid] = std::move(args);
        listening[pid] = std::move(ports);
    }
    // The id "project:" plus the root ties a finding to its card: it comes back in idleItemIDs and
    // from busyFindings.
    static CleanItem buildFolder(const std::string& root, std::int64_t size, const std::string& note,
                                 bool defaultOn = true, std::optional<std::string> locked = std::nullopt) {
        CleanItem i;
        i.id = "project:" + root;
        i.name = PathText::lastComponent(root);
        i.note = note;
        i.size = size;
        i.defaultOn = defaultOn;
        i.lockedReason = std::move(locked);
        return i;
    }
    ProjectFacts facts() {
        ProjectFacts f;
        f.home = home;
        f.now = kNow;
        // A pid without an entry gives no folder, which is how a test plays a process whose
        // working folder can't be read. The callbacks hold this and look into the maps when they
        // are called, so they must not outlive the fixture.
        f.cwd = [this](std::int32_t pid) -> std::optional<std::string> {
            auto it = cwds.find(pid);
            return it == cwds.end() ? std::nullopt : std::optional<std::string>(it->second);
        };
        f.arguments = [this](std::int32_t pid) {
            // Logs each request, so that a test can tell for which processes the arguments were
            // read at all.
            argumentReads.push_back(pid);
            return arguments[pid];
        };
        f.listeningPorts = [this](std::int32_t pid) { return listening[pid]; };
        f.apps = apps;
        return f;
    }
    std::vector<ProjectCard> build(const std::vector<CleanItem>& items = {},
                                   const std::vector<Leftover>& trees = {}) {
        return Projects::build(items, snap, trees, facts());
    }
    // The pointer leads into the caller's vector and is null when no card has the id. The vector
    // has to outlive it.
    static const ProjectCard* find(const std::vector<ProjectCard>& cards, const std::string& id) {
        for (const auto& c : cards)
            if (c.id == id) return &c;
        return nullptr;
    }
    static std::vector<std::string> ids(const std::vector<ProjectCard>& cards) {
        std::vector<std::string> out;
        for (const auto& c : cards) out.push_back(c.id);
        return out;
    }
    // A note whose date lies `days` before kNow, as the build-folder rows write it.
    static std::string changedDaysAgo(int days) {
        // The year is always written out, so the note means the same day however far back it lies.
        const LocalTime t = LocalTime::of(kNow - days * kDay);
        return "node_modules \xC2\xB7 changed " + std::string(Fmt::monthAbbrev(t.month)) + " " +
               std::to_string(t.day) + ", " + std::to_string(t.year);
    }

    FakeTree tree{"projects"};
    std::string home;
    Snapshot snap;
    std::map<std::int32_t, std::string> cwds;
    std::map<std::int32_t, std::vector<std::string>> arguments;
    std::map<std::int32_t, std::vector<int>> listening;
    // Grows with every build and is never emptied, so a test that compares it should build just
    // once.
    std::vector<std::int32_t> argumentReads;
    std::map<std::int32_t, RunningApp> apps;  // as the monitor found them
};

TEST_F(ProjectCards, OnlyProcessesInVisibleHomeFoldersCount) {
    const std::string app = project("code/app");
    project(".config/tool");
    // Both this folder and .config/tool have a .git of their own, so only their place in a hidden
    // or system folder of the home can keep them from getting a card.
    project("Library/Work/thing");
    proc(10, "node", home);
    proc(11, "node", home + "/Library/Work/thing");
    proc(12, "node", home + "/.config/tool");
    proc(13, "node", "/tmp/elsewhere");
    proc(14, "zsh", app);
    proc(15, "ssh", app);
    proc(16, "node", app + "/src", 0, "/usr/bin/node");  // no cwd readable for 17
    // This record goes into the snapshot without proc(), so cwds has no entry for it.
    snap.procs[17] = ProcRecord{17, 1, "node", "/usr/bin/node", 0, 0, 999, 17};
    auto cards = build();
    ASSERT_EQ(ids(cards), std::vector<std::string>{app});
    EXPECT_TRUE(cards[0].running);
    EXPECT_EQ(cards[0].memory, 0);

    // With the one node that counted gone, the shell and ssh are still in the project but don't
    // give it a card by themselves.
    snap.procs.erase(16);
    cards = build();
    EXPECT_TRUE(cards.empty());  // shells and hidden folders make no card
}

TEST_F(ProjectCards, SingleProjectIdleBuildFollowsProcessesAndLocks) {
    const std::string app = project("code/app");
    const CleanItem item = buildFolder(app, 5 * GB, "node_modules \xC2\xB7 changed 3 days ago");

    auto cards = build({item});
    ASSERT_EQ(cards.size(), 1u);
    // Refers into cards, which is assigned again further down. After that the reference must not
    // be used, so the later checks go through cards[0].
    const ProjectCard& idle = cards[0];
    EXPECT_EQ(idle.name, "app");
    EXPECT_EQ(idle.path, "~/code/app");
    EXPECT_EQ(idle.build, 5 * GB);
    EXPECT_EQ(idle.idleBuild, 5 * GB);
    EXPECT_EQ(idle.idleItemIDs, std::vector<std::string>{item.id});
    EXPECT_FALSE(idle.running);
    EXPECT_TRUE(idle.apps.empty());
    EXPECT_EQ(idle.lastChange, Projects::lastChange(item.note, kNow));

    proc(20, "node", app, 300 * MB);
    cards = build({item});
    EXPECT_TRUE(cards[0].running);
    // A running process takes the whole folder out of what can be freed, while its size stays in
    // build.
    EXPECT_EQ(cards[0].idleBuild, 0);
    EXPECT_TRUE(cards[0].idleItemIDs.empty());
    EXPECT_EQ(cards[0].memory, 300 * MB);

    snap.procs.clear();
    // A finding that is off by default has two readings: with a lock reason it is locked, and
    // without one, as in the build after this, it was changed recently. Either way its size stays
    // in build.
    cards = build({buildFolder(app, 5 * GB, item.note, false, "Open in an editor")});
    EXPECT_EQ(cards[0].idleBuild, 0);
    EXPECT_EQ(cards[0].build, 5 * GB);
    EXPECT_FALSE(cards[0].recentlyChanged);  // locked
    cards = build({buildFolder(app, 5 * GB, item.note, false)});
    EXPECT_TRUE(cards[0].recentlyChanged);
}

// Freeing asks again just before it deletes: whatever the cards counted as
// working in a folder, or a leftover tree there, makes its finding busy.
TEST_F(ProjectCards, BusyFindingsFollowTheLatestProbe) {
    const std::string web = project("code/web");
    const std::string api = project("code/api");
    const std::string apiTwo = project("code/api-two");
    // The last id belongs to no project. It is asked along with the others to show that it never
    // comes back as busy.
    const std::vector<std::string> asked{"project:" + web, "project:" + api, "project:" + apiTwo, "cache:npm"};
    const auto busy = [&](const std::vector<Leftover>& trees = {}) {
        return Projects::busyFindings(asked, snap, trees, facts());
    };
    EXPECT_TRUE(busy().empty());

    proc(30, "zsh", web);                   // a shell alone never counts
    proc(31, "node", home + "/code/api2");  // a sibling folder with the same start
    EXPECT_TRUE(busy().empty());

    // A process in a subfolder makes the project around it busy.
    proc(32, "node", web + "/src");
    EXPECT_EQ(busy(), std::vector<std::string>{"project:" + web});

    // The tree lies in api-two, whose path begins with that of api. Only api-two may become busy
    // through it.
    const Leftover tree{40, {40}, "vite dev", apiTwo, "api-two", kNow - 7200, 5};
    EXPECT_EQ(busy({tree}), (std::vector<std::string>{"project:" + web, "project:" + apiTwo}));

    // A process that belongs to a tree counts once, as that tree.
    proc(41, "node", api);
    // Process 41 works in api, but the tree it belongs to lies in /tmp/x. It counts as that tree,
    // so api stays free and only web, where 32 still runs, is busy.
    const Leftover apiTree{41, {41}, "next dev", "/tmp/x", "x", kNow - 7200, 5};
    EXPECT_EQ(busy({apiTree}), std::vector<std::string>{"project:" + web});
}

TEST_F(ProjectCards, TheLaterFindingForARootWins) {
    const std::string app = project("code/app");
    // Two findings for one root aren't added up: the card has 2 GB, not 3.
    auto cards = build({buildFolder(app, 1 * GB, "a"), buildFolder(app, 2 * GB, "b")});
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0].build, 2 * GB);
}

TEST_F(ProjectCards, WhatRunsInAProject) {
    const std::string app = project("code/app");
    const std::string vsc = "/Applications/Visual Studio Code.app/Contents/MacOS/Electron";
    // A plain node becomes an MCP server through its arguments, where "MCP" is found in any letter
    // case.
    proc(30, "node", app, 1, "/usr/bin/node", {"node", "/x/server.js", "--stdio", "@scope/Some-MCP"},
         {5173, 80});
    proc(31, "github-mcp-server", app, 1, "/usr/bin/gh-mcp");
    proc(32, "python3", app, 1, "/usr/bin/python3", {"python3", "-m", "http.server"}, {3000});
    proc(33, "claude", app, 1);
    proc(34, "Claude", app, 1);
    proc(35, "Code Helper", app + "/src", 1, vsc, {}, {8080});  // inside a bundle: no ports shown
    proc(36, "cursor", app, 1, "/opt/Cursor.app/Contents/MacOS/Cursor");
    proc(37, "bun", app, 1, "/usr/bin/bun", {"bun", "dev"}, {3000, 1023, 1024});
    proc(38, "mcp-proxy", app, 1, "/usr/bin/mcp-proxy");
    const auto cards = build();
    ASSERT_EQ(cards.size(), 1u);
    const ProjectCard& c = cards[0];
    // Only the lower-case "claude" counts. The process called "Claude" adds to the memory and
    // nothing else.
    EXPECT_EQ(c.claude, 1);
    EXPECT_EQ(c.mcp, 3);  // node by its arguments, github-mcp-server and mcp-proxy by name
    // Ports are sorted, listed once and start at 1024: 80 and 1023 are dropped, and 3000, open in
    // both python3 and bun, appears once.
    EXPECT_EQ(c.ports, (std::vector<int>{1024, 3000, 5173}));
    EXPECT_EQ(c.editors, (std::vector<std::string>{"Cursor", "VS Code"}));
    // Nine processes with a footprint of 1 each: every one counts for the memory, whatever else it
    // is.
    EXPECT_EQ(c.memory, 9);
    // Arguments are read only for node, python3, bun and mcp* processes.
    std::sort(argumentReads.begin(), argumentReads.end());
    // 31 is missing although it counts as an MCP server: its name alone settles that, but doesn't
    // begin with "mcp".
    EXPECT_EQ(argumentReads, (std::vector<std::int32_t>{30, 32, 37, 38}));
}

TEST_F(ProjectCards, LinuxEditorsByProgramAndByUnit) {
    const std::string app = project("code/app");
    proc(40, "code", app, 1, "/usr/share/code/code");
    proc(41, "node", app + "/src", 1, "/usr/bin/node");
    // Set after proc(), which writes the record anew. The program is a plain node, so only the
    // unit can name Cursor.
    snap.procs[41].unit = "app-gnome-cursor-812.scope";  // started in Cursor's terminal
    proc(42, "zed-editor", app, 1, "/home/u/.local/zed.app/libexec/zed-editor");
    proc(43, "bash", app, 1, "/usr/bin/bash");
    const auto cards = build();
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0].editors, (std::vector<std::string>{"Cursor", "VS Code", "Zed"}));
}

// An editor unpacked where no table looks, started from its own entry: the
// catalogue named its main process, and what runs below it in a project (its
// language servers, its terminal's jobs) shows the editor, by the entry's id
// or by the class of its windows. A terminal's jobs show none.
TEST_F(ProjectCards, EditorsByTheApplicationTheyRunIn) {
    const std::string app = project("code/app");
    const std::string web = project("code/web");
    const std::string site = project("code/site");
    // Registers an application under the pid of its main process only. What runs below it has to
    // be traced back through the parents.
    auto entryApp = [&](std::int32_t pid, const std::string& id, const std::string& name,
                        const std::string& windowClass = "") {
        RunningApp a;
        a.pid = pid;
        a.bundlePath = home + "/.local/share/applications/" + id + ".desktop";
        a.bundleIdentifier = id;
        a.name = name;
        a.windowClass = windowClass;
        apps[pid] = a;
    };
    auto child = [&](std::int32_t pid, std::int32_t parent, const std::string& name, const std::string& cwd,
                     const std::string& exe) {
        // The parent is set after proc(), which would otherwise overwrite the record and lose it.
        proc(pid, name, cwd, 1, exe);
        snap.procs[pid].ppid = parent;
    };
    // The vendor's archive in ~/tools, its entry code.desktop.
    child(50, 1, "code", home, home + "/tools/vscode/code");
    entryApp(50, "code", "Visual Studio Code");
    child(51, 50, "rust-analyzer", app, home + "/.vscode/extensions/rust-lang/server/rust-analyzer");
    // The same under an entry of the user's own naming, known by its windows.
    child(60, 1, "code", home, "/opt/editors/vsc/code");
    entryApp(60, "my-editor", "My Editor", "Code");
    // From node 62 the way up leads over bash 61 to the main process 60, so the editor has to be
    // looked for beyond the direct parent. The id "my-editor" is unknown, and the window class
    // "Code" names it.
    child(61, 60, "bash", web, "/usr/bin/bash");
    child(62, 61, "node", web, "/usr/bin/node");
    // A terminal's job.
    child(70, 1, "xterm", home, "/usr/bin/xterm");
    entryApp(70, "debian-xterm", "XTerm");
    child(71, 70, "bash", site, "/usr/bin/bash");
    child(72, 71, "node", site, "/usr/bin/node");

    const auto cards = build();
    // The main processes work in the home itself, which is no project, so only the three project
    // folders get a card.
    ASSERT_EQ(cards.size(), 3u);
    EXPECT_EQ(find(cards, app)->editors, std::vector<std::string>{"VS Code"});
    EXPECT_EQ(find(cards, web)->editors, std::vector<std::string>{"VS Code"});
    EXPECT_TRUE(find(cards, site)->editors.empty());
}

TEST_F(ProjectCards, LeftoverOnlyProjectSortsBetweenRunningAndIdle) {
    const std::string busy = project("code/busy");
    const std::string left = project("code/left");
    const std::string idle = project("code/idle");
    proc(40, "node", busy, 10);
    // 20 GB each for two processes of the tree: were they counted, the card would be running and
    // its memory far from 0.
    proc(41, "node", left, 20 * GB);  // part of the leftover tree: not counted
    proc(42, "node", left + "/sub", 20 * GB);
    const Leftover tree{41, {41, 42}, "vite dev", left, "left", kNow - 7200, 40 * GB};
    const auto cards = build({buildFolder(idle, 50 * GB, "node_modules \xC2\xB7 changed today")}, {tree});
    // State goes before size: the running card comes first with 10 bytes, then the one with a
    // leftover tree, and the idle one last despite its 50 GB.
    ASSERT_EQ(ids(cards), (std::vector<std::string>{busy, left, idle}));
    const ProjectCard& l = cards[1];
    EXPECT_FALSE(l.running);
    EXPECT_TRUE(l.hasLeftoversOnly());
    EXPECT_EQ(l.leftovers, std::vector<Leftover>{tree});
    EXPECT_EQ(l.memory, 0);
    EXPECT_FALSE(cards[0].hasLeftoversOnly());
}

class Monorepo : public ProjectCards {
protected:
    // The base has to run first, because it sets home. The turbo.json marks mono as a group, so
    // that web and api share one card even though neither carries its name.
    void SetUp() override {
        ProjectCards::SetUp();
        tree.file("home/code/mono/turbo.json", 0, "{}");
        tree.folder("home/code/mono/web");
        tree.folder("home/code/mono/api");
        mono = home + "/code/mono";
    }
    std::string mono;
};

TEST_F(Monorepo, OneCardWithAnApplicationPerFolder) {
    proc(50, "node", mono + "/web/src", 100, "/usr/bin/node", {}, {4000});
    proc(51, "claude", mono, 7);  // the group folder itself: memory and running, no app
    // This tree lies in the group folder and not in one of the applications, and the card is
    // expected to list no leftovers for it.
    const Leftover inGroupFolder{60, {60}, "tsx", mono, "mono", kNow - 7200, 5};
    const CleanItem web = buildFolder(mono + "/web", 1 * GB, "node_modules \xC2\xB7 changed yesterday");
    const CleanItem api = buildFolder(mono + "/api", 3 * GB, "node_modules \xC2\xB7 changed 4 days ago");
    const auto cards = build({web, api}, {inGroupFolder});
    ASSERT_EQ(cards.size(), 1u);
    const ProjectCard& c = cards[0];
    EXPECT_EQ(c.id, mono);
    EXPECT_EQ(c.name, "mono");
    EXPECT_TRUE(c.running);
    // 100 from the process in web and 7 from the one in the group folder.
    EXPECT_EQ(c.memory, 107);
    EXPECT_EQ(c.claude, 1);
    EXPECT_EQ(c.ports, std::vector<int>{4000});
    EXPECT_TRUE(c.leftovers.empty());
    EXPECT_EQ(c.build, 4 * GB);
    // Idleness is decided per application: web runs, so of the 4 GB only the 3 GB of api can be
    // freed.
    EXPECT_EQ(c.idleBuild, 3 * GB);
    EXPECT_EQ(c.idleItemIDs, std::vector<std::string>{api.id});
    // The group takes the latest change among its applications: yesterday, not four days ago.
    EXPECT_EQ(c.lastChange, Projects::lastChange(web.note, kNow));
    ASSERT_EQ(c.apps.size(), 2u);
    // web comes first because it runs, although its folder is the smaller one, and it carries no
    // finding id because it can't be freed now. The idle api carries its own.
    EXPECT_EQ(c.apps[0], (ProjectApp{mono + "/web", "web", 1 * GB, true, std::nullopt}));  // running first
    EXPECT_EQ(c.apps[1], (ProjectApp{mono + "/api", "api", 3 * GB, false, api.id}));
}

TEST_F(Monorepo, IdleApplicationsByBuildThenByName) {
    auto cards = build({buildFolder(mono + "/web", 2 * GB, "x"), buildFolder(mono + "/api", 1 * GB, "x")});
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0].apps[0].name, "web");
    EXPECT_EQ(cards[0].lastChange, std::nullopt);  // applications never fall back to folder times
    // Equal sizes now, so the name decides and api moves ahead of web.
    cards = build({buildFolder(mono + "/web", 1 * GB, "x"), buildFolder(mono + "/api", 1 * GB, "x")});
    EXPECT_EQ(cards[0].apps[0].name, "api");
}

TEST_F(Monorepo, AGroupIsNeverGathered) {
    const std::string a = project("old/a");
    const std::string b = project("old/b");
    // The group's applications are far older than the limit, yet its card stays. Only the two
    // single projects, 40 and 50 days old, are gathered.
    const auto cards = build({buildFolder(mono + "/web", 1 * GB, changedDaysAgo(200)),
                              buildFolder(mono + "/api", 1 * GB, changedDaysAgo(300)),
                              buildFolder(a, 1, changedDaysAgo(40)), buildFolder(b, 1, changedDaysAgo(50))});
    ASSERT_EQ(ids(cards), (std::vector<std::string>{mono, "older"}));
    EXPECT_EQ(cards[1].path, "a, b");
}

TEST_F(ProjectCards, TwoOldProjectsGoTogether) {
    const std::string beta = project("code/beta");
    const std::string alpha = project("code/alpha");
    const std::string fresh = project("code/fresh");
    // 40 and 90 days lie beyond the thirty-day limit, 2 days within it. The findings are passed in
    // another order than the cards and applications are expected in.
    const CleanItem b = buildFolder(beta, 1 * GB, changedDaysAgo(40));
    const CleanItem a = buildFolder(alpha, 2 * GB, changedDaysAgo(90));
    const CleanItem f = buildFolder(fresh, 3 * GB, changedDaysAgo(2));
    const auto cards = build({b, a, f});
    ASSERT_EQ(ids(cards), (std::vector<std::string>{fresh, "older"}));
    const ProjectCard& older = cards[1];
    EXPECT_EQ(older.name, "Older projects");
    EXPECT_TRUE(older.isOlder);
    // The names follow the order of the applications, largest build first: alpha with 2 GB, then
    // beta with 1 GB.
    EXPECT_EQ(older.path, "alpha, beta");
    EXPECT_EQ(older.build, 3 * GB);
    EXPECT_EQ(older.idleBuild, 3 * GB);
    // The gathered card dates from its most recent project, beta at 40 days, not from alpha at 90.
    EXPECT_EQ(older.lastChange, Projects::lastChange(b.note, kNow));
    ASSERT_EQ(older.apps.size(), 2u);
    EXPECT_EQ(older.apps[0], (ProjectApp{alpha, "alpha", 2 * GB, false, a.id}));
    EXPECT_EQ(older.apps[1], (ProjectApp{beta, "beta", 1 * GB, false, b.id}));
    EXPECT_EQ(older.idleItemIDs.size(), 2u);

    const auto one = build({b, f});
    EXPECT_EQ(ids(one), (std::vector<std::string>{fresh, beta}));  // a single old card stays itself, by size
    EXPECT_FALSE(one[0].isOlder);
}

TEST_F(ProjectCards, ThirtyDaysExactlyIsNotOld) {
    const std::string a = project("code/a");
    const std::string b = project("code/b");
    tree.file("home/code/a/.git/index");
    tree.file("home/code/b/.git/index");
    // 30 x 86,400 = 2,592,000 seconds. a lies exactly on the limit and isn't old, b is one second
    // past it. That leaves one old card, and a single one isn't gathered.
    tree.setTimes("home/code/a/.git/index", static_cast<std::time_t>(kNow - 2'592'000));
    tree.setTimes("home/code/b/.git/index", static_cast<std::time_t>(kNow - 2'592'001));
    // Findings without a date: the .git/index time decides.
    auto cards = build({buildFolder(a, 1, "x"), buildFolder(b, 1, "x")});
    ASSERT_EQ(ids(cards), (std::vector<std::string>{a, b}));
    EXPECT_EQ(cards[0].lastChange, kNow - 2'592'000);
    // One second more makes a old as well, and with two old projects the gathered card appears.
    tree.setTimes("home/code/a/.git/index", static_cast<std::time_t>(kNow - 2'592'001));
    cards = build({buildFolder(a, 1, "x"), buildFolder(b, 1, "x")});
    ASSERT_EQ(ids(cards), std::vector<std::string>{"older"});
}

TEST_F(ProjectCards, WithoutFindingOrGitIndexTheFolderTimeCounts) {
    tree.file("home/code/wt/.git", 0, "gitdir: /elsewhere\n");
    // Set after the .git file is made, because adding an entry changes the folder's own time. With
    // .git a plain file there is no .git/index, so this time is the only one left to use.
    tree.setTimes("home/code/wt", 1'700'000'000);
    proc(80, "node", home + "/code/wt");
    const auto cards = build();
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0].lastChange, 1'700'000'000.0);
}

TEST_F(ProjectCards, SortPutsAppsFirstThenTheBiggest) {
    tree.file("home/code/mono/turbo.json", 0, "{}");
    const std::string big = project("code/big");
    proc(90, "node", big, 10 * GB);
    // One byte of memory is enough to make the group run, and its builds are one byte each. Its
    // first place therefore can't come from size.
    proc(91, "node", home + "/code/mono/web", 1);
    const std::string small = project("code/small");
    const std::string large = project("code/large");
    const auto cards =
        build({buildFolder(home + "/code/mono/web", 1, "changed today"),
               buildFolder(home + "/code/mono/api", 1, "changed today"),
               buildFolder(small, 1 * GB, "changed today"), buildFolder(large, 2 * GB, "changed today")});
    // The card with applications leads, then big, which runs, and then the idle cards by build
    // size: 2 GB before 1 GB.
    EXPECT_EQ(ids(cards), (std::vector<std::string>{home + "/code/mono", big, large, small}));
}

}  // namespace
}  // namespace kestrova
