/*
 * Checks how running processes are matched to desktop entries on Linux, and how their remaining
 * processes are grouped with them. The Desktop fixture writes a fake process table with cgroups
 * and a catalogue of .desktop files, which ProcTable and DesktopEntries read. RunningApps::current
 * picks one main process per running application, by its systemd unit or its program;
 * Grouping::keys then gives the processes of a snapshot their application, their command name or
 * the services key. One test starts a real child and reads the real /proc instead.
 */
#include "engine/monitor/Grouping.h"
#include "engine/monitor/Probe.h"
#include "engine/monitor/RunningApp.h"
#include "tests/support/ChildRun.h"
#include "tests/support/FakeTree.h"
#include "tests/support/Slurp.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <csignal>

namespace kestrova {
namespace {

using test::FakeProc;
using test::FakeTree;

// The owner given to the fake processes and to ProcTable; it matches the 1000 in the slice path
// below.
constexpr uid_t me = 1000;
// The pid ProcTable is told is Kestrova's own. Only the test about Kestrova's processes puts a
// process there.
constexpr pid_t self = 77;
const std::string appSlice = "/user.slice/user-1000.slice/user@1000.service/app.slice/";

std::string entry(const std::string& keys) { return "[Desktop Entry]\nType=Application\n" + keys + "\n"; }

TEST(DesktopApps, UnitNamesGiveTheirApplicationIds) {
    using Ids = std::vector<std::string>;
    // Candidates come in the order they are to be tried: first without the launcher's name, then
    // with it. The trailing pid or the part after "@" is dropped, and systemd's "\x2d" is a hyphen
    // inside a name, so "app-gnome-firefox\x2desr-4242.scope" splits into gnome and firefox\x2desr
    // and gives "firefox-esr", then "gnome-firefox-esr". A snap's package and application are
    // joined by an underscore.
    const std::vector<std::pair<std::string, Ids>> cases{
        {"app-gnome-firefox\\x2desr-4242.scope", Ids{"firefox-esr", "gnome-firefox-esr"}},
        {"app-org.xfce.mousepad-77.scope", Ids{"org.xfce.mousepad"}},
        {"app-kde-org.kde.dolphin@a1b2.service", Ids{"org.kde.dolphin", "kde-org.kde.dolphin"}},
        {"app-org.gnome.Calculator@autostart.service", Ids{"org.gnome.Calculator"}},
        {"app-gnome-org.gnome.Terminal.service", Ids{"org.gnome.Terminal", "gnome-org.gnome.Terminal"}},
        {"app-flatpak-org.mozilla.firefox-12345.scope",
         Ids{"org.mozilla.firefox", "flatpak-org.mozilla.firefox"}},
        {"snap.firefox.firefox-2a7b1c3d-1111-2222-3333-444455556666.scope", Ids{"firefox_firefox"}},
        {"snap.code.code.2a7b1c3d-1111-2222-3333-444455556666.scope", Ids{"code_code"}},
        {"app-.scope", Ids{}},
        {"session-2.scope", Ids{}},
        {"dbus.service", Ids{}},
    };
    for (const auto& [unit, ids] : cases) EXPECT_EQ(RunningApps::unitApplicationIds(unit), ids) << unit;

    // The unit is also found when the process sits in a group below it. Another unit in the same
    // slice, such as dbus.service, gives an empty string.
    const std::vector<std::pair<std::string, std::string>> paths{
        {"/user.slice/user-1000.slice/user@1000.service/app.slice/app-gnome-xterm-9.scope",
         "app-gnome-xterm-9.scope"},
        {"/user.slice/user-1000.slice/user@1000.service/app.slice/app-gnome-xterm-9.scope/sub",
         "app-gnome-xterm-9.scope"},
        {"/user.slice/user-1000.slice/user@1000.service/app.slice/dbus.service", ""},
        {"/user.slice/user-1000.slice/session-2.scope", ""},
        {"/system.slice/app-fake-9.scope", ""},  // not below a user manager
    };
    for (const auto& [path, unit] : paths) EXPECT_EQ(RunningApps::applicationUnit(path), unit) << path;
}

// A fake desktop: a catalogue in the tree, programs in its bin folder, and
// processes started by a launcher, by a unit, and by a terminal's shell.
struct Desktop {
    FakeProc fake;
    // Refers into `fake`, so it must stay declared after it.
    FakeTree& t = fake.tree();
    std::string apps = "share/applications/";

