/*
 * Checks the search for development processes left running after whatever started them has gone.
 * Machine holds a snapshot and answers the search's further questions from maps, so a test
 * describes a situation, calls find or ids, and compares the trees that come back. One test asks
 * the same questions of a fake /proc through ProcTable, to cover the reading of sockets and
 * working folders. The rules for what counts as a runtime and how a command line becomes a label
 * are tested on their own in tables.
 */
#include "engine/monitor/Leftovers.h"

#include "platform/ProcTable.h"
#include "platform/SystemPaths.h"
#include "tests/support/FakeTree.h"

#include <gtest/gtest.h>

#include <functional>

namespace kestrova {
namespace {

const std::string home = "/home/ada";
constexpr Date now = 1'800'000'000;
// The pid of the user's service manager. A process whose parent is this pid counts as orphaned,
// just like one whose parent is 1.
constexpr std::int32_t manager = 900;

// The defaults describe a process old enough to be reported: 7200 s against a limit of 3600 s. An
// empty `exe` turns into /usr/bin/ and the name, so a process with an unreadable executable cannot
// be made with this helper.
ProcRecord process(std::int32_t pid, std::int32_t ppid, const std::string& name, const std::string& exe = "",
                Date age = 7200, std::int64_t footprint = 0) {
    ProcRecord p;
    p.pid = pid;
    p.ppid = ppid;
    p.name = name;
    p.exe = exe.empty() ? "/usr/bin/" + name : exe;
    p.start = now - age;
    p.footprint = footprint;
    p.responsible = pid;
    return p;
}

// A machine described by maps: what the search may ask beyond the snapshot.
struct Machine {
    Snapshot snapshot;
    std::map<std::int32_t, RunningApp> apps;
    // Pids of services the user installed; a root found here is not reported.
    std::set<std::int32_t> launchd;
    std::map<std::int32_t, std::string> cwds;
    std::map<std::int32_t, std::vector<int>> ports;
    std::map<std::int32_t, std::vector<std::string>> args;
    std::map<std::int32_t, std::uint64_t> ticks;
    // Records the pid of each question about a working folder, in order, so a test can check which
    // processes were asked about and how often.
    std::vector<std::int32_t> cwdAsked;

    Machine() { snapshot.date = now; }

    // Without `cwd` the folder stays unknown and the search gets no answer for it. That is enough
    // for members of a tree, as only the root has to have one.
    void add(const ProcRecord& p, const std::string& cwd = "") {
        snapshot.procs[p.pid] = p;
        if (!cwd.empty()) cwds[p.pid] = cwd;
    }

    // The facts hold lambdas that refer to this Machine, and they are used up within the call.
    // Changes to the maps made before a call are therefore seen by it.
    std::vector<Leftover> find(double minAge = Leftovers::defaultMinAge) {
        Leftovers::Facts facts;
        facts.cwd = [this](std::int32_t pid) -> std::optional<std::string> {
            cwdAsked.push_back(pid);
            auto it = cwds.find(pid);
            if (it == cwds.end()) return std::nullopt;
            return it->second;
        };
        facts.listeningPorts = [this](std::int32_t pid) {
            return ports.count(pid) ? ports[pid] : std::vector<int>{};
        };
        facts.arguments = [this](std::int32_t pid) {
            return args.count(pid) ? args[pid] : std::vector<std::string>{};
        };
        facts.startTicks = [this](std::int32_t pid) -> std::optional<std::uint64_t> {
            auto it = ticks.find(pid);
            if (it == ticks.end()) return std::nullopt;
            return it->second;
        };
        facts.manager = manager;
        facts.home = home;
        // Puts the path into the answer, so a test can tell which folder the search asked about.
        facts.projectName = [](const std::string& path) { return "project of " + path; };
        return Leftovers::find(snapshot, apps, launchd, facts, minAge);
    }

