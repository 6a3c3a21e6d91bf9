/*
 * Checks how Grouping sorts processes into groups and what it computes for them, on snapshots
 * built in memory. The path under test has two steps: keys gives each process of a snapshot a
 * group key, and usage then sums the processes that share a key, comparing with an earlier
 * snapshot to get CPU use. machineBusy is tested apart from these, since it needs just the tick
 * counters of two snapshots. The tables hold one case per row, and the row's text is printed when
 * it fails.
 */
#include "engine/monitor/Grouping.h"

#include <gtest/gtest.h>

#include <limits>

namespace kestrova {
namespace {

// By default a process is its own responsible process, which leaves the parent chain as the only
// way up to another group. Passing 0 means the same as leaving `responsible` out.
ProcRecord proc(std::int32_t pid, std::int32_t ppid, const std::string& name, const std::string& exe,
                std::int32_t responsible = 0) {
    ProcRecord p;
    p.pid = pid;
    p.ppid = ppid;
    p.name = name;
    p.exe = exe;
    // With the default snapshot date of 5000 this makes a process 4000 s old, far too old to count
    // as newly started in the CPU tests.
    p.start = 1000;
    p.responsible = responsible ? responsible : pid;
    return p;
}

Snapshot snapshotOf(const std::vector<ProcRecord>& procs, Date date = 5000) {
    Snapshot s;
    s.date = date;
    // Records are stored by pid, so a second one with the same pid would replace the first.
    for (const auto& p : procs) s.procs[p.pid] = p;
    return s;
}

// A process systemd runs as a service.
ProcRecord service(std::int32_t pid, const std::string& name, const std::string& exe) {
    ProcRecord p = proc(pid, 1, name, exe);
    p.service = true;
    return p;
}

RunningApp app(std::int32_t pid, const std::string& bundlePath, const std::string& identifier = "",
               const std::string& name = "") {
    RunningApp a;
    a.pid = pid;
    a.bundlePath = bundlePath;
    a.bundleIdentifier = identifier;
    a.name = name;
    return a;
}

// Two bundles are nested in this path. The outer Editor.app is the one that gives the key.
const std::string editorHelper =
    "/Applications/Editor.app/Contents/Frameworks/Editor Helper.app/Contents/MacOS/Editor Helper";
// This path holds a bundle of its own, Claude Code.app, yet it must not become the key: the
// process belongs to Claude, whether Claude is running or not.
const std::string claudeTool =
    "/home/u/Library/Application Support/Claude/claude-code/2.1/Claude Code.app/Contents/MacOS/claude";
const std::string settingsExtension =
    "/System/Library/ExtensionKit/Extensions/Storage.appex/Contents/MacOS/Storage";
const std::string storagePlugIn =
    "/System/Library/PrivateFrameworks/StorageManagement.framework/PlugIns/Docs.appex/Contents/MacOS/Docs";
const std::string settings = "/System/Applications/System Settings.app";
const std::string terminal = "/Applications/Term.app";

// `procs` and `apps` set the scene, and `key` is what the process `pid` must get. A pid in `apps`
// need not be in `procs`: the Settings cases list pid 60 as running without a process record.
struct KeyCase {
    const char* what;
    std::vector<ProcRecord> procs;
    std::map<std::int32_t, RunningApp> apps;
    std::int32_t pid;
    std::string key;
};

TEST(GroupingKeys, EachRuleInItsOrder) {
    const ProcRecord termMain = proc(10, 1, "Term", terminal + "/Contents/MacOS/Term");
    const std::map<std::int32_t, RunningApp> termRunning{{10, app(10, terminal)}};
    // Rows that differ in one fact show which rule decides. The Settings extension goes to
    // Settings while that runs, then to its parent's group, then to the system services. cupsd in
    // /usr/sbin is a service because of its flag, while "server" in the same folder lacks the flag
    // and is grouped by name; /Library/Apple needs no flag. When no rule gives an application or a
    // service, the key is "proc:" and the process name.
    const KeyCase cases[] = {
        {"nested helper under the outermost bundle",
         {proc(30, 1, "Editor Helper", editorHelper)},
         {},
         30,
         "/Applications/Editor.app"},
        {"a running application keeps its own bundle path",
         {proc(31, 1, "Tool", "/opt/tool/bin/tool")},
         {{31, app(31, "/opt/Tool.app")}},
         31,
         "/opt/Tool.app"},
        {"Claude's folder with Claude running",
         {proc(40, 1, "claude", claudeTool), proc(41, 1, "Claude", "/opt/Claude.app/Contents/MacOS/Claude")},
         {{41, app(41, "/opt/Claude.app", Grouping::claudeIdentifier)}},
         40,
         "/opt/Claude.app"},
        {"Claude's folder without Claude",
         {proc(40, 1, "claude", claudeTool)},
         {},
         40,
         "/Applications/Claude.app"},
        {"Settings helper while Settings runs",
         {proc(50, 1, "Storage", settingsExtension), termMain},
         {{60, app(60, settings)}},
         50,
         settings},
        {"storage plug-in while Settings runs",
         {proc(51, 1, "Docs", storagePlugIn)},
         {{60, app(60, settings)}},
         51,
         settings},
        {"Settings helper without Settings follows its parent",
         {proc(50, 10, "Storage", settingsExtension), termMain},
         termRunning,
         50,
         terminal},
        {"Settings helper without Settings or parent",
         {proc(50, 1, "Storage", settingsExtension)},
         {},
         50,
         "proc:macOS services"},
        {"a shell under its terminal by the parent chain",
         {termMain, proc(11, 10, "login", "/usr/bin/login"), proc(12, 11, "zsh", "/usr/bin/zsh")},
         termRunning,
         12,
         terminal},
        {"a shell under its terminal by its responsible process",
         {termMain, proc(13, 1, "zsh", "/usr/bin/zsh", 10)},
         termRunning,
         13,
         terminal},
        {"responsible below 2 is not followed", {proc(14, 1, "zsh", "/usr/bin/zsh", 1)}, {}, 14, "proc:zsh"},
        {"a service systemd runs", {service(70, "cupsd", "/usr/sbin/cupsd")}, {}, 70, "proc:macOS services"},
        {"a service from /usr/bin",
         {service(71, "pipewire", "/usr/bin/pipewire")},
         {},
         71,
         "proc:macOS services"},
        {"a compile under /usr/lib",
         {proc(74, 1, "cc1plus", "/usr/lib/gcc/x86_64-linux-gnu/12/cc1plus")},
         {},
         74,
         "proc:cc1plus"},
        {"Java under /usr/lib/jvm",
         {proc(75, 1, "java", "/usr/lib/jvm/java-17-openjdk-amd64/bin/java")},
         {},
         75,
         "proc:java"},
        {"a helper under /usr/libexec",
         {proc(76, 1, "helper", "/usr/libexec/helper")},
         {},
         76,
         "proc:helper"},
        {"a program under /usr/sbin", {proc(77, 1, "server", "/usr/sbin/server")}, {}, 77, "proc:server"},
        {"a program under /lib", {proc(78, 1, "tool", "/lib/x/tool")}, {}, 78, "proc:tool"},
        {"a macOS service prefix stays",
         {proc(74, 1, "x", "/Library/Apple/x")},
         {},
         74,
         "proc:macOS services"},
        {"Homebrew node by name", {proc(80, 1, "node", "/opt/homebrew/bin/node")}, {}, 80, "proc:node"},
        {"/usr/bin holds the user's tools", {proc(81, 1, "node", "/usr/bin/node")}, {}, 81, "proc:node"},
        {"/usr/local/bin too", {proc(82, 1, "deno", "/usr/local/bin/deno")}, {}, 82, "proc:deno"},
        {"unreadable executable", {proc(83, 1, "mystery", "")}, {}, 83, "proc:mystery"},
        {"a parent cycle ends", {proc(90, 91, "a", "/opt/a"), proc(91, 90, "b", "/opt/b")}, {}, 90, "proc:a"},
    };
    for (const auto& c : cases) {
        const auto keys = Grouping::keys(snapshotOf(c.procs), c.apps);
        // Each process gets a key, even when nothing but its name is known.
        EXPECT_EQ(keys.size(), c.procs.size()) << c.what;
        // Has to stop the test on failure, because at() below would throw for a missing pid.
        ASSERT_TRUE(keys.count(c.pid)) << c.what;
        EXPECT_EQ(keys.at(c.pid), c.key) << c.what;
    }
}

// Neither expected key exists under the default paths, so a path fixed in the code instead of
// taken from `paths` would fail here. Claude is not running, so its key is built from the
// applications folder.
TEST(GroupingKeys, SettingsAndClaudeComeFromSystemPaths) {
    SystemPaths paths;
    paths.systemSettings = "/usr/share/Settings.app";
    paths.applications = "/srv/apps";
    const auto snap =
        snapshotOf({proc(50, 1, "Storage", settingsExtension), proc(40, 1, "claude", claudeTool)});
    const auto keys = Grouping::keys(snap, {{60, app(60, paths.systemSettings)}}, paths);
    EXPECT_EQ(keys.at(50), "/usr/share/Settings.app");
    EXPECT_EQ(keys.at(40), "/srv/apps/Claude.app");
}

TEST(GroupingKeys, ParentChainEndsAtDepthForty) {
    // 100's parent is 101, ..., 139's is 140, the bundle's process: 40 steps
    // from 100, 39 from 101. Processes are resolved in pid order, so 100 meets
    // the limit before the memo knows anything, and its failed walk is not
    // remembered: 101 walks the same chain again and arrives.
    std::vector<ProcRecord> chain;
    // Each process is its own responsible process, so the walk can go up through ppid alone.
    // Parents have the higher pids, which is what makes a child come before its parent when keys
    // are resolved.
    for (std::int32_t pid = 100; pid < 140; ++pid)
        chain.push_back(proc(pid, pid + 1, "p" + std::to_string(pid), "/opt/bin/p"));
    chain.push_back(proc(140, 1, "App", "/Applications/Deep.app/Contents/MacOS/App"));
    const auto keys = Grouping::keys(snapshotOf(chain), {});
    EXPECT_EQ(keys.at(100), "proc:p100");
    for (std::int32_t pid = 101; pid <= 140; ++pid) EXPECT_EQ(keys.at(pid), "/Applications/Deep.app") << pid;
}

// Two snapshots `elapsed` seconds apart holding one process of pid 7.
struct CoresCase {
    // `start` and `cpuNanos` describe the process in the later snapshot, `before` its record in
    // the earlier one. `cores` is the expected result, where 1 means one core busy for the whole
    // interval.
    const char* what;
    std::optional<ProcRecord> before;  // none: the process is not in the previous snapshot
    Date start;
    std::uint64_t cpuNanos;
    double elapsed;
    double cores;
};

TEST(GroupingUsage, CoresBetweenTwoSnapshots) {
    auto at = [](Date start, std::uint64_t cpu) {
        ProcRecord p = proc(7, 1, "node", "/opt/homebrew/bin/node");
        p.start = start;
        p.cpuNanos = cpu;
        return p;
    };
    // The first row is (2.5e9 - 1e9) ns over 3 s, which is 0.5 cores. A process missing from the
    // earlier snapshot is measured over its own age instead: 0.5e9 ns in 1 s is 0.5. That holds
    // only while its age is below the interval, so a start of 4997, exactly 3 s ago, gives 0. A
    // different start under the same pid means another process, and a counter that fell would wrap
    // if subtracted unsigned; both give 0.
    const CoresCase cases[] = {
        {"1.5e9 ns over 3 s", at(1000, 1'000'000'000), 1000, 2'500'000'000, 3, 0.5},
        {"a newborn 1 s old", std::nullopt, 4999, 500'000'000, 3, 0.5},
        {"a newborn older than the interval", std::nullopt, 4997, 500'000'000, 3, 0},
        {"a newborn with no age", std::nullopt, 5000, 500'000'000, 3, 0},
        {"a reused pid", at(900, 1'000'000'000), 1000, 2'500'000'000, 3, 0},
        {"a counter that went back", at(1000, 3'000'000'000), 1000, 2'500'000'000, 3, 0},
        {"a gap of 0.2 s", at(1000, 1'000'000'000), 1000, 2'500'000'000, 0.2, 0},
        {"a gap just above 0.2 s", at(1000, 1'000'000'000), 1000, 1'250'000'000, 0.25, 1},
    };
    for (const auto& c : cases) {
        // The later snapshot is fixed at 5000, so the interval is set by moving the earlier one
        // back.
        Snapshot previous = snapshotOf({}, 5000 - c.elapsed);
        if (c.before) previous.procs[7] = *c.before;
        const Snapshot now = snapshotOf({at(c.start, c.cpuNanos)}, 5000);
        const auto keys = Grouping::keys(now, {});
        const auto groups = Grouping::usage(now, &previous, {}, keys);
        ASSERT_EQ(groups.size(), 1u) << c.what;
        EXPECT_NEAR(groups[0].cores, c.cores, 1e-9) << c.what;
    }
    // The key map is empty here, and the process still forms a group under its name, so there is
    // an element 0 to read.
    const Snapshot now = snapshotOf({at(1000, 2'500'000'000)});
    EXPECT_EQ(Grouping::usage(now, nullptr, {}, {})[0].cores, 0) << "no previous snapshot";
}

TEST(GroupingUsage, GroupsSumTheirProcessesAndSkipLeftovers) {
    const std::string editor = "/Applications/Editor.app";
    auto with = [](ProcRecord p, Date start, std::int64_t footprint, std::uint64_t cpu) {
        p.start = start;
        p.footprint = footprint;
        p.cpuNanos = cpu;
        return p;
    };
    // Pid 8 runs node but joins the editor through its parent, pid 5. Pids 9 and 11 share the key
    // "proc:node", and 12 is alone under its own.
    const Snapshot now = snapshotOf({
        with(proc(3, 1, "Editor Helper", editorHelper), 900, 100, 10),
        with(proc(5, 1, "Editor", editor + "/Contents/MacOS/Editor"), 950, 1000, 20),
        with(proc(8, 5, "node", "/usr/bin/node"), 990, 7, 1),
        with(proc(9, 1, "node", "/usr/bin/node"), 800, 5, 2),
        with(proc(11, 1, "node", "/usr/bin/node"), 700, 1, 1),
        with(proc(12, 1, "vite", "/usr/bin/vite"), 700, 1, 1),
        with(proc(13, 1, "nokey", "/usr/bin/nokey"), 700, 1, 1),
    });
    RunningApp running = app(5, editor, "com.microsoft.VSCode", "Code");
    running.isAccessory = true;
    running.isActive = true;
    const std::map<std::int32_t, RunningApp> apps{{5, running}};
    auto keys = Grouping::keys(now, apps);
    // Removed after the keys were computed, to stand for a process that usage sees without a key.
    keys.erase(13);
    // The last argument names the processes to skip. Without 11 the node group keeps pid 9 alone,
    // and without 12 the vite group has no members left.
    const auto groups = Grouping::usage(now, nullptr, apps, keys, {11, 12});

    // Looking groups up by id keeps the checks independent of the order usage returns them in.
    std::map<std::string, AppUsage> byId;
    for (const auto& g : groups) byId[g.id] = g;
    ASSERT_EQ(byId.size(), 3u) << "a group of only skipped processes does not exist";

    // The sums cover pids 3, 5 and 8: memory 100 + 1000 + 7 = 1107, CPU time 10 + 20 + 1 = 31. The
    // name follows from the identifier, and the two flags at the end come from the running
    // application.
    AppUsage expected{editor, "VS Code", editor, "com.microsoft.VSCode", 5, {3, 5, 8}, 0, 1107, 31,
                      950.0,  true,      true};
    EXPECT_EQ(byId[editor], expected) << "started is the main process's, not the earliest";
    // Started is 800, from pid 9. Skipped pid 11 started at 700, so counting it would show here as
    // well as in the sums.
    const AppUsage node{"proc:node", "node", std::nullopt, std::nullopt, std::nullopt, {9}, 0,
                        5,           2,      800.0,        false,        false};
    EXPECT_EQ(byId["proc:node"], node);
    EXPECT_EQ(byId["proc:nokey"].pids, std::vector<std::int32_t>{13})
        << "a process without a key groups by name";
}

TEST(GroupingUsage, StartedIsTheEarliestWithoutAMainProcess) {
    auto at = [](std::int32_t pid, Date start) {
        ProcRecord p = proc(pid, 1, "python3", "/usr/bin/python3");
        p.start = start;
        return p;
    };
    // The earliest start belongs to the middle pid, so taking the first or the last process would
    // fail.
    const Snapshot now = snapshotOf({at(2, 300), at(4, 100), at(6, 200)});
    const auto groups = Grouping::usage(now, nullptr, {}, Grouping::keys(now, {}));
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].started, 100.0);
}

struct BusyCase {
    const char* what;
    std::uint64_t busyBefore, totalBefore, busyNow, totalNow;
    std::optional<double> percent;
};

TEST(GroupingMachineBusy, ShareOfTicksBetweenReadings) {
    constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
    // The first row is (300 - 100) / (1800 - 1000) = 25 %. Across a wrap, unsigned subtraction
    // still gives the true distance: 100 - (top - 99) is 200 and 400 - (top - 399) is 800, again
    // 25 %. A busy counter that went back becomes a huge difference the same way and ends at the
    // 100 % limit. Equal totals leave nothing to divide by, so there is no value.
    const BusyCase cases[] = {
        {"a quarter", 100, 1000, 300, 1800, 25.0},
        {"equal totals", 100, 1000, 300, 1000, std::nullopt},
        {"wrapped counters", top - 99, top - 399, 100, 400, 25.0},
        {"busy beyond total is clamped", 0, 0, 500, 100, 100.0},
        {"busy that went back is clamped", 500, 0, 100, 100, 100.0},
        {"no busy ticks", 100, 1000, 100, 2000, 0.0},
    };
    for (const auto& c : cases) {
        Snapshot before, now;
        before.system.cpuBusy = c.busyBefore;
        before.system.cpuTotal = c.totalBefore;
        now.system.cpuBusy = c.busyNow;
        now.system.cpuTotal = c.totalNow;
        EXPECT_EQ(Grouping::machineBusy(now, &before), c.percent) << c.what;
    }
    EXPECT_EQ(Grouping::machineBusy(Snapshot{}, nullptr), std::nullopt) << "no previous snapshot";
}

}  // namespace
}  // namespace kestrova
