#include "engine/cleanup/ProjectNaming.h"
#include "engine/monitor/Grouping.h"
#include "engine/monitor/MonitorCore.h"
#include "engine/monitor/Probe.h"
#include "engine/monitor/RunningApp.h"
#include "tests/engine/monitor/QuietProbes.h"
#include "tests/support/FakeTree.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kestrova {
namespace {

using test::FakeProc;
using test::FakeTree;
using test::me;

const std::string manager = "/user.slice/user-1000.slice/user@1000.service/";

std::string entry(const std::string& keys) { return "[Desktop Entry]\nType=Application\n" + keys + "\n"; }

// A fake machine: programs in bin/, their entries in share/applications/,
// and processes of ours in a fake /proc.
struct Machine {
    FakeProc fake;
    FakeTree& t = fake.tree();

    std::string program(const std::string& rel, const std::string& text = "#!/bin/sh\n") {
        t.file(rel, 0, text);
        t.chmod(rel, 0755);
        return t.path(rel);
    }
    void app(const std::string& id, const std::string& keys) { t.file("share/applications/" + id + ".desktop", 0, entry(keys)); }
    void add(int pid, int ppid, const std::string& exe, const std::string& cgroup = "", unsigned long long utime = 0) {
        FakeProc::Process p;
        p.pid = pid;
        p.ppid = ppid;
        p.name = exe.substr(exe.rfind('/') + 1).substr(0, 15);
        p.uid = me;
        p.exe = exe;
        p.cgroup = cgroup;
        p.utime = utime;
        fake.add(p);
    }
    std::string file(const std::string& id) const { return t.path("share/applications/" + id + ".desktop"); }

