/*
 * Checks the parts from which project cards are made: the root and name of a project, the name of
 * a group of applications, the editor behind a process or application, the date in a finding's
 * note, and the packages that several applications could share. Root, group and package tests need
 * real folders and work in a FakeTree, with the home inside it. Editor and date tests are tables
 * of plain values. The package tests mostly hand in a made-up measure, so that thresholds can be
 * hit to the byte, and one test measures real files.
 */
#include "core/CalendarDay.h"
#include "engine/cleanup/ProjectNaming.h"
#include "platform/PathText.h"
#include "tests/support/FakeTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace kestrova {
namespace {

using test::FakeTree;

// Built from local calendar fields, so the expected dates hold in whatever time zone the tests
// run.
Date midnight(int y, int m, int d) { return LocalTime{y, m, d, 0, 0, 0}.startOfDay(); }

class ProjectNaming : public ::testing::Test {
protected:
    // The tree has to stay declared before home, because members are initialised in order of
    // declaration and home is made with it.
    FakeTree tree{"naming"};
    std::string home = tree.folder("home");
};

TEST_F(ProjectNaming, GitRootStaysInsideTheHomeAndTenLevels) {
    // With .git in the home itself, a walk that went one folder too far would turn every loose
    // folder into one big project.
    tree.folder("home/.git");
    EXPECT_EQ(Projects::gitRoot(home, home), std::nullopt);
    EXPECT_EQ(Projects::gitRoot(home + "/loose/folder", home), std::nullopt);  // only the home holds .git
    EXPECT_EQ(Projects::gitRoot(tree.path("elsewhere"), home), std::nullopt);

    tree.folder("home/code/app/.git");
    // Ten folders are looked at, the starting one included. From .../app/a/b/c/d/e/f/g/h/i the
    // tenth is app, which holds .git. Starting one deeper, at j, makes app the eleventh, and the
    // search gives up before it.
    const std::string nine = "/a/b/c/d/e/f/g/h/i";
    tree.folder("home/code/app" + nine);
    EXPECT_EQ(Projects::gitRoot(home + "/code/app" + nine, home), home + "/code/app");  // nine levels up
    tree.folder("home/code/app" + nine + "/j");
    EXPECT_EQ(Projects::gitRoot(home + "/code/app" + nine + "/j", home), std::nullopt);  // ten levels up

    tree.file("home/code/worktree/.git", 0, "gitdir: /elsewhere");  // a .git file counts too
    // The src folder was never made: the walk goes up by path and doesn't need its starting folder
    // to exist.
    EXPECT_EQ(Projects::gitRoot(home + "/code/worktree/src", home), home + "/code/worktree");
    tree.symlink("/nowhere", "home/code/linked/.git");  // and so does a dangling link
    EXPECT_EQ(Projects::gitRoot(home + "/code/linked", home), home + "/code/linked");
    // The path begins with the same text as the home but belongs to a sibling folder, so a
    // comparison without the separator would wrongly take it as inside.
    EXPECT_EQ(Projects::gitRoot(home + "x/code/app", home), std::nullopt);
}

TEST_F(ProjectNaming, RootName) {
    tree.folder("home/code/app/web");
    // Without a .git above it the folder's own name is used. Once app holds one, the same question
    // gives the name of that root.
    EXPECT_EQ(Projects::rootName(home + "/code/app/web", home), "web");
    tree.folder("home/code/app/.git");
    EXPECT_EQ(Projects::rootName(home + "/code/app/web", home), "app");
}

TEST_F(ProjectNaming, GroupName) {
    const std::string gh = home + "/Documents/GitHub";
    // Without a marker file, a folder is a group when at least two applications carry its name:
    // lume-admin and lume-member in lume. Letter case doesn't matter, and an application may be
    // called exactly like the group. The names a-cf and b-cf don't contain "worktrees", so that
    // folder stays ungrouped.
    EXPECT_EQ(Projects::groupName(gh + "/lume", {gh + "/lume/lume-admin", gh + "/lume/lume-member"}, home),
              "lume");
    EXPECT_EQ(Projects::groupName(gh + "/lume", {gh + "/lume/Lume-Admin", gh + "/lume/LUME"}, home), "lume");
    EXPECT_EQ(Projects::groupName(gh + "/worktrees", {gh + "/worktrees/a-cf", gh + "/worktrees/b-cf"}, home),
              std::nullopt);
    EXPECT_EQ(Projects::groupName(gh + "/lume", {gh + "/lume/lume-admin"}, home), std::nullopt);
    for (const char* marker : {"pnpm-workspace.yaml", "turbo.json", "lerna.json", "nx.json"}) {
        // Each marker gets its own tree, so that one left from an earlier round can't make the
        // next pass. The application names are those refused above, which leaves the marker as the
        // only reason for a group.
        FakeTree t{"marker"};
        const std::string h = t.folder("home");
        t.file(std::string("home/Documents/GitHub/worktrees/") + marker);
        const std::string w = h + "/Documents/GitHub/worktrees";
        EXPECT_EQ(Projects::groupName(w, {w + "/a-cf", w + "/b-cf"}, h), "worktrees") << marker;
    }
    // A folder directly in the home is no group even with a marker in it, and neither is a folder
    // outside the home whose applications carry its name.
    tree.file("home/code/turbo.json");
    EXPECT_EQ(Projects::groupName(home + "/code", {home + "/code/a", home + "/code/b"}, home), std::nullopt);
    EXPECT_EQ(Projects::groupName("/srv/code", {"/srv/code/code-a", "/srv/code/code-b"}, home), std::nullopt);
}

TEST(ProjectEditors, ByBundleInThePath) {
    struct Case {
        const char* exe;
        std::optional<std::string> name;
    };
    // The whole bundle name has to match between separators: MyCursor.app isn't Cursor, and
    // "Cursor.app/x" has no separator in front. Code Helper.app lies inside Visual Studio
    // Code.app, and the outer bundle names the editor.
    const Case cases[] = {
        {"/Applications/Visual Studio Code - Insiders.app/Contents/MacOS/Electron", "VS Code Insiders"},
        {"/Applications/Visual Studio Code.app/Contents/Frameworks/Code Helper.app/Contents/MacOS/Code "
         "Helper",
         "VS Code"},
        {"/opt/Cursor.app/Contents/MacOS/Cursor", "Cursor"},
        {"/Applications/MyCursor.app/Contents/MacOS/MyCursor", std::nullopt},
        {"/Applications/Zed.app/Contents/MacOS/zed", "Zed"},
        {"/Applications/Windsurf.app/x", "Windsurf"},
        {"/Applications/Xcode.app/Contents/MacOS/Xcode", "Xcode"},
        {"/usr/bin/code", std::nullopt},
        {"Cursor.app/x", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(Projects::editorName(c.exe), c.name) << c.exe;
}

TEST(ProjectEditors, ByLinuxProgramLocation) {
    struct Case {
        const char* exe;
        std::optional<std::string> name;
    };
    // An AppImage's mount folder keeps only the first six letters of the file's name, so Windsurf
    // shows up as ".mount_Windsu" plus a random end, while Cursor fits whole. JetBrains editors
    // may run as the bundled jbr/bin/java, where only a folder above tells which one it is:
    // pycharm-community-2023.3 does, tools doesn't. A plain /usr/bin/code isn't enough, and
    // "ideas" must not pass for "idea".
    const Case cases[] = {
        {"/usr/share/code/code", "VS Code"},
        {"/snap/code/174/usr/share/code/code", "VS Code"},
        {"/var/lib/flatpak/app/com.visualstudio.code/x86_64/stable/active/files/extra/vscode/code",
         "VS Code"},
        {"/usr/share/code-insiders/code-insiders", "VS Code Insiders"},
        {"/usr/share/codium/codium", "VSCodium"},
        {"/usr/share/cursor/cursor", "Cursor"},
        {"/home/u/Applications/Cursor-0.45.14-x86_64.AppImage", "Cursor"},
        {"/tmp/.mount_CursorAb12cd/usr/share/cursor/cursor", "Cursor"},
        {"/tmp/.mount_cursorZZ9/cursor", "Cursor"},
        {"/home/u/Windsurf-linux-x64.AppImage", "Windsurf"},
        {"/tmp/.mount_WindsuQx81/windsurf", "Windsurf"},
        {"/usr/share/windsurf/windsurf", "Windsurf"},
        {"/home/u/.local/zed.app/libexec/zed-editor", "Zed"},
        {"/opt/sublime_text/sublime_text", "Sublime Text"},
        {"/opt/idea-IC-233.13135.103/bin/idea", "IntelliJ IDEA"},
        {"/opt/pycharm-community-2023.3/jbr/bin/java", "PyCharm"},
        {"/home/u/.local/share/JetBrains/Toolbox/apps/webstorm/bin/webstorm", "WebStorm"},
        {"/home/u/.local/share/JetBrains/Toolbox/apps/CLion/ch-0/233.1/jbr/bin/java", "CLion"},
        {"/opt/GoLand-2023.3/bin/goland", "GoLand"},
        {"/opt/JetBrains Rider-2023.3/jbr/bin/java", "Rider"},
        // Not editors.
        {"/usr/bin/code", std::nullopt},
        {"/usr/lib/jvm/java-17/bin/java", std::nullopt},
        {"/opt/tools/jbr/bin/java", std::nullopt},
        {"/home/u/bin/ideas", std::nullopt},
        {"/home/u/Applications/Obsidian.AppImage", std::nullopt},
        {"/tmp/.mount_ObsidiQ1/obsidian", std::nullopt},
        {"share/code/code", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(Projects::editorName(c.exe), c.name) << c.exe;
}

TEST(ProjectEditors, ByTheDesktopIDOfTheUnit) {
    struct Case {
        const char* unit;
        std::optional<std::string> name;
    };
    // In a unit name systemd writes a dash inside an id as \x2d, with the backslash doubled here
    // for C++. So jetbrains\x2dpycharm\x2dce stands for jetbrains-pycharm-ce, and the plain dashes
    // around it separate the launcher's prefix and the closing number.
    const Case cases[] = {
        {"app-gnome-code-4242.scope", "VS Code"},
        {"app-flatpak-com.visualstudio.code-12.scope", "VS Code"},
        {"snap.code.code-0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d.scope", "VS Code"},
        {"app-dev.zed.Zed-99.scope", "Zed"},
        {"app-gnome-jetbrains\\x2dpycharm\\x2dce-77.scope", "PyCharm"},
        {"app-flatpak-com.jetbrains.IntelliJ\\x2dIDEA\\x2dCommunity-3.scope", "IntelliJ IDEA"},
        {"app-gnome-org.gnome.Terminal-5.scope", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        // The program is an ordinary node in /usr/bin, which names no editor, so the answer can
        // come only from the unit.
        ProcRecord r;
        r.name = "node";
        r.exe = "/usr/bin/node";
        r.unit = c.unit;
        EXPECT_EQ(Projects::editorName(r), c.name) << c.unit;
    }
}

TEST(ProjectEditors, ByTheEntryOfTheApplication) {
    struct Case {
        const char* id;
        const char* windowClass;
        std::optional<std::string> editor;
        std::string label;
    };
    // A known id is enough without a window class. Where the id says nothing, as with
    // "vscode-archive" or "my-codium", the window class decides. If neither is known there is no
    // editor, and the label falls back to the application's own name.
    const Case cases[] = {
        {"code", "", "VS Code", "VS Code"},
        {"com.visualstudio.code", "", "VS Code", "VS Code"},
        {"vscode-archive", "Code", "VS Code", "VS Code"},
        {"insiders", "code - insiders", "VS Code Insiders", "VS Code Insiders"},
        {"my-codium", "VSCodium", "VSCodium", "VSCodium"},
        {"zed", "", "Zed", "Zed"},
        {"pycharm", "jetbrains-pycharm-ce", "PyCharm", "PyCharm"},
        {"org.gnome.TextEditor", "org.gnome.TextEditor", std::nullopt, "Its Name"},
        {"chromium", "chromium", std::nullopt, "Its Name"},
    };
    for (const auto& c : cases) {
        RunningApp app;
        app.bundleIdentifier = c.id;
        app.windowClass = c.windowClass;
        app.name = "Its Name";
        EXPECT_EQ(Projects::editorOfApplication(app), c.editor) << c.id;
        EXPECT_EQ(Projects::applicationLabel(app), c.label) << c.id;
    }
    // With neither an editor nor a name, the id is the last resort for a label, so it isn't left
    // empty.
    RunningApp unnamed;
    unnamed.bundleIdentifier = "org.example.Tool";
    EXPECT_EQ(Projects::applicationLabel(unnamed), "org.example.Tool");
}

TEST(ProjectEditors, ByLinuxProcessName) {
    EXPECT_EQ(Projects::editorOfProcessName("code"), "VS Code");
    EXPECT_EQ(Projects::editorOfProcessName("code-insiders"), "VS Code Insiders");
    EXPECT_EQ(Projects::editorOfProcessName("cursor"), "Cursor");
    EXPECT_EQ(Projects::editorOfProcessName("zed-editor"), "Zed");
    EXPECT_EQ(Projects::editorOfProcessName("pycharm"), "PyCharm");
    // Process names are compared with their case: "code" is the editor's program, "Code" isn't
    // taken for it.
    EXPECT_EQ(Projects::editorOfProcessName("Code"), std::nullopt);
    EXPECT_EQ(Projects::editorOfProcessName("node"), std::nullopt);
}

TEST(ProjectLastChange, ReadsTheNoteAgainstTheClock) {
    // A date just after New Year makes the relative notes cross the year: six days before January
    // 5, 2026 is December 30, 2025. The odd time of day shows that "today" gives now itself, while
    // the other notes give a midnight.
    const Date now = midnight(2026, 1, 5) + 12 * 3600 + 7;  // early January, midday
    struct Case {
        const char* note;
        std::optional<Date> date;
    };
    // A date without a year is the latest one not after now, so "Jan 3" falls in 2026 but "Jan 9"
    // and "Dec 31" in 2025. A year needs its comma, and a day that doesn't exist, such as Feb 30,
    // gives no date. The bytes \xC2\xB7 are the middle dot in UTF-8; the space after them also
    // ends the hex escape, which would otherwise swallow a following "c".
    const Case cases[] = {
        {"node_modules \xC2\xB7 changed today", now},
        {"node_modules \xC2\xB7 changed yesterday", midnight(2026, 1, 4)},
        {"node_modules + .next \xC2\xB7 changed 3 days ago", midnight(2026, 1, 2)},
        {"target \xC2\xB7 changed 6 days ago", midnight(2025, 12, 30)},
        {"node_modules \xC2\xB7 changed Dec 31", midnight(2025, 12, 31)},
        {"node_modules \xC2\xB7 changed Jan 3", midnight(2026, 1, 3)},
        {"node_modules \xC2\xB7 changed Jan 9", midnight(2025, 1, 9)},  // after now: a year back
        {"node_modules \xC2\xB7 changed Mar 5, 2024", midnight(2024, 3, 5)},
        {"node_modules", std::nullopt},
        {"node_modules \xC2\xB7 changed", std::nullopt},
        {"node_modules \xC2\xB7 changed someday", std::nullopt},
        {"node_modules \xC2\xB7 changed Foo 3", std::nullopt},
        {"node_modules \xC2\xB7 changed Feb 30, 2024", std::nullopt},
        {"node_modules \xC2\xB7 changed Mar 5 2024", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(Projects::lastChange(c.note, now), c.date) << c.note;
}

TEST(ProjectLastChange, LeapDayWithoutYearIsTheLastLeapYear) {
    // 2029 has no February 29, so the year can't simply be taken from now. The day has to be
    // looked for in earlier years, and 2028 is the first that has it.
    const Date now = midnight(2029, 3, 1) + 3600;
    EXPECT_EQ(Projects::lastChange("x \xC2\xB7 changed Feb 29", now), midnight(2028, 2, 29));
}

// node_modules with `count` packages; names 0..common-1 are shared by all.
void packages(FakeTree& t, const std::string& app, int count, int firstOwn = 1000) {
    // With firstOwn 0, as the calls here pass it, the names run from pkg0 to pkg(count-1). The
    // packages of the smallest application are then found in every other one too, and the common
    // number equals the smallest count.
    for (int i = 0; i < count; ++i)
        t.folder(app + "/node_modules/pkg" + std::to_string(i < 20 ? i : firstOwn + i));
}

// A card made by hand, with just the name and the application folders filled in. The applications
// have no build size, don't run and have no finding.
ProjectCard cardOf(const std::string& name, const std::vector<std::string>& appFolders) {
    ProjectCard c;
    c.id = "/group";
    c.name = name;
    for (const auto& f : appFolders)
        c.apps.push_back({f, PathText::lastComponent(f), 0, false, std::nullopt});
    return c;
}

// Every app's copy weighs `perApp` bytes (by app folder).
Projects::FolderMeasure fixedCopies(std::map<std::string, std::int64_t> perApp) {
    // The map is captured by value, because the returned function outlives this call.
    return [perApp](const std::vector<std::string>& folders) -> std::int64_t {
        if (folders.empty()) return 0;
        // The application is read from the first folder, as everything before "/node_modules/". A
        // folder of an application that the test didn't list makes at() throw instead of counting
        // as zero.
        const std::string app = folders.front().substr(0, folders.front().find("/node_modules/"));
        return perApp.at(app);
    };
}

TEST(ProjectSharedPackages, MedianCutNeedsThreeApps) {
    FakeTree t{"shared"};
    // The counts 100, 100 and 10 have the median 100, so an application needs at least 60
    // packages. c drops out and two are left, one too few for an answer.
    packages(t, "a", 100, 0);
    packages(t, "b", 100, 0);
    packages(t, "c", 10, 0);
    const auto card = cardOf("mono", {t.path("a"), t.path("b"), t.path("c")});
    const auto big = fixedCopies({{t.path("a"), 400 * MB}, {t.path("b"), 400 * MB}, {t.path("c"), 400 * MB}});
    EXPECT_EQ(Projects::sharedPackages(card, big), std::nullopt);  // c falls below 0.6 x 100

    FakeTree u{"shared"};
    packages(u, "a", 100, 0);
    packages(u, "b", 100, 0);
    // 70 packages pass the cut of 60, so all three stay and have 70 names in common. Today they
    // take 3 x 400 MB = 1200 MB, and one shared copy would take 400 MB.
    packages(u, "c", 70, 0);
    const auto card2 = cardOf("mono", {u.path("a"), u.path("b"), u.path("c")});
    const auto r = Projects::sharedPackages(
        card2, fixedCopies({{u.path("a"), 400 * MB}, {u.path("b"), 400 * MB}, {u.path("c"), 400 * MB}}));
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, (SharedPackages{"mono", 3, 70, 1200 * MB, 400 * MB}));
}

TEST(ProjectSharedPackages, CommonPackagesScopesAndTheSavingThreshold) {
    FakeTree t{"shared"};
    for (const char* app : {"a", "b", "c"}) {
        packages(t, app, 18, 0);  // pkg0..pkg17
        t.folder(std::string(app) + "/node_modules/@scope/one");
        t.folder(std::string(app) + "/node_modules/@scope/two");
        t.folder(std::string(app) + "/node_modules/.bin");
        t.folder(std::string(app) + "/node_modules/@scope/.cache");
    }
    t.folder("d/src");  // no node_modules: drops out
    const auto card = cardOf("mono", {t.path("a"), t.path("b"), t.path("c"), t.path("d")});
    // Keeps the folder list of each call to the measure, to show which packages were weighed and
    // for how many applications.
    std::vector<std::vector<std::string>> asked;
    auto measure = [&](std::int64_t a, std::int64_t b, std::int64_t c) {
        auto copies = fixedCopies({{t.path("a"), a}, {t.path("b"), b}, {t.path("c"), c}});
        // The returned function holds its own copy of the weights, since the local one ends with
        // measure(). Only the log is shared by reference.
        return [copies, &asked](const std::vector<std::string>& f) {
            asked.push_back(f);
            return copies(f);
        };
    };
    // 20 common packages: 18 plain ones and two scoped ones, never "@scope" alone.
    const auto exact = Projects::sharedPackages(card, measure(150 * MB, 150 * MB, 150 * MB));
    // Three copies of 150 MB take 450 MB, one shared copy 150 MB. The saving has to be more than
    // 300 MB, so this exact hit gives nothing.
    EXPECT_EQ(exact, std::nullopt);  // saving exactly 300 MB
    // One call for each application that stayed: d has no node_modules and is never measured.
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].size(), 20u);
    EXPECT_NE(std::find(asked[0].begin(), asked[0].end(), t.path("a/node_modules/@scope/two")),
              asked[0].end());
    EXPECT_EQ(std::find(asked[0].begin(), asked[0].end(), t.path("a/node_modules/@scope")), asked[0].end());

    const auto above = Projects::sharedPackages(card, measure(150 * MB + 1, 150 * MB + 1, 150 * MB));
    ASSERT_TRUE(above);  // one byte over
    // The shared copy counts as large as the largest one, 150 MB + 1. Against 450 MB + 2 today
    // that saves 300 MB + 1.
    EXPECT_EQ(*above, (SharedPackages{"mono", 3, 20, 450 * MB + 2, 150 * MB + 1}));

    // The new folder takes the place of pkg0, so c still has 20 packages and passes the median
    // cut. Only the number of common names falls, from 20 to 19, which is too few despite the
    // large saving.
    t.folder("c/node_modules/pkg0-gone");
    std::filesystem::remove_all(t.path("c/node_modules/pkg0"));
    EXPECT_EQ(Projects::sharedPackages(card, measure(400 * MB, 400 * MB, 400 * MB)),
              std::nullopt);  // 19 common
}

TEST(ProjectSharedPackages, MeasuresRealCopiesAndSkipsLinkedPackages) {
    FakeTree t{"shared"};
    for (const char* app : {"a", "b", "c"}) {
        // 20 packages of 8 MB make 160 MB per application, so a saving over 300 MB is within reach
        // with real files.
        for (int i = 0; i < 20; ++i)
            t.file(std::string(app) + "/node_modules/pkg" + std::to_string(i) + "/index.js", 8 * MB);
    }
    // A linked package in one app is left out of its copy.
    std::filesystem::remove_all(t.path("c/node_modules/pkg19"));
    t.symlink(t.path("a/node_modules/pkg19"), "c/node_modules/pkg19");
    const auto card = cardOf("mono", {t.path("a"), t.path("b"), t.path("c")});
    // No measure is passed, so the sizes come from the files on disk.
    const auto r = Projects::sharedPackages(card);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->apps, 3);
    // The linked package still counts as a common name. Its weight is missing only from c's copy,
    // which leaves about 19 x 8 = 152 MB there, about 472 MB today and a saving of about 312 MB.
    EXPECT_EQ(r->packages, 20);
    EXPECT_GE(r->shared, 160 * MB);
    EXPECT_LT(r->today, 3 * r->shared);  // c's copy lacks the linked package
    EXPECT_GT(r->today - r->shared, 300 * MB);
}

}  // namespace
}  // namespace kestrova
