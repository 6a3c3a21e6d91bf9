/*
 * Checks which processes count as running apps and what is read about them. The first tests work
 * on a process table made by hand, where bundle shape, owner and front pid are free to vary, and
 * on the name trimming alone. The last one starts a real child inside a bundle and expects the
 * snapshot, the app list and the port lookup to agree on its pid. Both kinds of bundle get their
 * Info.plist from the same small helpers.
 */
#include "engine/monitor/Probe.h"
#include "engine/monitor/RunningApp.h"
#include "platform/ProcTable.h"
#include "tests/support/ChildRun.h"
#include "tests/support/FakeTree.h"
#include "tests/support/Slurp.h"
#include "tests/support/Plist.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

namespace kestrova {
namespace {

using test::FakeProc;
using test::FakeTree;
using test::me;
using test::plist;
using test::self;

// Both texts go into the XML as they are, so a name with & or < would give a broken plist.
std::string key(const std::string& k, const std::string& v) {
    return "  <key>" + k + "</key><string>" + v + "</string>\n";
}
std::string flag(const std::string& k) { return "  <key>" + k + "</key><true/>\n"; }

// Of nine processes four stay. Pid 11 is the named executable of its own bundle, but that bundle
// lies inside another app; 15 is in no bundle, 16 has no path and 17 belongs to another uid.
TEST(RunningAppCurrent, MainExecutablesOfBundlesByPid) {
    FakeProc fake;
    FakeTree& t = fake.tree();
    // The display name is wrapped in direction marks with spaces inside them, and must come out as
    // plain "Editor".
    t.file("A/Editor.app/Contents/Info.plist", 0,
           plist(key("CFBundleIdentifier", "com.example.Editor") + key("CFBundleExecutable", "Editor") +
                 key("CFBundleDisplayName", "\xE2\x80\x8F Editor \xE2\x80\x8E")));
    t.file("A/Editor.app/Contents/Frameworks/Editor Helper.app/Contents/Info.plist", 0,
           plist(key("CFBundleIdentifier", "com.example.Editor.helper") +
                 key("CFBundleExecutable", "Editor Helper")));
    // With no identifier in the plist the app is still listed, its identifier empty, and its name
    // comes from CFBundleName.
    t.file("A/Agent.app/Contents/Info.plist", 0,
           plist(key("CFBundleExecutable", "agent") + key("CFBundleName", "Agent") + flag("LSUIElement")));
    t.file("A/Daemon.app/Contents/Info.plist", 0,
           plist(key("CFBundleExecutable", "daemon") + key("CFBundleName", "Daemon") +
                 flag("LSBackgroundOnly")));
    // The plist is complete, so only the ending .appx can keep this one out.
    t.file("A/Notes.appx/Contents/Info.plist", 0, plist(key("CFBundleExecutable", "Notes")));
    const std::string a = t.path("A");
    struct P {
        int pid;
        std::string exe;
        uid_t uid = me;
    };
    const P procs[] = {
        {10, a + "/Editor.app/Contents/MacOS/Editor"},
        {11, a + "/Editor.app/Contents/Frameworks/Editor Helper.app/Contents/MacOS/Editor Helper"},
        {12, a + "/Agent.app/Contents/MacOS/agent"},
        {13, a + "/Daemon.app/Contents/MacOS/daemon"},
        {14, a + "/Notes.appx/Contents/MacOS/Notes"},
        {15, "/usr/bin/node"},
        {16, ""},
        {17, a + "/Editor.app/Contents/MacOS/Editor", 0},  // another user's copy
        {18, a + "/Editor.app/Contents/MacOS/Editor"},
    };
    for (const auto& p : procs) {
        FakeProc::Process fp;
        fp.pid = p.pid;
        fp.uid = p.uid;
        fp.exe = p.exe;
        fake.add(fp);
    }
    const ProcTable table(fake.procRoot(), fake.sysRoot(), me, self);

    // Pids 10 and 18 run the same bundle, so the active flag has to follow the pid given here and
    // not the bundle path.
    const auto apps = RunningApps::current(18, table);
    std::vector<std::int32_t> pids;
    for (const auto& [pid, app] : apps) pids.push_back(pid);
    EXPECT_EQ(pids, (std::vector<std::int32_t>{10, 12, 13, 18}));
    EXPECT_EQ(apps.at(10), (RunningApp{10, a + "/Editor.app", "com.example.Editor", "Editor", false, false}));
    EXPECT_EQ(apps.at(12), (RunningApp{12, a + "/Agent.app", "", "Agent", true, false}));
    EXPECT_EQ(apps.at(13), (RunningApp{13, a + "/Daemon.app", "", "Daemon", true, false}));
    EXPECT_TRUE(apps.at(18).isActive);

    // Without a front pid no app may be marked active.
    for (const auto& [pid, app] : RunningApps::current(std::nullopt, table))
        EXPECT_FALSE(app.isActive) << pid;
}

// Marks and spaces come mixed, so trimming one sort and then the other once is not enough: the
// first case ends in space, mark, mark, space. Marks inside a name stay, a name of nothing else
// becomes empty, and a tab is not trimmed.
TEST(RunningAppCurrent, NamesLoseMarksAndSpacesAtBothEndsOnly) {
    const std::string lrm = "\xE2\x80\x8E", rlm = "\xE2\x80\x8F", lre = "\xE2\x80\xAA", pdf = "\xE2\x80\xAC";
    EXPECT_EQ(RunningApps::trimmedName(" " + lre + "Mail " + pdf + rlm + " "), "Mail");
    EXPECT_EQ(RunningApps::trimmedName(lrm + "My " + rlm + "App" + lrm), "My " + rlm + "App");
    EXPECT_EQ(RunningApps::trimmedName(lrm + " " + rlm), "");
    EXPECT_EQ(RunningApps::trimmedName("Tab\t"), "Tab\t");
}

// Starts a copy of the probe child program as the main executable of a
// bundle and reads the port it prints; kills and reaps it at the end.
class LiveBundle : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string program = std::string(KESTROVA_TEST_PROGRAMS "/proc_probe_child");
        // The bytes are copied because a symlink would not do: the kernel reports the resolved
        // path of an executable, which would lie outside the bundle.
        const std::string bytes = test::slurp(program);
        ASSERT_FALSE(bytes.empty());
        tree.file("Apps/Probe Editor.app/Contents/Info.plist", 0,
                  plist(key("CFBundleIdentifier", "com.example.ProbeEditor") +
                        key("CFBundleExecutable", "Probe Editor") + key("CFBundleName", "Probe Editor ")));
        exe = tree.file("Apps/Probe Editor.app/Contents/MacOS/Probe Editor", 0, bytes);
        tree.chmod("Apps/Probe Editor.app/Contents/MacOS/Probe Editor", 0755);
        held = tree.file("held.txt", 0, "x");

