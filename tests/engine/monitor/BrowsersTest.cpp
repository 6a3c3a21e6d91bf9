/*
 * Checks how a browser is recognised by its bundle identifier, how an update that is installed but
 * not yet running is found, and how long that answer is cached. The Browser fixture writes an
 * Info.plist with the installed version into a fake tree and fills a Snapshot with processes whose
 * executable paths name the version they run. findUpdate sets the one against the other for the
 * application's own pids, and dates the update by the version folders. UpdateCache keeps its
 * answers under cacheKey, timed by a ManualClock.
 */
#include "engine/monitor/Browsers.h"

#include "tests/support/FakeTree.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using test::FakeTree;

// Relative to the bundle. Version folders and helper paths are both built from it, so they agree
// on where a version stands in a path.
const std::string versions = "Contents/Frameworks/Google Chrome Framework.framework/Versions";

// A browser bundle with an installed version and dated version folders.
struct Browser {
    FakeTree tree{"browser"};
    std::string bundle;
    Browsers::App app;
    Snapshot snapshot;

    explicit Browser(const std::string& installed) {
        bundle = tree.path("Applications/Google Chrome.app");
        install(installed);
        app.id = "com.google.Chrome";
        app.bundlePath = bundle;
        app.bundleID = "com.google.Chrome";
        app.mainPID = 10;
        // Only these pids belong to the browser. A pid without a record in the snapshot, as 12
        // often is, must be harmless.
        app.pids = {10, 11, 12};
    }

    // Writes the same plist again on a later call, which plays an update landing on disk while the
    // processes in the snapshot keep their old paths.
    void install(const std::string& version) {
        tree.file("Applications/Google Chrome.app/Contents/Info.plist", 0,
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
                  "  <key>CFBundleIdentifier</key>\n  <string>com.google.Chrome</string>\n"
                  "  <key>CFBundleExecutable</key>\n  <string>Google Chrome</string>\n"
                  "  <key>CFBundleShortVersionString</key>\n  <string>" +
                      version + "</string>\n</dict>\n</plist>\n");
    }

    void versionFolder(const std::string& name, std::time_t mtime) {
        const std::string rel = "Applications/Google Chrome.app/" + versions + "/" + name;
        tree.folder(rel);
        tree.setTimes(rel, mtime);
    }

    void runs(std::int32_t pid, const std::string& exeInBundle) {
        ProcRecord p;
        p.pid = pid;
        p.exe = bundle + "/" + exeInBundle;
        snapshot.procs[pid] = p;
    }

    void runsVersion(std::int32_t pid, const std::string& version) {
        // The version is put in as given: "/120.0.1" yields "Versions//120.0.1/Helpers", a path
        // with an empty piece after the marker.
        runs(pid, versions + "/" + version +
                      "/Helpers/Google Chrome Helper.app/Contents/MacOS/Google Chrome Helper");
    }
};

TEST(Browsers, OnlyTheSevenIdentifiersAreBrowsers) {
    Browsers::App app;
    EXPECT_FALSE(Browsers::isBrowser(app));
    for (const char* id :
         {"com.google.Chrome", "com.google.Chrome.beta", "com.microsoft.edgemac", "com.brave.Browser",
          "company.thebrowser.Browser", "com.vivaldi.Vivaldi", "org.chromium.Chromium", "chromium",
          "google-chrome", "com.google.Chrome", "brave-browser", "microsoft-edge", "vivaldi-stable"}) {
        app.bundleID = id;
        EXPECT_TRUE(Browsers::isBrowser(app)) << id;
    }
    // The comparison is exact and minds case: "com.google.chrome" and "com.google.Chrome.canary"
    // come close to known identifiers and still fail.
    for (const char* id :
         {"org.mozilla.firefox", "firefox-esr", "com.google.chrome", "com.google.Chrome.canary", ""}) {
        app.bundleID = id;
        EXPECT_FALSE(Browsers::isBrowser(app)) << id;
    }
}