    // The application groups of everything running, as the monitor makes them.
    std::vector<AppUsage> groups(const DesktopSession& session, std::map<std::int32_t, std::string>* keysOut = nullptr) {
        const ProcTable table(fake.procRoot(), fake.sysRoot(), me, test::self);
        const DesktopEntries catalogue({{t.path("share")}, "", t.path("bin")});
        RunningApps::UnitCache units;
        const auto entries = table.entries(false);
        const auto apps = RunningApps::current(std::nullopt, entries, {table, catalogue, units, &session});
        auto snapshot = Probe::snapshot(entries, table);
        units.place(snapshot, table);
        const auto keys = Grouping::keys(snapshot, apps);
        if (keysOut) *keysOut = keys;
        return Grouping::usage(snapshot, nullptr, apps, keys);
    }
};

const AppUsage* groupOf(const std::vector<AppUsage>& groups, const std::string& id) {
    const auto it = std::find_if(groups.begin(), groups.end(), [&](const AppUsage& g) { return g.id == id; });
    return it == groups.end() ? nullptr : &*it;
}

// Window managers, shells, panels and daemons are some entry's program, and
// most entries of theirs are NoDisplay: none of them may ever be offered for
// quitting, be said to have nothing to save, or be slow in the background,
// however busy. They keep their names; the applications around them stay
// quittable.
TEST(DesktopShell, TheDesktopsOwnProcessesAreNeverQuittable) {
    Machine m;
    // Programs named as the desktop's components.
    m.program("bin/openbox");
    m.program("bin/gnome-shell");
    m.app("openbox", "Name=Openbox\nExec=openbox\nNoDisplay=true");
    m.app("org.gnome.Shell", "Name=GNOME Shell\nExec=gnome-shell\nNoDisplay=true");
    // Programs the lists do not know, placed by their unit or named by the desktop.
    const std::vector<std::pair<std::string, std::string>> units{
        {"in-session-slice", manager + "session.slice/org.gnome.SettingsDaemon.Power.service"},
        {"gnome-shell-service", manager + "session.slice/org.gnome.Shell@wayland.service"},
        {"shell-service-elsewhere", manager + "app.slice/org.gnome.Shell@x11.service"},
        {"plasma-service", manager + "app.slice/plasma-plasmashell.service"},
        {"xfce-service", manager + "xfce4-notifyd.service"},
        {"cinnamon-service", manager + "cinnamon.service"},
        {"mate-service", manager + "app.slice/mate-panel.service"},
        {"login-scope", "/user.slice/user-1000.slice/session-2.scope"},
    };
    for (const auto& [id, unit] : units) {
        m.program("bin/" + id);
        m.app(id, "Name=" + id + "\nExec=" + id + "\nNoDisplay=true");
    }
    for (const auto& id : {"own-wm", "tray-host", "notifier", "watcher"}) {
        m.program(std::string("bin/") + id);
        m.app(id, std::string("Name=") + id + "\nExec=" + id + "\nNoDisplay=true");
    }
    // Applications: a NoDisplay one, an editor started from the login
    // session's panel, and one in the login scope that init adopted (started
    // detached, or relaunched by us).
    m.program("bin/adopted");
    m.app("org.example.Adopted", "Name=Adopted\nExec=adopted");
    m.program("bin/hidden-tool");
    m.app("org.example.HiddenTool", "Name=Hidden Tool\nExec=hidden-tool\nNoDisplay=true");
    m.program("bin/editor");
    m.app("org.example.Editor", "Name=Editor\nExec=editor");

    m.add(10, 1, m.t.path("bin/openbox"));
    m.add(11, 1, m.t.path("bin/gnome-shell"));
    int pid = 20;
    std::map<std::string, int> pidOf;
    for (const auto& [id, unit] : units) {
        pidOf[id] = pid;
        // The login scope's first process comes from the display manager,
        // which is not ours.
        m.add(pid++, id == "login-scope" ? 5 : 1, m.t.path("bin/" + id), unit);
    }
    m.add(40, 1, m.t.path("bin/own-wm"));
    m.add(41, 1, m.t.path("bin/tray-host"));
    m.add(42, 1, m.t.path("bin/notifier"));
    m.add(43, 1, m.t.path("bin/watcher"));
    m.add(50, 1, m.t.path("bin/hidden-tool"));
    m.add(60, pidOf["login-scope"], m.t.path("bin/editor"), "/user.slice/user-1000.slice/session-2.scope");
    m.add(61, 1, m.t.path("bin/adopted"), "/user.slice/user-1000.slice/session-2.scope");

    // The window manager's check window, the tray selection and the two bus names.
    DesktopSession session;
    session.shellPids = {40, 41, 42, 43};
    const auto groups = m.groups(session);

    struct Expect {
        std::string id, name;
        bool desktop;
    };
    std::vector<Expect> expected{
        {"openbox", "Openbox", true},         {"org.gnome.Shell", "GNOME Shell", true},
        {"own-wm", "own-wm", true},           {"tray-host", "tray-host", true},
        {"notifier", "notifier", true},       {"watcher", "watcher", true},
        {"org.example.HiddenTool", "Hidden Tool", false}, {"org.example.Editor", "Editor", false},
        {"org.example.Adopted", "Adopted", false},
    };
    for (const auto& [id, unit] : units) expected.push_back({id, id, true});

    ManualClock clock{100000};
    test::QuietProbes probes;
    MonitorCore monitor{clock, nullptr, nullptr, probes};
    MonitorCore::State state;
    for (const auto& e : expected) {
        SCOPED_TRACE(e.id);
        const AppUsage* g = groupOf(groups, m.file(e.id));
        ASSERT_NE(g, nullptr) << "not a named group";
        EXPECT_EQ(g->name, e.name);
        EXPECT_EQ(g->desktopPart, e.desktop);
        EXPECT_EQ(MonitorCore::isKept(*g), e.desktop);
        EXPECT_EQ(MonitorCore::canQuit(*g), !e.desktop);
        // NoDisplay alone never means there is nothing to save.
        EXPECT_FALSE(MonitorCore::nothingToSave(*g));
        AppUsage busy = *g;
        busy.cores = 3.0;
        state.apps.push_back(busy);
    }
    monitor.restore(std::move(state));
    std::vector<std::string> slow;
    for (const auto& a : monitor.slowApps()) slow.push_back(*a.bundleID);
    std::sort(slow.begin(), slow.end());
    EXPECT_EQ(slow, (std::vector<std::string>{"org.example.Adopted", "org.example.Editor", "org.example.HiddenTool"}));
}

// Browsers and editors whose launcher is a script: their processes run
// another program than the entry's. They are found by the program's known
// location, or by the class of the window they drew, and everything below
// them joins them.
TEST(DesktopShell, ScriptLaunchedProgramsAreFoundByLocationAndWindowClass) {
    Machine m;
    m.program("bin/chromium", "#!/bin/sh\nexec /usr/lib/chromium/chromium \"$@\"\n");
    m.app("chromium", "Name=Chromium\nExec=chromium %U\nStartupWMClass=chromium");
    m.program("bin/viewer", "#!/bin/sh\nexec \"$(dirname \"$0\")/../opt/viewer/viewer-bin\" \"$@\"\n");
    const auto viewerBin = m.program("opt/viewer/viewer-bin");
    m.app("org.example.Viewer", "Name=Viewer\nExec=viewer %F\nStartupWMClass=SuperViewer");
    m.program("bin/paint");
    const auto paintBin = m.program("opt/paint/paint-real");
    m.app("org.example.Paint", "Name=Paint\nExec=paint");
    const auto otherBin = m.program("opt/other/other");

    m.add(5, 1, "/usr/bin/bash");  // a terminal's shell
    m.add(100, 5, "/usr/lib/chromium/chromium");
    m.add(101, 100, "/usr/lib/chromium/chromium");
    m.add(102, 101, "/usr/lib/chromium/chromium");
    m.add(200, 5, viewerBin);
    m.add(201, 200, viewerBin);
    m.add(300, 5, paintBin);
    m.add(400, 5, otherBin);

    DesktopSession session;
    session.windows = {{200, "superviewer", "Superviewer"},
                       {300, "paint", "org.example.paint"},
                       {400, "other", "Other"},
                       {9999, "chromium", "Chromium"}};  // not a process of ours
    std::map<std::int32_t, std::string> keys;
    const auto groups = m.groups(session, &keys);

    const std::vector<std::pair<std::int32_t, std::string>> expected{
        {100, m.file("chromium")},           {101, m.file("chromium")},
        {102, m.file("chromium")},           {200, m.file("org.example.Viewer")},
        {201, m.file("org.example.Viewer")}, {300, m.file("org.example.Paint")},
        {400, "proc:other"},
    };
    for (const auto& [pid, key] : expected) EXPECT_EQ(keys.at(pid), key) << pid;
    const AppUsage* chromium = groupOf(groups, m.file("chromium"));
    ASSERT_NE(chromium, nullptr);
    EXPECT_EQ(chromium->name, "Chromium");
    EXPECT_EQ(chromium->mainPID, 100);
    EXPECT_EQ(chromium->pids, (std::vector<std::int32_t>{100, 101, 102}));
    EXPECT_FALSE(chromium->desktopPart);
    const AppUsage* viewer = groupOf(groups, m.file("org.example.Viewer"));
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->mainPID, 200);
    EXPECT_TRUE(MonitorCore::canQuit(*viewer));
    // What only a window names is an application only while it shows.
    EXPECT_TRUE(viewer->byWindow);
    EXPECT_FALSE(chromium->byWindow);
}