    std::vector<std::int32_t> ids() {
        std::vector<std::int32_t> out;
        for (const auto& l : find()) out.push_back(l.id);
        return out;
    }
};

TEST(Leftovers, ATreeLeftBehindIsFoundWithEveryFact) {
    Machine m;
    // Only the root gets a working folder, arguments and the age that is reported; the children
    // add their pids, starts and memory.
    m.add(process(100, 1, "node", "/usr/bin/node", 7200, 300), home + "/work/site");
    m.add(process(101, 100, "esbuild", "", 7100, 20));
    m.add(process(102, 101, "sh", "/bin/sh", 7000, 5));
    m.args[100] = {"node", home + "/work/site/node_modules/.bin/vite", "dev"};
    m.ticks = {{100, 5000}, {101, 5100}};  // 102 ended before its start could be read

    const auto found = m.find();
    ASSERT_EQ(found.size(), 1u);
    const Leftover& l = found[0];
    EXPECT_EQ(l.id, 100);
    EXPECT_EQ(l.pids, (std::vector<std::int32_t>{100, 101, 102}));
    // The starts stand in the same order as the pids, and a start that could not be read is kept
    // as 0, so the two lists stay aligned.
    EXPECT_EQ(l.starts, (std::vector<std::uint64_t>{5000, 5100, 0}));
    EXPECT_EQ(l.label, "vite dev");
    EXPECT_EQ(l.cwd, home + "/work/site");
    EXPECT_EQ(l.project, "project of " + home + "/work/site");
    EXPECT_EQ(l.started, now - 7200);
    // The memory of the whole tree: 300 + 20 + 5.
    EXPECT_EQ(l.memory, 325);
}

TEST(Leftovers, MemberStartsComeFromTheSnapshotThatFoundThem) {
    // A pid reused after the snapshot must not lend the tree its new start.
    Machine m;
    m.add(process(100, 1, "node", "/usr/bin/node", 7200, 300), home + "/work/site");
    m.add(process(101, 100, "esbuild", "", 7100, 20));
    // A start already in the snapshot wins over the one read later, so 9999 must not appear. Pid
    // 101 has none in the snapshot, and the search asks for it.
    m.snapshot.procs[100].startTicks = 4000;
    m.ticks = {{100, 9999}, {101, 5100}};  // 100 reused since; 101's start the snapshot lacks

    const auto found = m.find();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].starts, (std::vector<std::uint64_t>{4000, 5100}));
}

TEST(Leftovers, EachTestOfTheRootPassesOverIt) {
    struct Case {
        const char* what;
        std::function<void(Machine&)> change;
        bool found;
    };
    // Each row changes one thing in a candidate that would be found, so the row's result rests on
    // that change. Parent 901 is not in the snapshot at all, and that alone does not make the
    // process an orphan. The "-old" row begins with the same text as the home folder, so a plain
    // prefix comparison would wrongly accept it; the home folder itself is refused as well.
    const Case cases[] = {
        {"a plain candidate", [](Machine&) {}, true},
        {"its parent is the shell that started it",
         [](Machine& m) {
             m.add(process(50, 1, "zsh", "/usr/bin/zsh"), home);
             m.snapshot.procs[100].ppid = 50;
         },
         false},
        {"adopted by the user's service manager", [](Machine& m) { m.snapshot.procs[100].ppid = manager; },
         true},
        {"a parent that is no reaper", [](Machine& m) { m.snapshot.procs[100].ppid = 901; }, false},
        {"a service the user installed", [](Machine& m) { m.launchd.insert(100); }, false},
        {"a running application",
         [](Machine& m) {
             m.apps[100] = RunningApp{100, "/x/Ed.app", "", "Ed"};
         },
         false},
        {"inside an editor's bundle",
         [](Machine& m) { m.snapshot.procs[100].exe = "/opt/Code.app/Contents/Frameworks/node"; }, false},
        {"no runtime", [](Machine& m) { m.snapshot.procs[100].name = "vim"; }, false},
        {"3,599 s old", [](Machine& m) { m.snapshot.procs[100].start = now - 3599; }, false},
        {"3,600 s old", [](Machine& m) { m.snapshot.procs[100].start = now - 3600; }, true},
        {"working in the home folder itself", [](Machine& m) { m.cwds[100] = home; }, false},
        {"working in /tmp", [](Machine& m) { m.cwds[100] = "/tmp/site"; }, false},
        {"working in a sibling of home", [](Machine& m) { m.cwds[100] = home + "-old/site"; }, false},
        {"working folder unreadable", [](Machine& m) { m.cwds.erase(100); }, false},
        {"the system's own node binary", [](Machine& m) { m.snapshot.procs[100].exe = "/usr/bin/node"; },
         true},
    };
    for (const auto& c : cases) {
        Machine m;
        m.add(process(100, 1, "node", "/usr/bin/node"), home + "/work/site");
        // Runs after the candidate is in place, as most changes edit its record or its folder.
        c.change(m);
        EXPECT_EQ(m.ids(), c.found ? std::vector<std::int32_t>{100} : std::vector<std::int32_t>{}) << c.what;
    }
}