    void add(int pid, int ppid, const std::string& name, const std::string& exe, const std::string& cgroup,
             std::vector<std::string> args) {
        FakeProc::Process p;
        p.pid = pid;
        p.ppid = ppid;
        p.name = name;
        p.uid = me;
        p.exe = exe;
        p.cgroup = cgroup;
        p.args = std::move(args);
        fake.add(p);
    }

    // Writes a small script and makes it executable, as a program found through PATH must be, and
    // returns its absolute path.
    std::string program(const std::string& rel) {
        t.file(rel, 0, "#!/bin/sh\n");
        t.chmod(rel, 0755);
        return t.path(rel);
    }

    Desktop() {
        const auto firefox = program("lib/firefox-esr/firefox-esr");
        t.folder("bin");
        // The entry's Exec finds this link in bin while process 200 runs the file it points to, so
        // the two paths agree only once the link is followed.
        t.symlink("../lib/firefox-esr/firefox-esr", "bin/firefox-esr");
        program("bin/mousepad");
        program("bin/xterm");
        program("bin/viewer");
        program("bin/calc");
        program("bin/shared");
        program("bin/dash");
        t.file(apps + "firefox-esr.desktop", 0,
               entry("Name=Firefox ESR\nExec=firefox-esr %u\nIcon=firefox-esr"));
        t.file(apps + "org.xfce.mousepad.desktop", 0, entry("Name=Mousepad\nExec=mousepad %F"));
        t.file(apps + "debian-xterm.desktop", 0, entry("Name=XTerm\nExec=xterm"));
        // Two entries for one program: "a-viewer" sorts first, but "viewer" is named like the
        // executable and is expected to win.
        t.file(apps + "a-viewer.desktop", 0, entry("Name=A Viewer\nExec=viewer"));
        t.file(apps + "viewer.desktop", 0, entry("Name=Viewer\nExec=viewer"));
        // Neither id is "calc", so the StartupWMClass of the second entry settles it against the
        // order of ids.
        t.file(apps + "c-one.desktop", 0, entry("Name=One\nExec=calc"));
        t.file(apps + "d-two.desktop", 0, entry("Name=Two\nExec=calc\nStartupWMClass=calc"));
        // Nothing sets these two apart by name or window class, which leaves the order of ids.
        t.file(apps + "e-first.desktop", 0, entry("Name=First\nExec=shared"));
        t.file(apps + "f-second.desktop", 0, entry("Name=Second\nExec=shared"));
        // Process 804 runs dash too, but it must not be taken for this application: it counts to
        // the terminal that started it.
        t.file(apps + "script.desktop", 0, entry("Name=Script\nExec=dash -c run"));
        t.file(apps + "top.desktop", 0, entry("Name=Top\nExec=shared\nTerminal=true"));
        // No gnome-calculator is put in bin, so process 700 can be tied to this entry only through
        // its unit.
        t.file(apps + "org.gnome.Calculator.desktop", 0, entry("Name=Calculator\nExec=gnome-calculator"));
        // Exec names flatpak rather than the application's program, so the unit has to lead here.
        // The only entry with NoDisplay, and the only application expected to be an accessory.
        t.file(
            apps + "org.example.Flat.desktop", 0,
            entry(
                "Name=Flat\nExec=flatpak run org.example.Flat\nX-Flatpak=org.example.Flat\nNoDisplay=true"));
        t.file(apps + "firefox_firefox.desktop", 0, entry("Name=Firefox (snap)\nExec=/snap/bin/firefox"));

        const std::string ffUnit = appSlice + "app-gnome-firefox\\x2desr-4242.scope";
        const std::string flatUnit = appSlice + "app-flatpak-org.example.Flat-12345.scope";
        add(100, 1, "gnome-shell", "/usr/bin/gnome-shell", "", {});
        // 200 to 203 share one unit, and only the first is to be the main process, though 201 runs
        // the very same program.
        add(200, 100, "firefox-esr", firefox, ffUnit, {});
        add(201, 200, "Isolated Web Co", firefox, ffUnit, {});
        // Runs from a memory file, so the executable's path names no program; the first argument
        // does.
        add(202, 201, "memfd:sealed-91", "/memfd:sealed-91173221a7ea (deleted)", ffUnit,
            {"/usr/lib/firefox-esr/firefox-esr", "-contentproc"});
        add(203, 200, "glxtest", "/usr/lib/firefox-esr/glxtest", ffUnit, {});
        // Also a memory file, but with no unit and no application above it, so it ends up under
        // its command name, runc.
        add(204, 1, "memfd:x", "/memfd:x", "", {"/usr/sbin/runc", "init"});
        add(300, 100, "mousepad", t.path("bin/mousepad"), "", {});
        // A child running its parent's program is part of that application, not a second one.
        add(301, 300, "mousepad", t.path("bin/mousepad"), "", {});
        add(400, 100, "viewer", t.path("bin/viewer"), "", {});
        add(401, 100, "calc", t.path("bin/calc"), "", {});
        add(402, 100, "shared", t.path("bin/shared"), "", {});
        // The sandbox helper comes first in the unit and becomes the main process; the program
        // itself, 501, joins its group.
        add(500, 100, "bwrap", "/usr/bin/bwrap", flatUnit, {});
        add(501, 500, "flat", "/app/bin/flat", flatUnit, {});
        add(600, 100, "firefox", "/snap/firefox/1/usr/lib/firefox/firefox",
            appSlice + "snap.firefox.firefox-2a7b1c3d-1111-2222-3333-444455556666.scope", {});
        // The kernel keeps only 15 characters of a process name, hence the missing "r".
        add(700, 100, "gnome-calculato", "/usr/bin/gnome-calculator",
            appSlice + "app-org.gnome.Calculator@autostart.service", {});
        // A terminal with a shell below it. Mousepad started from the shell is an application of
        // its own, while the nested xterm and dash stay with the terminal.
        add(800, 100, "xterm", t.path("bin/xterm"), "", {});
        add(801, 800, "bash", "/usr/bin/bash", "", {});
        add(802, 801, "mousepad", t.path("bin/mousepad"), "", {});
        add(803, 801, "xterm", t.path("bin/xterm"), "", {});
        add(804, 801, "dash", t.path("bin/dash"), "", {});
        add(900, 1, "pipewire", "/usr/bin/pipewire", "", {});
        // Lies in the application slice, but its unit is not an application's, so it belongs to
        // the services.
        add(901, 1, "dbus-daemon", "/usr/lib/dbus/dbus-daemon", appSlice + "dbus.service", {});
    }
};

TEST(DesktopApps, MainProcessesByUnitAndProgram) {
    Desktop d;
    const ProcTable table(d.fake.procRoot(), d.fake.sysRoot(), me, self);
    // Takes the data folders, the locale and the PATH in which Exec names are looked up; an empty
    // locale leaves the plain names.
    const DesktopEntries catalogue({{d.t.path("share")}, "", d.t.path("bin")});
    RunningApps::UnitCache units;
    // 700 is handed in as the active process, so it is the one application whose isActive may be
    // true.
    const auto apps = RunningApps::current(700, table.entries(false), {table, catalogue, units});

    struct Expect {
        std::int32_t pid;
        std::string id, name, unit;
        bool accessory = false;
    };
    const std::string ffUnit = "app-gnome-firefox\\x2desr-4242.scope";
    const std::vector<Expect> expected{
        {200, "firefox-esr", "Firefox ESR", ffUnit},
        {300, "org.xfce.mousepad", "Mousepad", ""},
        {400, "viewer", "Viewer", ""},  // named like the executable
        {401, "d-two", "Two", ""},      // its StartupWMClass is the executable's name
        {402, "e-first", "First", ""},  // neither: the first by id
        {500, "org.example.Flat", "Flat", "app-flatpak-org.example.Flat-12345.scope", true},
        {600, "firefox_firefox", "Firefox (snap)",
         "snap.firefox.firefox-2a7b1c3d-1111-2222-3333-444455556666.scope"},
        {700, "org.gnome.Calculator", "Calculator", "app-org.gnome.Calculator@autostart.service"},
        {800, "debian-xterm", "XTerm", ""},
        {802, "org.xfce.mousepad", "Mousepad", ""},  // started from the terminal's shell
    };
    std::vector<std::int32_t> pids;
    for (const auto& [pid, app] : apps) pids.push_back(pid);
    std::vector<std::int32_t> wanted;
    for (const auto& e : expected) wanted.push_back(e.pid);
    // Compares the whole list, so a main process too many fails as well: 201, 301, 501, 803, 804,
    // 900 and 901 must all be absent.
    EXPECT_EQ(pids, wanted);
    for (const auto& e : expected) {
        SCOPED_TRACE(e.pid);
        // A missing pid has already failed the comparison above; at() would throw and hide the
        // results for the others.
        if (!apps.count(e.pid)) continue;
        const auto& app = apps.at(e.pid);
        EXPECT_EQ(app.bundleIdentifier, e.id);
        EXPECT_EQ(app.name, e.name);
        EXPECT_EQ(app.bundlePath, d.t.path("share/applications/" + e.id + ".desktop"));
        EXPECT_EQ(app.unit, e.unit);
        EXPECT_EQ(app.isAccessory, e.accessory);
        EXPECT_EQ(app.isActive, e.pid == 700);
        EXPECT_TRUE(app.isDesktopEntry());
    }
    // The class its windows carry, as its entry states it.
    ASSERT_TRUE(apps.count(400) && apps.count(401));
    EXPECT_EQ(apps.at(401).windowClass, "calc");
    EXPECT_EQ(apps.at(400).windowClass, "");
}

// What a fix reads again before it signals: each main process's own unit
// or program names its application as the sample found it; another entry,
// a program of no entry or a process gone is named by nothing.
TEST(DesktopApps, AProcesssOwnProgramNamesItsApplicationAgain) {
    Desktop d;
    const ProcTable table(d.fake.procRoot(), d.fake.sysRoot(), me, self);
    const DesktopEntries catalogue({{d.t.path("share")}, "", d.t.path("bin")});
    RunningApps::UnitCache units;
    const auto apps = RunningApps::current(std::nullopt, table.entries(false), {table, catalogue, units});
    // With no applications the loop below would check nothing and still pass.
    ASSERT_FALSE(apps.empty());
    for (const auto& [pid, app] : apps)
        EXPECT_TRUE(RunningApps::programNames(pid, app.bundlePath, table, catalogue)) << pid;
    const auto file = [&d](const std::string& id) { return d.t.path(d.apps + id + ".desktop"); };
    // 300 runs mousepad, so the Firefox entry does not name it; below, 900 has a program without
    // an entry, and 999 does not exist.
    EXPECT_FALSE(RunningApps::programNames(300, file("firefox-esr"), table, catalogue));
    EXPECT_FALSE(RunningApps::programNames(700, file("org.xfce.mousepad"), table, catalogue)) << "its unit decides";
    EXPECT_FALSE(RunningApps::programNames(900, file("org.xfce.mousepad"), table, catalogue));
    EXPECT_FALSE(RunningApps::programNames(999, file("org.xfce.mousepad"), table, catalogue));
}

TEST(DesktopApps, KestrovasOwnProcessesAreNoOtherEntrysApplication) {
    Desktop d;
    const auto own = d.program("opt/kestrova/bin/kestrova");
    // Another entry that runs Kestrova's program with an argument; by program alone it would claim
    // each of Kestrova's processes.
    d.t.file(d.apps + "tiny.desktop", 0, entry("Name=Tiny Tool\nExec=" + own + " --storage"));
    // Stands at the pid given to ProcTable as its own, so 950 and 951 run the same program as
    // Kestrova itself.
    d.add(self, 100, "kestrova", own, "", {});
    d.add(950, 1, "kestrova", own, "", {own, "--background"});               // the tray's copy
    d.add(951, 100, "kestrova", own, appSlice + "app-tiny-3.scope", {own});  // started through the entry
    // Started by Kestrova, yet running a program of its own, so it must still be found as an
    // application.
    d.add(952, 950, "mousepad", d.t.path("bin/mousepad"), "", {});
    const ProcTable table(d.fake.procRoot(), d.fake.sysRoot(), me, self);
    const DesktopEntries catalogue({{d.t.path("share")}, "", d.t.path("bin")});
    // Makes sure the catalogue does tie the program to the entry; otherwise the missing 950 and
    // 951 would prove nothing.
    ASSERT_EQ(catalogue.withProgram(own).size(), 1u);
    RunningApps::UnitCache units;
    const auto apps = RunningApps::current(std::nullopt, table.entries(false), {table, catalogue, units});
    EXPECT_FALSE(apps.count(950));
    EXPECT_FALSE(apps.count(951));
    ASSERT_TRUE(apps.count(952));
    EXPECT_EQ(apps.at(952).bundleIdentifier, "org.xfce.mousepad");

    // Kestrova's own entry still names it.
    d.t.file(d.apps + "app.kestrova.Kestrova.desktop", 0, entry("Name=Kestrova\nExec=" + own));
    // A new catalogue, built once the entry is written, with the same process table and unit
    // cache. Two entries now run this program, and Kestrova's own is the one expected.
    const DesktopEntries withOwn({{d.t.path("share")}, "", d.t.path("bin")});
    const auto again = RunningApps::current(std::nullopt, table.entries(false), {table, withOwn, units});
    ASSERT_TRUE(again.count(950));
    EXPECT_EQ(again.at(950).bundleIdentifier, "app.kestrova.Kestrova");
}

TEST(DesktopApps, EveryProcessOfAnApplicationJoinsItsGroup) {
    Desktop d;
    const ProcTable table(d.fake.procRoot(), d.fake.sysRoot(), me, self);
    const DesktopEntries catalogue({{d.t.path("share")}, "", d.t.path("bin")});
    RunningApps::UnitCache units;
    // Applications and snapshot are made from the same list, so the main pids found in one are
    // present in the other.
    const auto entries = table.entries(false);
    const auto apps = RunningApps::current(std::nullopt, entries, {table, catalogue, units});
    auto snapshot = Probe::snapshot(entries, table);
    // Has to run before the keys are worked out, since place() changes the snapshot that keys()
    // reads.
    units.place(snapshot, table);
    const auto keys = Grouping::keys(snapshot, apps);

    const auto file = [&](const std::string& id) {
        return d.t.path("share/applications/" + id + ".desktop");
    };
    // A process without an entry of its own goes with the nearest application above it: 804 is a
    // child of 801, which is a child of the terminal 800. With no application above, the command
    // name is used after "proc:".
    const std::vector<std::pair<std::int32_t, std::string>> expected{
        {100, "proc:gnome-shell"},
        {200, file("firefox-esr")},
        {201, file("firefox-esr")},
        {202, file("firefox-esr")},
        {203, file("firefox-esr")},  // under /usr/lib/, yet no service
        {204, "proc:runc"},          // a memory file is named by its command
        {301, file("org.xfce.mousepad")},
        {501, file("org.example.Flat")},
        {801, file("debian-xterm")},  // a terminal's shell
        {802, file("org.xfce.mousepad")},
        {803, file("debian-xterm")},
        {804, file("debian-xterm")},
        {901, Grouping::servicesKey},
    };
    for (const auto& [pid, key] : expected) EXPECT_EQ(keys.at(pid), key) << pid;
    // The snapshot already replaces the memory file's name by the last part of the first argument.
    EXPECT_EQ(snapshot.procs.at(202).name, "firefox-esr");

    const auto groups = Grouping::usage(snapshot, nullptr, apps, keys);
    const auto ff = std::find_if(groups.begin(), groups.end(),
                                 [&](const AppUsage& g) { return g.id == file("firefox-esr"); });
    // Stops the test here, because the end iterator must not be dereferenced below.
    ASSERT_NE(ff, groups.end());
    EXPECT_EQ(ff->name, "Firefox ESR");
    EXPECT_EQ(ff->bundleID, "firefox-esr");
    EXPECT_EQ(ff->mainPID, 200);
    // The group holds its main process together with the helpers; 204, the other memory file,
    // stays out.
    EXPECT_EQ(ff->pids, (std::vector<std::int32_t>{200, 201, 202, 203}));
}

TEST(DesktopApps, ARealProcessStartedFromItsEntry) {
    FakeTree t{"desktop-live"};
    // Copies a built test program into the tree under a new name, so the running child's
    // executable path leads to the file the entry names.
    t.file("bin/probe-editor", 0, test::slurp(std::string(KESTROVA_TEST_PROGRAMS "/proc_probe_child")));
    t.chmod("bin/probe-editor", 0755);
    t.file(
        "share/applications/org.example.ProbeEditor.desktop", 0,
        entry(
            "Name=Probe Editor\nName[de]=Sondeneditor\nExec=probe-editor %F\nIcon=accessories-text-editor"));
    // The German locale selects Name[de], which is why "Sondeneditor" is expected further down.
    const DesktopEntries catalogue({{t.path("share")}, "de_DE.UTF-8", t.path("bin")});
    const auto* e = catalogue.find("org.example.ProbeEditor");
    ASSERT_NE(e, nullptr);
    const auto held = t.file("held.txt", 0, "x");
    // Started as a launcher would: the entry's Exec, found through PATH.
    const auto child =
        test::startUntilFirstLine(DesktopEntries::findInPath(e->exec.at(0), t.path("bin")), held);
    // The first line shows that the child's program is running, so its executable can be read from
    // /proc in the next step.
    ASSERT_FALSE(child.firstLine.empty()) << "child did not start";

    const ProcTable table("/proc", "/sys");
    RunningApps::UnitCache units;
    // Read while the child is alive: once it is killed and reaped its /proc folder is gone.
    const auto apps = RunningApps::current(std::nullopt, table.entries(false), {table, catalogue, units});
    ::kill(child.pid, SIGKILL);
    ::waitpid(child.pid, nullptr, 0);
    // The checks wait until the child is reaped, so a failing ASSERT cannot leave it running.
    ASSERT_TRUE(apps.count(child.pid));
    EXPECT_EQ(apps.at(child.pid).bundleIdentifier, "org.example.ProbeEditor");
    EXPECT_EQ(apps.at(child.pid).name, "Sondeneditor");
    EXPECT_EQ(apps.at(child.pid).bundlePath, e->file);
    // The test program has no entry in this catalogue, so its own process must not appear.
    EXPECT_FALSE(apps.count(::getpid()));
}

TEST(DesktopApps, MemoryFileProcessesTakeTheirCommandName) {
    struct Case {
        std::string comm, exe;
        std::vector<std::string> args;
        std::string name;
    };
    // For a memory file the last part of the first argument is the name: "/usr/bin/runc" gives
    // runc. Without arguments "memfd:sealed-91" is cut at the colon to memfd. An ordinary
    // executable keeps its process name, and the argument "x" is ignored.
    const std::vector<Case> cases{
        {"memfd:sealed-91", "/memfd:sealed-91173221a7ea", {"/usr/bin/runc", "init"}, "runc"},
        {"memfd:sealed-91", "/memfd:sealed-91173221a7ea", {}, "memfd"},
        {"crun", "/memfd:crun", {"memfd:crun"}, "crun"},
        {"node", "/usr/bin/node", {"x"}, "node"},
    };
    for (const auto& c : cases) EXPECT_EQ(Probe::commandName(c.comm, c.exe, c.args), c.name) << c.exe;
}

}  // namespace
}  // namespace kestrova