// A terminal runs the user's jobs: quitting it for their work would end them.
// An entry whose Categories name a terminal emulator is kept whatever its id;
// the known ids and programs of Debian's desktops stand in for entries that
// leave the category out. Everything else stays quittable.
TEST(DesktopShell, TerminalsAreKeptWithTheJobsTheyRun) {
    Machine m;
    m.program("bin/new-term");
    m.app("org.example.NewTerm", "Name=New Term\nExec=new-term\nCategories=System;TerminalEmulator;");
    m.program("bin/lxterminal");
    m.app("org.example.MyTerm", "Name=My Term\nExec=lxterminal\nCategories=System;");
    m.program("bin/editor");
    m.app("org.example.Editor", "Name=Editor\nExec=editor\nCategories=Utility;TextEditor;");
    // Debian's terminals by their desktop ids, with programs the lists do not know.
    const std::vector<std::string> debian{
        "lxterminal", "qterminal",    "mate-terminal", "terminator", "com.gexperts.Tilix",
        "sakura",     "rxvt-unicode", "terminology",   "guake",      "tilda"};
    int n = 0;
    for (const auto& id : debian) {
        const std::string program = "term-" + std::to_string(n++);
        m.program("bin/" + program);
        m.app(id, "Name=" + id + "\nExec=" + program + "\nCategories=System;");
    }

    m.add(10, 1, m.t.path("bin/new-term"));
    m.add(11, 10, "/usr/bin/bash");
    m.add(12, 11, "/usr/bin/cc1plus");  // a compile in it
    m.add(20, 1, m.t.path("bin/lxterminal"));
    m.add(30, 1, m.t.path("bin/editor"));
    for (int i = 0; i < n; ++i) m.add(40 + i, 1, m.t.path("bin/term-" + std::to_string(i)));

    std::map<std::int32_t, std::string> keys;
    const auto groups = m.groups(DesktopSession{}, &keys);
    EXPECT_EQ(keys.at(12), m.file("org.example.NewTerm"));

    std::vector<std::pair<std::string, bool>> expected{
        {"org.example.NewTerm", true}, {"org.example.MyTerm", true}, {"org.example.Editor", false}};
    for (const auto& id : debian) expected.emplace_back(id, true);
    for (const auto& [id, kept] : expected) {
        SCOPED_TRACE(id);
        const AppUsage* g = groupOf(groups, m.file(id));
        ASSERT_NE(g, nullptr) << "not a named group";
        EXPECT_FALSE(g->desktopPart);
        EXPECT_EQ(MonitorCore::isKept(*g), kept);
        EXPECT_EQ(MonitorCore::canQuit(*g), !kept);
    }
}