TEST(Leftovers, TheWorkingFolderIsReadOnlyForCandidatesThatPassedTheCheapTests) {
    Machine m;
    // All four have a folder under home, so that would not rule them out. Pid 101 is no runtime,
    // 102 is 60 s old and 103 has a living parent; 100 alone is left to ask about, and it must be
    // asked just once.
    m.add(process(100, 1, "node"), home + "/a");
    m.add(process(101, 1, "zsh"), home + "/a");
    m.add(process(102, 1, "node", "", 60), home + "/a");
    m.add(process(103, 100, "node"), home + "/a");
    m.find();
    EXPECT_EQ(m.cwdAsked, std::vector<std::int32_t>{100});
}

TEST(Leftovers, AListeningProcessAnywhereInTheTreeSparesTheTree) {
    Machine m;
    m.add(process(100, 1, "node"), home + "/a");
    m.add(process(101, 100, "node"));
    m.add(process(102, 101, "node"));
    m.add(process(200, 1, "python3"), home + "/b");
    // The port belongs to the grandchild, so the search has to look past the root's own children.
    // The second tree shows that only the tree with the listener is spared.
    m.ports[102] = {5173};
    EXPECT_EQ(m.ids(), std::vector<std::int32_t>{200});
}

TEST(Leftovers, ATreeStopsAtTwoHundredDescendantsInStackOrder) {
    Machine m;
    m.add(process(1000, 1, "node"), home + "/a");
    // Five children of the root, each with 49 children: 250 descendants.
    std::int32_t next = 1001;
    std::vector<std::int32_t> children;
    for (int i = 0; i < 5; ++i) {
        const std::int32_t child = next++;
        children.push_back(child);
        m.add(process(child, 1000, "node"));
        // A child's own children take the pids right after it, so child + 1 is its first and child
        // + 49 its last. The children of the root are 1001, 1051, 1101, 1151 and 1201.
        for (int j = 0; j < 49; ++j) m.add(process(next++, child, "node"));
    }
    m.ports[children[0] + 49] = {3000};  // never met, so never asked
    const auto found = m.find();
    ASSERT_EQ(found.size(), 1u);
    const auto& pids = found[0].pids;
    // The root and 200 descendants. Four children with their 49 each make exactly 200, so the
    // first child and everything below it is left out.
    ASSERT_EQ(pids.size(), 201u);
    // The last child is met first, then its own children, last first.
    EXPECT_EQ(pids[1], children[4]);
    EXPECT_EQ(pids[2], children[4] + 49);
    EXPECT_EQ(pids[51], children[3]);
    EXPECT_EQ(pids[50], children[4] + 1);
    EXPECT_EQ(pids[200], children[1] + 1);
    EXPECT_EQ(found[0].starts.size(), 201u);
}

TEST(Leftovers, ATreeNeverTakesInAnApplication) {
    Machine m;
    m.add(process(100, 1, "node", "", 7200, 10), home + "/a");
    m.add(process(101, 100, "chrome", "/opt/Chrome.app/Contents/MacOS/Chrome", 7000, 1000));
    // Its own path names no application, so it is left out only because the walk does not go below
    // the browser.
    m.add(process(102, 101, "chrome", "/usr/lib/chrome-helper", 7000, 1000));  // under the browser
    m.add(process(103, 100, "editor", "/usr/bin/editor", 7000, 1000));
    // The path of this process gives nothing away either; it counts as an application because its
    // pid is among the running ones.
    m.apps[103] = RunningApp{103, "/x/Editor.app", "", "Editor"};
    m.add(process(104, 100, "tsx", "", 7000, 5));
    m.ports[101] = {9222};  // the browser's port does not spare the dev server either
    const auto found = m.find();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].pids, (std::vector<std::int32_t>{100, 104}));
    // Root and tsx, 10 + 5. One of the applications would add 1000.
    EXPECT_EQ(found[0].memory, 15);
}

TEST(Leftovers, OldestFirstAndStableOnEqualStarts) {
    Machine m;
    m.add(process(300, 1, "node", "", 7200), home + "/c");
    m.add(process(100, 1, "node", "", 5000), home + "/a");
    m.add(process(200, 1, "node", "", 9000), home + "/b");
    m.add(process(400, 1, "node", "", 7200), home + "/d");
    // Pids 300 and 400 started at the same moment and keep their pid order. They sit between 200,
    // the oldest, and 100, the youngest.
    EXPECT_EQ(m.ids(), (std::vector<std::int32_t>{200, 300, 400, 100}));
}