        const auto child = test::startUntilFirstLine(exe, held);
        // Kept before the assertion below, so that TearDown still ends a child that printed
        // nothing.
        pid = child.pid;
        ASSERT_FALSE(child.firstLine.empty()) << "child did not start";
        port = std::stoi(child.firstLine);
    }
    void TearDown() override {
        // The pid stays -1 when SetUp stopped early, and kill with -1 would signal every process
        // the user may signal.
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        // The probe reads through the live process table: what it keeps goes with the test.
        ProcTable::live().closeKeptHandles();
    }

    FakeTree tree{"live-bundle"};
    std::string exe, held;
    pid_t pid = -1;
    int port = -1;
};

TEST_F(LiveBundle, SnapshotRunningAppsAndPortSeeTheChild) {
    const auto snap = Probe::snapshot();
    ASSERT_TRUE(snap.procs.count(pid));
    const auto& r = snap.procs.at(pid);
    EXPECT_EQ(r.exe, exe);
    EXPECT_EQ(r.ppid, ::getpid());
    // The child answers for itself, although the test process started it.
    EXPECT_EQ(r.responsible, pid);
    EXPECT_GE(r.start, snap.system.bootDate);
    EXPECT_LE(r.start, snap.date + 1);  // start ticks round down; btime is whole seconds
    EXPECT_EQ(r.startTicks, ProcTable::live().startTicks(pid));
    // The process taking the snapshot is left out of it.
    EXPECT_FALSE(snap.procs.count(::getpid()));

    // The child's pid is passed as the front one, hence the final true below; the space ending its
    // CFBundleName is gone.
    const auto apps = RunningApps::current(pid);
    ASSERT_TRUE(apps.count(pid));
    EXPECT_EQ(apps.at(pid), (RunningApp{pid, tree.path("Apps/Probe Editor.app"), "com.example.ProbeEditor",
                                        "Probe Editor", false, true}));

    EXPECT_EQ(Probe::listeningPorts(pid), std::vector<int>{port});
    EXPECT_EQ(Probe::path(pid), exe);
}

}  // namespace
}  // namespace kestrova