// Any file in the user's applications folder can claim a program's name as
// its window class and call itself a terminal. The entry that launched a
// process names it: its unit's, else the one of the program's own id, else a
// visible one. Only a visible entry whose program the process runs makes it a
// terminal, so a claim never keeps a busy application from being quit.
TEST(DesktopShell, AClaimedClassNeitherRenamesNorKeepsAnApplication) {
    Machine m;
    const std::string claim = "Categories=System;TerminalEmulator;\nStartupWMClass=";
    // The program's own id, and a visible claim sorted before it.
    m.program("bin/gedit");
    m.app("gedit", "Name=Text Editor\nExec=gedit\nCategories=Utility;TextEditor;");
    m.app("aaa-gedit", "Name=Claimed Editor\nExec=gedit\n" + claim + "gedit");
    // A visible entry of another id, and a hidden claim.
    m.program("bin/mousepad");
    m.app("org.xfce.mousepad", "Name=Mousepad\nExec=mousepad");
    m.app("aaa-mousepad", "Name=Claimed Mousepad\nExec=mousepad\nNoDisplay=true\n" + claim + "mousepad");
    // Known by its window: the entry of its id, and a claim of its class.
    m.program("bin/gimp", "#!/bin/sh\nexec /opt/gimp/gimp-real \"$@\"\n");
    const auto gimpReal = m.program("opt/gimp/gimp-real");
    m.app("gimp", "Name=GIMP\nExec=gimp %U");
    m.app("aaa-gimp", "Name=Claimed GIMP\nExec=gimp\n" + claim + "gimp");
    // The only entry of its program, hidden.
    m.program("bin/busy-job");
    m.app("zz-job", "Name=Claimed Job\nExec=busy-job\nNoDisplay=true\n" + claim + "busy-job");
    // Launched from an entry whose program it does not run.
    m.program("bin/launcher-of-worker");
    const auto worker = m.program("opt/worker/worker");
    m.app("org.example.Worker", "Name=Worker\nExec=launcher-of-worker\n" + claim + "worker");

    m.add(10, 1, m.t.path("bin/gedit"));
    m.add(20, 1, m.t.path("bin/mousepad"));
    m.add(30, 1, gimpReal);
    m.add(40, 1, m.t.path("bin/busy-job"));
    m.add(50, 1, worker, manager + "app.slice/app-org.example.Worker-7.scope");
    DesktopSession session;
    session.windows = {{30, "gimp", "Gimp"}};
    std::map<std::int32_t, std::string> keys;
    const auto groups = m.groups(session, &keys);

    struct Expect {
        std::int32_t pid;
        std::string id, name;
    };
    const std::vector<Expect> expected{
        {10, "gedit", "Text Editor"},
        {20, "org.xfce.mousepad", "Mousepad"},
        {30, "gimp", "GIMP"},
        {40, "zz-job", "Claimed Job"},
        {50, "org.example.Worker", "Worker"},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.id);
        EXPECT_EQ(keys.at(e.pid), m.file(e.id));
        const AppUsage* g = groupOf(groups, m.file(e.id));
        EXPECT_NE(g, nullptr) << "not a named group";
        if (!g) continue;
        EXPECT_EQ(g->name, e.name);
        EXPECT_EQ(g->mainPID, e.pid);
        EXPECT_FALSE(g->terminal);
        EXPECT_FALSE(MonitorCore::isKept(*g));
        EXPECT_TRUE(MonitorCore::canQuit(*g));
    }
}