// No arguments are known here, so there is no script or module to name the tree after.
TEST(Leftovers, ALabelFallsBackToTheProcessName) {
    Machine m;
    m.add(process(100, 1, "python3.12"), home + "/a");
    const auto found = m.find();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].label, "python3.12");
}

TEST(LeftoverRuntimes, ByNameOrByLocation) {
    // Sets both Cellar folders to fixed values, so the rows below do not depend on where the
    // defaults point.
    SystemPaths paths;
    paths.homebrewCellar = "/brew/Cellar";
    paths.localCellar = "/usr/local/Cellar";
    struct Case {
        const char* name;
        std::string exe;
        bool runtime;
    };
    // A name can be enough, even with no path: "python3" and "Python" pass, "python2" does not.
    // Any other name needs a place that marks it, such as .cargo below home or a node folder in a
    // Cellar, where node@20 counts and python does not. The place has to start at home itself, so
    // the path behind "/other" fails, and so does .cargo with nothing below it.
    const Case cases[] = {
        {"node", "/usr/bin/node", true},
        {"python3.12", "/usr/bin/python3.12", true},
        {"python3", "", true},
        {"Python", "", true},
        {"python2", "/usr/bin/python2", false},
        {"ruby-lsp", "/usr/bin/ruby-lsp", false},
        {"ruby-lsp", home + "/.local/bin/ruby-lsp", true},
        {"rust-analyzer", home + "/.cargo/bin/rust-analyzer", true},
        {"anything", home + "/.nvm/versions/node/v20/bin/anything", true},
        {"anything", home + "/.bun/bin/x", true},
        {"anything", home + "/.deno/bin/x", true},
        {"anything", home + "/.volta/bin/x", true},
        {"anything", home + "/Library/pnpm/x", true},
        {"anything", home + "/.cargo", false},
        {"anything", "/other" + home + "/.cargo/bin/x", false},
        {"anything", "/brew/Cellar/node/22.1/bin/x", true},
        {"anything", "/usr/local/Cellar/node@20/bin/x", true},
        {"anything", "/usr/local/Cellar/python/3.12/bin/x", false},
        {"anything", "", false},
    };
    for (const auto& c : cases) {
        // Built by hand, because the process helper would replace an empty path.
        ProcRecord p;
        p.name = c.name;
        p.exe = c.exe;
        EXPECT_EQ(Leftovers::isRuntime(p, home, paths), c.runtime) << c.name << " " << c.exe;
    }
    // Pins the size of the list, so adding or removing a runtime has to be done here as well.
    EXPECT_EQ(Leftovers::runtimes().size(), 25u);
}

// The same search on facts read from a fake /proc: sockets and working
// folders as the kernel shows them.
const std::string& tcpHeader = test::FakeProc::tcpHeader;
using test::FakeProc;
// A pointer to a static member function, so a row can be made without a FakeProc object.
const auto tcpRow = &test::FakeProc::tcpRow;

