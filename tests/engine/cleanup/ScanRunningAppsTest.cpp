/*
 * Checks how a process list is turned into running applications, using bundles written to a
 * temporary tree so that their Info.plist files can be read. The process records are made up and
 * only their executable paths tie them to those bundles. fromProcesses keeps a process when its
 * path is the executable named by the outermost bundle around it, and outermostBundle, also tested
 * alone, finds that bundle from the path text.
 */
#include "engine/monitor/RunningApp.h"
#include "tests/support/FakeTree.h"
#include "tests/support/Plist.h"

#include <gmock/gmock.h>

namespace kestrova::test {
namespace {

std::string key(const std::string& k, const std::string& v) {
    return "  <key>" + k + "</key><string>" + v + "</string>\n";
}

TEST(ScanRunningApps, AProcessIsAnAppOnlyWhenItRunsTheOutermostBundlesExecutable) {
    FakeTree t("apps");
    t.file("A/Editor.app/Contents/Info.plist", 0,
           plist(key("CFBundleIdentifier", "com.example.Editor") + key("CFBundleExecutable", "Editor") +
                 key("CFBundleName", "Editor")));
    t.file("A/Editor.app/Contents/Frameworks/Helper.app/Contents/Info.plist", 0,
           plist(key("CFBundleIdentifier", "com.example.Helper") + key("CFBundleExecutable", "Helper")));
    t.file("A/Agent.app/Contents/Info.plist", 0,
           plist(key("CFBundleExecutable", "agent") + key("CFBundleDisplayName", "Menu Agent") +
                 "  <key>LSUIElement</key><true/>\n"));
    t.file("A/Broken.app/Contents/MacOS/Broken", 0, "x");  // no Info.plist
    const std::string a = t.path("A");
    // Pids 11 and 12 sit inside Editor.app but do not run its executable, so they are dropped. Two
    // processes of one bundle, 10 and 17, both stay.
    const std::vector<ProcInfo> procs{
        {10, "Editor", "/", a + "/Editor.app/Contents/MacOS/Editor"},
        {11, "Helper", "/", a + "/Editor.app/Contents/Frameworks/Helper.app/Contents/MacOS/Helper"},
        {12, "other", "/", a + "/Editor.app/Contents/MacOS/other"},
        {13, "agent", "/", a + "/Agent.app/Contents/MacOS/agent"},
        {14, "Broken", "/", a + "/Broken.app/Contents/MacOS/Broken"},
        {15, "node", "/", "/usr/bin/node"},
        {16, "gone", "/", ""},
        {17, "Editor", "/", a + "/Editor.app/Contents/MacOS/Editor"},
    };
    // Pid 13 is Agent, which also sets LSUIElement, so both trailing flags are true for it and
    // false for Editor.
    const auto apps = RunningApps::fromProcesses(procs, 13);
    ASSERT_EQ(apps.size(), 3u);
    EXPECT_EQ(apps[0], (RunningApp{10, a + "/Editor.app", "com.example.Editor", "Editor", false, false}));
    EXPECT_EQ(apps[1], (RunningApp{13, a + "/Agent.app", "", "Menu Agent", true, true}));
    EXPECT_EQ(apps[2].pid, 17);

    EXPECT_EQ(RunningApps::outermostBundle("/x/A.app/Contents/B.app/Contents/MacOS/B"), "/x/A.app");
    // A bare ".app" has no name before the suffix and does not count as a bundle.
    EXPECT_EQ(RunningApps::outermostBundle("/x/.app/Contents/MacOS/B"), std::nullopt);
    EXPECT_EQ(RunningApps::outermostBundle("/usr/bin/app"), std::nullopt);
}

}  // namespace
}  // namespace kestrova::test