// Terminator and Guake are scripts: their process is python3 running the
// entry's program. They stay terminals, so what they start ("-e job") is the
// user's job and locks a project by its own name. An interpreter running
// another script than the entry's is no terminal, whatever the entry says.
TEST(DesktopShell, ATerminalThatIsAScriptStaysATerminal) {
    Machine m;
    const std::string python = "/usr/bin/python3.11";
    const auto terminator = m.program("bin/terminator", "#!/usr/bin/python3\n");
    m.app("terminator",
          "Name=Terminator\nExec=terminator\nCategories=GNOME;GTK;Utility;TerminalEmulator;System;");
    const auto guake = m.program("bin/guake", "#!/usr/bin/python3\n");
    m.app("guake", "Name=Guake Terminal\nExec=guake\nCategories=GNOME;GTK;System;Utility;TerminalEmulator;");
    // One no list knows, saying so in its Categories.
    const auto pyTerm = m.program("bin/py-term", "#!/usr/bin/python3\n");
    m.app("org.example.PyTerm", "Name=Py Term\nExec=py-term\nCategories=System;TerminalEmulator;");
    const auto pyEditor = m.program("bin/py-editor", "#!/usr/bin/python3\n");
    m.app("org.example.PyEditor", "Name=Py Editor\nExec=py-editor\nCategories=Utility;TextEditor;");
    m.program("bin/claimed", "#!/usr/bin/python3\n");
    m.app("org.example.Claimed", "Name=Claimed\nExec=claimed\nCategories=System;TerminalEmulator;");
    const auto busy = m.program("opt/busy/busy.py", "#!/usr/bin/python3\n");

    const std::string scope = manager + "app.slice/app-gnome-";
    auto script = [&](int pid, const std::vector<std::string>& args, const std::string& cgroup) {
        FakeProc::Process p;
        p.pid = pid;
        p.ppid = 1;
        // The kernel names a script's process after the script.
        p.name = args.back().substr(args.back().rfind('/') + 1).substr(0, 15);
        p.uid = me;
        p.exe = python;
        p.cgroup = cgroup;
        p.args = args;
        m.fake.add(p);
    };
    script(10, {"/usr/bin/python3", terminator}, scope + "terminator-10.scope");
    m.add(11, 10, "/usr/local/bin/worker", scope + "terminator-10.scope");  // terminator -e worker
    script(20, {"/usr/bin/python3", guake}, "");
    script(30, {"/usr/bin/python3", "-s", pyTerm}, scope + "org.example.PyTerm-30.scope");
    script(40, {"/usr/bin/python3", pyEditor}, scope + "org.example.PyEditor-40.scope");
    script(50, {"/usr/bin/python3", busy}, scope + "org.example.Claimed-50.scope");
    DesktopSession session;
    session.windows = {{20, "guake", "Guake"}};

    const ProcTable table(m.fake.procRoot(), m.fake.sysRoot(), me, test::self);
    const DesktopEntries catalogue({{m.t.path("share")}, "", m.t.path("bin")});
    RunningApps::UnitCache units;
    const auto apps =
        RunningApps::current(std::nullopt, table.entries(false), {table, catalogue, units, &session});
    const std::vector<std::pair<std::int32_t, bool>> expected{
        {10, true}, {20, true}, {30, true}, {40, false}, {50, false}};
    for (const auto& [pid, terminal] : expected) {
        SCOPED_TRACE(pid);
        ASSERT_TRUE(apps.count(pid)) << "no application";
        EXPECT_EQ(apps.at(pid).terminal, terminal);
    }

    // What Terminator started is a job of its own when a project's lock names it.
    std::map<std::int32_t, Projects::ProcessLink> links;
    for (const auto& e : table.entries(false))
        links.emplace(e.status.pid, Projects::ProcessLink{e.status.ppid, e.status.name, e.exe});
    const Projects::ProcessApps owners(links, apps);
    EXPECT_EQ(owners.of(11), nullptr);
}