TEST(Leftovers, OnlyATcpListenerSparesATreeReadFromProc) {
    // Both rounds build the same tree and differ in one row of the TCP table, so that row alone
    // explains the different result.
    for (const bool listening : {false, true}) {
        test::FakeProc fake;
        Snapshot snapshot;
        snapshot.date = now;
        // The folder has to exist inside the fake tree and is passed on as home below, since a
        // root working outside home is passed over.
        const std::string fakeHome = fake.tree().folder("home");
        fake.tree().folder("home/work/api");
        // Describes each process twice, once as files in the fake /proc and once as a record in
        // the snapshot. The record carries no start ticks, so the starts checked at the end must
        // have been read from the files.
        auto add = [&](int pid, int ppid, const std::string& name, unsigned long long ticks,
                       std::vector<std::string> fds) {
            test::FakeProc::Process p;
            p.pid = pid;
            p.ppid = ppid;
            p.name = name;
            p.exe = "/usr/bin/" + name;
            p.cwd = fakeHome + "/work/api";
            p.startTicks = ticks;
            p.args = {name, "server.py", "8000"};
            p.fds = std::move(fds);
            fake.add(p);
            snapshot.procs[pid] = process(pid, ppid, name);
        };
        add(100, manager, "python3", 4100, {"/dev/null"});
        add(101, 100, "python3", 4200, {});
        add(102, 101, "python3", 4300, {"socket:[7001]", "socket:[7002]", "socket:[7003]"});
        // An outgoing connection in tcp and a bound socket in udp; only the
        // listening row makes the tree a server.
        std::string tcp = tcpHeader + tcpRow("0100007F:C350", "01", 7001);
        // State 0A is a listening socket, and 1F40 is port 8000 in hexadecimal. The inode 7003
        // ties the row to the descriptor that pid 102 holds in both rounds.
        if (listening) tcp += tcpRow("0100007F:1F40", "0A", 7003);
        // The tables are written for pid 102, the deepest process, so the listener is found only
        // if the whole tree is asked.
        fake.write("102/net/tcp", tcp);
        fake.write("102/net/udp", tcpHeader + tcpRow("00000000:1F40", "07", 7002));

        const ProcTable table(fake.procRoot(), fake.sysRoot(), 1000, 1);
        const auto found =
            Leftovers::find(snapshot, {}, {}, Leftovers::Facts::from(table, manager, fakeHome));
        if (listening) {
            EXPECT_TRUE(found.empty());
            continue;
        }
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].pids, (std::vector<std::int32_t>{100, 101, 102}));
        EXPECT_EQ(found[0].starts, (std::vector<std::uint64_t>{4100, 4200, 4300}));
        // The script's name without its extension, then the first plain argument after it.
        EXPECT_EQ(found[0].label, "server 8000");
        EXPECT_EQ(found[0].cwd, fakeHome + "/work/api");
        EXPECT_EQ(found[0].project, "api");
    }
}

struct LabelCase {
    std::vector<std::string> arguments;
    const char* fallback;
    const char* label;
};

TEST(LeftoverLabel, ReadsTheCommandLine) {
    // The first argument that is no option names the label: the package for a path in
    // node_modules, with its scope, otherwise the file name without its last extension. "-m" takes
    // the module name whole and adds nothing. One more word may follow, skipping options and
    // paths: 23 characters are kept, 30 are dropped. The value of an option is not recognised as
    // such, so "-r ts-node/register" gives "register" and "-X dev" gives "dev". With nothing
    // usable left, the fallback is returned.
    const LabelCase cases[] = {
        {{"python3", "-m", "http.server", "8000"}, "python3", "http.server"},
        {{"node", "node_modules/.bin/../wrangler/bin/wrangler.js", "tail", "--format", "json"},
         "node",
         "wrangler tail"},
        {{"node", "node_modules/.bin/../wrangler/bin/wrangler.js", "tail", "venhold", "--format", "json"},
         "node",
         "wrangler tail"},
        {{"node", "/work/site/node_modules/.bin/vite", "dev"}, "node", "vite dev"},
        {{"node", "/work/app/node_modules/@scope/cli/bin/run.js", "start"}, "node", "@scope/cli start"},
        {{"node", "/work/app/node_modules/@scope"}, "node", "@scope"},
        {{"node", "/work/app/server.js", "--port", "3000"}, "node", "server 3000"},
        {{"ruby", "app.rb", "abcdefghijklmnopqrstuvwxyz1234"}, "ruby", "app"},
        {{"ruby", "app.rb", "abcdefghijklmnopqrstuvw"},
         "ruby",
         "app abcdefghijklmnopqrstuvw"},  // 23 characters
        {{"ruby", "app.rb", "./data", "serve"}, "ruby", "app serve"},
        {{"node", "--inspect", "-r", "ts-node/register", "index.ts"}, "node", "register index.ts"},
        {{"node", "/srv/.hidden"}, "node", ".hidden"},
        {{"node", "/srv/tool.test.js"}, "node", "tool.test"},
        {{"node", "/work/node_modules/.bin/"}, "node", "node"},
        {{"python3"}, "python3", "python3"},
        {{}, "python3", "python3"},
        {{"python3", "-m"}, "python3", "python3"},
        {{"python3", "-u", "-X", "dev"}, "python3", "dev"},
        {{"node", "--watch", "--inspect"}, "node", "node"},
    };
    for (const auto& c : cases) EXPECT_EQ(Leftovers::label(c.arguments, c.fallback), c.label) << c.label;
}

}  // namespace
}  // namespace kestrova