TEST(Browsers, ARunningOlderVersionMeansAnUpdateDatedByTheEarliestWaitingFolder) {
    Browser b("121.0.2");
    b.versionFolder("120.0.1", 1'700'000'000);  // running: never dates the update
    b.versionFolder("121.0.2", 1'700'500'000);
    b.versionFolder("122.0.0", 1'700'400'000);
    // The oldest folder of all, but its name does not start with a number, so it must not date the
    // update.
    b.versionFolder("Current", 1'600'000'000);
    b.runs(10, "Contents/MacOS/Google Chrome");
    b.runsVersion(11, "120.0.1");
    b.runsVersion(99, "119.0.0");  // not one of the browser's processes
    const auto update = Browsers::findUpdate(b.app, &b.snapshot);
    ASSERT_TRUE(update);
    EXPECT_EQ(update->version, "121.0.2");
    // Of the two waiting folders 122.0.0 has the earlier time, 1700400000 against 1700500000, so
    // it gives the date although the version reported is the installed 121.0.2.
    EXPECT_EQ(update->since, Date(1'700'400'000));
}

TEST(Browsers, NoUpdateWhenNothingTellsOrTheInstalledVersionRuns) {
    struct Case {
        const char* what;
        std::vector<std::string> running;  // version folder of each helper
        bool update;
    };
    // An update needs at least one numbered version among the running paths, and none of them may
    // equal the installed 121.0.2.
    const Case cases[] = {
        {"the installed version runs", {"121.0.2"}, false},
        {"the installed and an older one run", {"120.0.1", "121.0.2"}, false},
        {"only the older one runs", {"120.0.1"}, true},
        {"no helper under Versions", {}, false},
        {"only Current", {"Current"}, false},
        {"an empty piece after the marker is skipped", {"/120.0.1"}, true},
        {"a full-width digit is numeric", {"\xEF\xBC\x91\xEF\xBC\x92"}, true},  // "１２"
        {"a superscript two is numeric", {"\xC2\xB2x"}, true},
        {"a letter first is no version", {"v120"}, false},
    };
    for (const auto& c : cases) {
        Browser b("121.0.2");
        // The main executable lies outside the Versions folder, so its path says nothing about the
        // running version.
        b.runs(10, "Contents/MacOS/Google Chrome");
        // Helpers count up from 11 and no case has more than two, which keeps them within the pids
        // 10 to 12.
        std::int32_t pid = 11;
        for (const auto& v : c.running) b.runsVersion(pid++, v);
        b.app.pids = {10, 11, 12};
        EXPECT_EQ(Browsers::findUpdate(b.app, &b.snapshot).has_value(), c.update) << c.what;
    }
}

TEST(Browsers, AnUnlistableFrameworkStillReportsTheUpdateUndated) {
    // No version folder is made here, so there is no Versions folder to list; the update is still
    // reported, just without a date.
    Browser b("121.0.2");
    b.runsVersion(11, "120.0.1");
    const auto update = Browsers::findUpdate(b.app, &b.snapshot);
    ASSERT_TRUE(update);
    EXPECT_EQ(*update, (Browsers::PendingUpdate{"121.0.2", std::nullopt}));
}

TEST(Browsers, NoAnswerWithoutBrowserBundleOrSnapshot) {
    Browser b("121.0.2");
    // With this older helper the complete input would give an update, so each refusal below comes
    // from the one thing taken away.
    b.runsVersion(11, "120.0.1");
    EXPECT_FALSE(Browsers::findUpdate(b.app, nullptr));
    auto other = b.app;
    other.bundleID = "org.mozilla.firefox";
    EXPECT_FALSE(Browsers::findUpdate(other, &b.snapshot));
    other = b.app;
    other.bundleID.reset();
    EXPECT_FALSE(Browsers::findUpdate(other, &b.snapshot));
    other = b.app;
    other.bundlePath.reset();
    EXPECT_FALSE(Browsers::findUpdate(other, &b.snapshot));
    // Comes last because it changes the bundle on disk: an empty installed version leaves nothing
    // to compare with.
    b.install("");
    EXPECT_FALSE(Browsers::findUpdate(b.app, &b.snapshot));
}

TEST(Browsers, AnswersAreKeptFor120SecondsPerBundleAndMainProcess) {
    Browser b("121.0.2");
    b.runsVersion(11, "120.0.1");
    ManualClock clock(1000);
    Browsers::UpdateCache cache(clock);
    EXPECT_EQ(cache.pendingUpdate(b.app, &b.snapshot)->version, "121.0.2");

    b.install("123.0.0");
    // The first answer was stored at 1000, so it still holds at 1119 and is replaced at 1120, when
    // the plist is read again.
    clock.advance(119);
    EXPECT_EQ(cache.pendingUpdate(b.app, &b.snapshot)->version, "121.0.2");
    clock.advance(1);
    EXPECT_EQ(cache.pendingUpdate(b.app, &b.snapshot)->version, "123.0.0");

    // A relaunch: the new main process is asked afresh at once.
    b.install("124.0.0");
    // The clock has not moved since the last answer was stored, so only the new main pid in the
    // key can bring out 124.0.0.
    b.app.mainPID = 20;
    EXPECT_EQ(cache.pendingUpdate(b.app, &b.snapshot)->version, "124.0.0");
}

TEST(Browsers, ANoAnswerIsKeptToo) {
    Browser b("121.0.2");
    b.runsVersion(11, "120.0.1");
    ManualClock clock(1000);
    Browsers::UpdateCache cache(clock);
    EXPECT_FALSE(cache.pendingUpdate(b.app, nullptr));
    clock.advance(119);
    // A usable snapshot is given now, but the stored empty answer still counts: the key does not
    // depend on the snapshot.
    EXPECT_FALSE(cache.pendingUpdate(b.app, &b.snapshot));
    clock.advance(1);
    EXPECT_TRUE(cache.pendingUpdate(b.app, &b.snapshot));
}

TEST(Browsers, TheCacheKeyNamesBundleOrIdAndMainProcess) {
    Browsers::App app;
    app.id = "proc:chrome";
    // Without a bundle path the id takes its place, and a main process that was not set shows as
    // 0.
    EXPECT_EQ(Browsers::cacheKey(app), "proc:chrome|0");
    app.bundlePath = "/Applications/Brave Browser.app";
    app.mainPID = 4242;
    EXPECT_EQ(Browsers::cacheKey(app), "/Applications/Brave Browser.app|4242");
}

TEST(Browsers, NumericFirstCharacters) {
    // Only the first character decides, so "9abc" passes and ".1" does not. It is read as a whole
    // UTF-8 character, not as a byte, and numbers other than decimal digits count too; the lone
    // byte 0xFF begins no valid character and is no number.
    const std::pair<const char*, bool> cases[] = {
        {"0", true},
        {"9abc", true},
        {"\xD9\xA3", true},      // Arabic-Indic three
        {"\xE2\x85\xA0", true},  // Roman numeral one, a letter number
        {"\xE4\xB8\x89", true},  // the ideograph three
        {"\xC2\xBD", true},      // one half
        {"", false},
        {"Current", false},
        {".1", false},
        {"\xFF", false},
    };
    for (const auto& [text, numeric] : cases) EXPECT_EQ(Browsers::startsWithNumber(text), numeric) << text;
}

}  // namespace
}  // namespace kestrova