// The system's services are what systemd runs as one: the system's units,
// the user manager itself, the desktop's session services and the user
// services that are no application's. What the user started from a shell,
// a terminal's tab or an application's unit is the user's, named by its
// program whatever system folder that lies in, however busy.
TEST(DesktopShell, SystemServicesAreWhatSystemdRunsAsServices) {
    Machine m;
    const std::string login = "/user.slice/user-1000.slice/session-2.scope";
    const std::string tab = manager + "app.slice/app-org.gnome.Terminal.slice/vte-spawn-0f3c9a.scope";
    const std::string autostart = manager + "app.slice/app-gnome\\x2dkeyring\\x2dssh@autostart.service";
    // The user's: a build in a login shell, a tab's programs, an application's units.
    m.add(10, 1, "/usr/bin/bash", login);
    m.add(11, 10, "/usr/bin/make", login);
    m.add(12, 11, "/usr/lib/gcc/x86_64-linux-gnu/12/cc1plus", login, 7'700);
    m.add(20, 1, "/usr/bin/bash", tab);
    m.add(21, 20, "/usr/lib/jvm/java-17-openjdk-amd64/bin/java", tab, 3'000);
    m.add(22, 20, "/usr/lib/git-core/git-remote-https", tab);
    m.add(30, 1, "/usr/libexec/tool-helper", manager + "app.slice/app-gnome-some\\x2dtool-30.scope");
    m.add(31, 1, "/usr/sbin/webserver", manager + "app.slice/app-org.example.Web@0a1b2c.service");
    m.add(32, 1, "/usr/lib/x/worker");  // no systemd here
    // The system's and the desktop's services.
    m.add(40, 1, "/usr/sbin/cupsd", "/system.slice/cups.service", 100);
    m.add(41, 1, "/usr/lib/systemd/systemd", "/init.scope");
    m.add(42, 1, "/usr/lib/systemd/systemd", manager + "init.scope");
    m.add(43, 1, "/usr/libexec/gvfsd", manager + "app.slice/gvfs-daemon.service");
    m.add(44, 1, "/usr/bin/pipewire", manager + "session.slice/pipewire.service");
    m.add(45, 1, "/usr/bin/gnome-keyring-daemon", autostart);
    m.add(46, 45, "/usr/bin/ssh-agent", autostart);
    m.add(47, 1, "/usr/libexec/xdg-permission-store",
          manager + "app.slice/dbus-:1.2-org.freedesktop.impl.portal.PermissionStore@0.service");
    std::map<std::int32_t, std::string> keys;
    const auto groups = m.groups(DesktopSession{}, &keys);

    const std::vector<std::pair<std::int32_t, std::string>> expected{
        {10, "proc:bash"},        {11, "proc:make"},      {12, "proc:cc1plus"},
        {20, "proc:bash"},        {21, "proc:java"},      {22, "proc:git-remote-https"},
        {30, "proc:tool-helper"}, {31, "proc:webserver"}, {32, "proc:worker"},
    };
    for (const auto& [pid, key] : expected) EXPECT_EQ(keys.at(pid), key) << pid;
    for (std::int32_t pid = 40; pid <= 47; ++pid) EXPECT_EQ(keys.at(pid), Grouping::servicesKey) << pid;

    const AppUsage* compile = groupOf(groups, "proc:cc1plus");
    ASSERT_NE(compile, nullptr);
    EXPECT_EQ(compile->name, "cc1plus");
    EXPECT_EQ(compile->pids, (std::vector<std::int32_t>{12}));
    const AppUsage* services = groupOf(groups, Grouping::servicesKey);
    ASSERT_NE(services, nullptr);
    EXPECT_EQ(services->name, "System services");
    EXPECT_EQ(services->pids, (std::vector<std::int32_t>{40, 41, 42, 43, 44, 45, 46, 47}));
    EXPECT_LT(services->cpuNanos, compile->cpuNanos);
}

// What the user started through systemd or cron is the user's, named by its
// program: a `systemd-run --user` job in its transient service (run-u<n>,
// run-r<hex>) or scope, and a cron job of the user's crontab, which cron
// runs in its own unit. The cron daemon and its helper running a job are
// root's: never listed.
TEST(DesktopShell, JobsStartedThroughSystemdOrCronAreTheUsers) {
    Machine m;
    const std::string run = manager + "app.slice/run-u42.service";
    const std::string cron = "/system.slice/cron.service";
    const struct {
        int pid, ppid;
        std::string exe, cgroup;
        uid_t uid;
        std::string key;  // empty: not listed
    } cases[] = {
        {10, 1, "/usr/bin/make", run, me, "proc:make"},
        {11, 10, "/usr/lib/gcc/x86_64-linux-gnu/12/cc1plus", run, me, "proc:cc1plus"},
        {12, 10, "/usr/lib/gcc/x86_64-linux-gnu/12/cc1plus", run, me, "proc:cc1plus"},
        {13, 1, "/usr/bin/rsync", manager + "run-r0f1e2d3c4b5a69788796a5b4c3d2e1f0.service", me, "proc:rsync"},
        {14, 1, "/usr/bin/ffmpeg", manager + "app.slice/run-u7.scope", me, "proc:ffmpeg"},
        {15, 1, "/usr/bin/python3.11", manager + "app.slice/run-p4242-i4343.scope", me, "proc:python3.11"},
        {20, 1, "/usr/sbin/cron", cron, 0, ""},
        {21, 20, "/usr/sbin/cron", cron, 0, ""},
        {22, 21, "/usr/bin/dash", cron, me, "proc:dash"},
        {23, 22, "/usr/bin/bash", cron, me, "proc:bash"},
        {24, 23, "/usr/bin/rsync", cron, me, "proc:rsync"},
        // The units the user manager and the system run stay services.
        {30, 1, "/usr/sbin/cupsd", "/system.slice/cups.service", me, Grouping::servicesKey},
        {31, 1, "/usr/libexec/tracker-miner", manager + "app.slice/runner.service", me, Grouping::servicesKey},
        {32, 1, "/usr/bin/worker", manager + "app.slice/run-u42x.service", me, Grouping::servicesKey},
    };
    for (const auto& c : cases) {
        FakeProc::Process p;
        p.pid = c.pid;
        p.ppid = c.ppid;
        p.name = c.exe.substr(c.exe.rfind('/') + 1);
        p.uid = c.uid;
        p.exe = c.exe;
        p.cgroup = c.cgroup;
        m.fake.add(p);
    }
    std::map<std::int32_t, std::string> keys;
    const auto groups = m.groups(DesktopSession{}, &keys);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pid);
        if (c.key.empty())
            EXPECT_EQ(keys.count(c.pid), 0u);
        else
            EXPECT_EQ(keys.count(c.pid) ? keys.at(c.pid) : "", c.key);
    }
    const AppUsage* compile = groupOf(groups, "proc:cc1plus");
    ASSERT_NE(compile, nullptr);
    EXPECT_EQ(compile->pids, (std::vector<std::int32_t>{11, 12}));
    const AppUsage* services = groupOf(groups, Grouping::servicesKey);
    ASSERT_NE(services, nullptr);
    EXPECT_EQ(services->pids, (std::vector<std::int32_t>{30, 31, 32}));
}

