/*
 * Checks which name, identifier and main pid Grouping gives to an application's group, using
 * Info.plist files written into a FakeTree. The group tests write a bundle with makeBundle, let
 * groupOf wrap its path in a one-process snapshot, and compare the AppUsage that comes back;
 * others ask displayName and bundleIdentifier directly. Facts read from a bundle stay cached by
 * path, so a test that needs a first read must use a path not asked about before.
 */
#include "engine/monitor/Grouping.h"
#include "tests/support/FakeTree.h"
#include "tests/support/Plist.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using test::FakeTree;
using test::plist;

// Key and value go in unescaped, so neither may hold characters such as & or <.
std::string entry(const std::string& key, const std::string& value) {
    return "  <key>" + key + "</key><string>" + value + "</string>\n";
}

// A bundle in `t` with a copied binary; gives its path. Each FakeTree is a
// fresh folder, so the process-wide caches never saw these paths.
std::string makeBundle(FakeTree& t, const std::string& rel, const std::string& body) {
    t.file(rel + "/Contents/Info.plist", 0, plist(body));
    t.file(rel + "/Contents/MacOS/Editor", 0, "#!/bin/sh\n");
    return t.path(rel);
}

// The one group of a snapshot holding the main process of `bundlePath`.
AppUsage groupOf(const std::string& bundlePath, const std::map<std::int32_t, RunningApp>& apps) {
    // Pid 5 is its own responsible process and its parent is 1, so the bundle path or an entry in
    // `apps` decides the group. `running` uses pid 5 too, and the two must agree.
    ProcRecord p;
    p.pid = 5;
    p.ppid = 1;
    p.name = "Editor";
    p.exe = bundlePath + "/Contents/MacOS/Editor";
    p.responsible = 5;
    Snapshot s;
    s.procs[5] = p;
    const auto groups = Grouping::usage(s, nullptr, apps, Grouping::keys(s, apps));
    EXPECT_EQ(groups.size(), 1u);
    // EXPECT_EQ does not stop the function after a wrong count, so the empty case needs its own
    // answer.
    return groups.empty() ? AppUsage{} : groups[0];
}

RunningApp running(const std::string& bundlePath, const std::string& identifier, const std::string& name) {
    RunningApp a;
    a.pid = 5;
    a.bundlePath = bundlePath;
    a.bundleIdentifier = identifier;
    a.name = name;
    return a;
}

// The system's own processes read as this system's services; the key they
// are stored under keeps its first name.
TEST(GroupingNames, SystemServicesKeepTheirKeyAndReadAsTheSystems) {
    ProcRecord p;
    p.pid = 7;
    p.ppid = 1;
    p.name = "agent";
    p.exe = "/usr/libexec/agent";
    p.responsible = 7;
    p.service = true;
    Snapshot s;
    s.procs[7] = p;
    const auto groups = Grouping::usage(s, nullptr, {}, Grouping::keys(s, {}));
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].id, "proc:macOS services");
    EXPECT_EQ(groups[0].name, "System services");
}

TEST(GroupingNames, FriendlyNamesWinOverTheApplicationsOwn) {
    FakeTree t{"names"};
    const std::string code = makeBundle(t, "Visual Studio Code.app", entry("CFBundleName", "Code"));
    // Neither the folder nor CFBundleName would give "VS Code"; it follows from the identifier.
    EXPECT_EQ(groupOf(code, {{5, running(code, "com.microsoft.VSCode", "Code")}}).name, "VS Code");

    // Without a running application the identifier comes from the bundle.
    const std::string desktop =
        makeBundle(t, "GitHub Desktop Beta.app",
                   entry("CFBundleIdentifier", "com.github.GitHubClient") + entry("CFBundleName", "Beta"));
    // The process still runs the bundle's binary, but the main pid is taken from the running
    // applications, and here there are none.
    const AppUsage g = groupOf(desktop, {});
    EXPECT_EQ(g.name, "GitHub Desktop");
    EXPECT_EQ(g.bundleID, "com.github.GitHubClient");
    EXPECT_EQ(g.mainPID, std::nullopt);
}

TEST(GroupingNames, AnEmptyNameTakesTheDisplayName) {
    FakeTree t{"names"};
    const std::string editor = makeBundle(t, "Editor.app", entry("CFBundleDisplayName", "Editor Pro"));
    // Identifier and main pid come from the running application, since this Info.plist holds only
    // a display name.
    const AppUsage g = groupOf(editor, {{5, running(editor, "com.example.editor", "")}});
    EXPECT_EQ(g.name, "Editor Pro");
    EXPECT_EQ(g.bundleID, "com.example.editor");
    EXPECT_EQ(g.mainPID, 5);
}

struct NameCase {
    const char* folder;
    std::string body;  // Info.plist's dictionary; "-" for no Info.plist
    const char* name;
};

TEST(GroupingNames, DisplayNameFromTheBundle) {
    FakeTree t{"names"};
    // CFBundleDisplayName goes before CFBundleName, and the folder name without its final .app is
    // the fallback. A display name that is present but empty does not pass on to CFBundleName:
    // Blank.app gives "Blank", not "Inner". A value that is not a string counts as no name.
    const NameCase cases[] = {
        {"Shown.app", entry("CFBundleDisplayName", "Shown Name") + entry("CFBundleName", "Inner"),
         "Shown Name"},
        {"Blank.app", entry("CFBundleDisplayName", "") + entry("CFBundleName", "Inner"), "Blank"},
        {"Plain.app", entry("CFBundleName", "Inner"), "Inner"},
        {"Both Empty.app", entry("CFBundleName", ""), "Both Empty"},
        {"Not Text.app", "  <key>CFBundleDisplayName</key><integer>3</integer>\n", "Not Text"},
        {"Dotted.v2.app", "", "Dotted.v2"},
        {"Unopened.app", "-", "Unopened"},
    };
    for (const auto& c : cases) {
        const std::string path = c.body == "-" ? t.folder(c.folder) : makeBundle(t, c.folder, c.body);
        EXPECT_EQ(Grouping::displayName(path), c.name) << c.folder;
    }
}

TEST(GroupingNames, BundleFactsAreReadOnce) {
    FakeTree t{"names"};
    const std::string editor = makeBundle(
        t, "Editor.app", entry("CFBundleIdentifier", "com.example.one") + entry("CFBundleName", "One"));
    const std::string bare = makeBundle(t, "Bare.app", entry("CFBundleName", "Bare"));
    // These first reads fill the cache, so they have to come before the bundles are rewritten
    // below.
    EXPECT_EQ(Grouping::displayName(editor), "One");
    EXPECT_EQ(Grouping::bundleIdentifier(editor), "com.example.one");
    EXPECT_EQ(Grouping::bundleIdentifier(bare), std::nullopt);

    makeBundle(t, "Editor.app",
               entry("CFBundleIdentifier", "com.example.two") + entry("CFBundleName", "Two"));
    makeBundle(t, "Bare.app", entry("CFBundleIdentifier", "com.example.bare"));
    EXPECT_EQ(Grouping::displayName(editor), "One");
    EXPECT_EQ(Grouping::bundleIdentifier(editor), "com.example.one");
    EXPECT_EQ(Grouping::bundleIdentifier(bare), std::nullopt) << "an absence is remembered too";
}

}  // namespace
}  // namespace kestrova