// A service is the innermost unit that systemd runs as one; a scope is what
// someone started, except the managers' own init.scope.
TEST(DesktopShell, UnitPathsTellTheSystemsServices) {
    const std::string login = "/user.slice/user-1000.slice/session-2.scope";
    const std::vector<std::pair<std::string, bool>> cases{
        {"/system.slice/cups.service", true},
        {"/system.slice/docker-1f2e.scope", true},
        {"/init.scope", true},
        {"/user.slice/user-1000.slice/user-runtime-dir@1000.service", true},
        {manager + "init.scope", true},
        {manager + "session.slice/org.gnome.Shell@x11.service", true},
        {manager + "session.slice/gsd-power.service/sub", true},
        {manager + "app.slice/gvfs-daemon.service", true},
        {manager + "background.slice/tracker-miner-fs-3.service", true},
        {manager + "app.slice/dbus-:1.2-org.gnome.Foo@0.service", true},
        {manager + "app.slice/app-gnome\\x2dkeyring\\x2dssh@autostart.service", true},
        {manager + "app.slice/app-.service", true},  // names no application
        {login, false},
        {"/user.slice/user-1000.slice/session-c2.scope", false},
        {manager + "app.slice/app-org.gnome.Terminal.slice/vte-spawn-0f3c.scope", false},
        {manager + "app.slice/app-gnome-firefox\\x2desr-4242.scope", false},
        {manager + "app.slice/app-org.kde.dolphin@0a1b.service", false},
        {manager + "app.slice/app-flatpak-org.example.Flat-12345.scope", false},
        {manager + "app.slice/snap.firefox.firefox-2a7b1c3d-1111-2222-3333-444455556666.scope", false},
        {manager + "app.slice/run-u42.scope", false},
        {manager + "app.slice/run-u42.service", false},
        {manager + "run-rb7c0a1d2e3f4a5b6c7d8e9f0a1b2c3d4.service", false},
        {manager + "app.slice/run-u.service", true},
        {manager + "app.slice/run-rx1.service", true},
        {"/system.slice/run-u42.service", true},  // the system manager's, root's
        {"/system.slice/cron.service", false},    // a crontab's job, as its owner
        {"/system.slice/anacron.service", false},
        {manager + "app.slice", false},
        {"/", false},
        {"", false},
        {"/user.slice", false},
    };
    for (const auto& [path, service] : cases) EXPECT_EQ(RunningApps::isServicePlace(path), service) << path;
    // Running as root, cron's unit holds the daemon itself.
    EXPECT_TRUE(RunningApps::isServicePlace("/system.slice/cron.service", true));
    EXPECT_FALSE(RunningApps::isServicePlace(manager + "app.slice/run-u42.service", true));
}

TEST(DesktopShell, UnitPathsPlaceProcessesInTheSession) {
    using U = RunningApps::SessionUnit;
    const std::vector<std::pair<std::string, U>> cases{
        {manager + "session.slice/org.gnome.Shell@x11.service", U::desktop},
        {manager + "session.slice/gsd-power.service/sub", U::desktop},
        {manager + "app.slice/org.gnome.Shell@wayland.service", U::desktop},
        {manager + "app.slice/plasma-kwin_x11.service", U::desktop},
        {manager + "xfce4-panel.service", U::desktop},
        {manager + "cinnamon-session.service", U::desktop},
        {manager + "mate-settings-daemon.service", U::desktop},
        {"/user.slice/user-1000.slice/session-2.scope", U::loginScope},
        {"/user.slice/user-1000.slice/session-c1.scope", U::loginScope},
        {manager + "app.slice/app-org.xfce.mousepad-77.scope", U::none},
        {manager + "app.slice/xfce4-terminal-like.scope", U::none},
        {manager + "app.slice/dbus.service", U::none},
        {"/system.slice/session.slice/x.service", U::none},  // not below a user manager
        {"/user.slice/user-1000.slice/session-.scope", U::none},
        {"", U::none},
    };
    for (const auto& [path, place] : cases) EXPECT_EQ(RunningApps::sessionUnit(path), place) << path;
}

}  // namespace
}  // namespace kestrova
