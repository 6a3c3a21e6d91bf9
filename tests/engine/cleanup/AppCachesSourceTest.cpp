#include "ScanFixture.h"

#include <gmock/gmock.h>

namespace kestrova::test {
namespace {

using ::testing::ElementsAre;

struct CacheRow {
    std::string id;
    std::string name;
    std::string note;
    std::optional<CacheKind> kind;
    bool dated;
};

TEST(AppCachesSource, LabelsEveryKindOfCachesFolder) {
    ScanHome h;
    for (const char* d :
         {"Google", "Homebrew", "com.microsoft.VSCode.ShipIt", "org.example.tool.ShipIt", "Cursor-Updater",
          "@opencode-aidesktop-updater", "com.example.editor", "com.acme.Paint", "pnpm", "thing",
          "com.apple.Safari", "CloudKit", "ms-playwright", ".hidden", "app.kestrova.Kestrova"})
        h.dir(std::string("Library/Caches/") + d);
    h.file("Library/Caches/plain-file", 0, "x");
    h.tree.symlink(h.dir("elsewhere"), "home/Library/Caches/linked");
    h.ageAll("Library/Caches/thing", 40 * kDay);
    h.ageAll("Library/Caches/com.acme.Paint", 40 * kDay);
    h.ctx.ownBundleID = "app.kestrova.Kestrova";
    h.installed["com.acme.Paint"] = h.ctx.paths.applications + "/Acme Paint.app";
    h.runningApp("com.google.Chrome", "Google Chrome");

    const auto s = h.scanner();
    const auto rows = rowsOf(CachesSource(), *s);

    const std::vector<CacheRow> expected{
        {"cache:@opencode-aidesktop-updater", "opencode update files", "Leftovers from an app update",
         CacheKind::leftover, false},
        {"cache:Cursor-Updater", "Cursor update files", "Leftovers from an app update", CacheKind::leftover,
         false},
        {"cache:Google", "Chrome cache", "Rebuilt as you browse" + middleDot + "open now", CacheKind::active,
         true},
        {"cache:Homebrew", "Homebrew downloads", "Old installer downloads", CacheKind::leftover, false},
        {"cache:com.acme.Paint", "Acme Paint cache", "Rebuilt as you use Acme Paint", CacheKind::idle, true},
        {"cache:com.example.editor", "Editor cache", "Rebuilt as you use the app", CacheKind::orphan, false},
        {"cache:com.microsoft.VSCode.ShipIt", "VS Code update files", "Leftovers from an app update",
         CacheKind::leftover, false},
        {"cache:org.example.tool.ShipIt", "Tool update files", "Leftovers from an app update",
         CacheKind::leftover, false},
        {"cache:pnpm", "pnpm metadata cache", "Refills on the next install", CacheKind::active, true},
        {"cache:thing", "Thing cache", "Rebuilt as you use it", CacheKind::idle, true},
    };
    ASSERT_EQ(rows.size(), expected.size()) << ::testing::PrintToString(ids(rows));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(expected[i].id);
        const auto& r = rows[i];
        const std::string folder = r.id.substr(6);
        EXPECT_EQ(r.id, expected[i].id);
        EXPECT_EQ(r.name, expected[i].name);
        EXPECT_EQ(r.note, expected[i].note);
        EXPECT_EQ(r.cacheKind, expected[i].kind);
        EXPECT_EQ(r.lastUsed.has_value(), expected[i].dated);
        EXPECT_EQ(r.tier, Tier::safe);
        EXPECT_EQ(r.location, "~/Library/Caches/" + folder);
        EXPECT_THAT(r.paths, ElementsAre(h.path("Library/Caches/" + folder)));
        EXPECT_TRUE(r.removal.isDelete());
        EXPECT_TRUE(r.defaultOn);
        EXPECT_FALSE(r.lockedReason);
        EXPECT_TRUE(r.reveal.empty());
        EXPECT_EQ(r.minSize, 10'000'000);
        EXPECT_TRUE(r.measure.isTree());
    }
    EXPECT_EQ(rows[2].lastUsed, h.ctx.now);                             // open: the scan's start
    EXPECT_EQ(rows[9].lastUsed, static_cast<Date>(h.now - 40 * kDay));  // the folder's newest entry
}

TEST(AppCachesSource, HomebrewFolderBelongsToTheCleanupRowWhenBrewExists) {
    ScanHome h;
    h.dir("Library/Caches/Homebrew");
    h.ctx.brew = "/opt/homebrew/bin/brew";
    EXPECT_TRUE(rowsOf(CachesSource(), *h.scanner()).empty());
}

TEST(AppCachesSource, CacheLabelRules) {
    ScanHome h;
    h.installed["org.example.Viewer"] = "/Applications/Fancy Viewer.app";
    const auto s = h.scanner();
    struct Case {
        std::string folder, title, note;
        bool leftover;
    };
    const std::vector<Case> cases{
        {"com.hnc.Discord.ShipIt", "Discord update files", "Leftovers from an app update", true},
        {"org.example.Viewer.ShipIt", "Fancy Viewer update files", "Leftovers from an app update", true},
        {"org.example..ShipIt", "Example update files", "Leftovers from an app update", true},
        {"@Foo_UPDATER-updater", "Foo update files", "Leftovers from an app update", true},
        {"com.spotify.client", "Spotify cache", "Rebuilt as you use Spotify", false},
        {"org.example.Viewer", "Fancy Viewer cache", "Rebuilt as you use Fancy Viewer", false},
        {"io.x.", "X cache", "Rebuilt as you use the app", false},
        {"élan", "Élan cache", "Rebuilt as you use it", false},
        {"Homebrew", "Homebrew downloads", "Old installer downloads", true},
        {"Yarn", "Yarn cache", "Refills on the next install", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(CachesSource::label(c.folder, s->input()).title, c.title);
        EXPECT_EQ(CachesSource::label(c.folder, s->input()).note, c.note);
        EXPECT_EQ(CachesSource::label(c.folder, s->input()).leftover, c.leftover);
    }
}

// An application the user installed in ~/Applications owns its cache, which
// is named after the bundle's folder as the file manager shows it.
TEST(AppCachesSource, ApplicationInTheHomeApplicationsFolder) {
    ScanHome h;
    h.file("Applications/Foo Editor.app/Contents/Info.plist", 0,
           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
           "  <key>CFBundleIdentifier</key><string>com.example.fooeditor</string>\n"
           "  <key>CFBundleName</key><string>FooEd</string>\n"
           "  <key>CFBundleExecutable</key><string>fooed</string>\n"
           "</dict>\n</plist>\n");
    h.file("Library/Caches/com.example.fooeditor/data", 11 * MB);
    h.ctx.findInstalledApplications();

    const auto items = h.scanner()->run({});
    ASSERT_EQ(items.size(), 1u);
    const auto& row = items[0];
    EXPECT_EQ(row.id, "cache:com.example.fooeditor");
    EXPECT_EQ(row.name, "Foo Editor cache");
    EXPECT_EQ(row.note, "Rebuilt as you use Foo Editor");
    ASSERT_TRUE(row.cacheKind.has_value());
    EXPECT_NE(*row.cacheKind, CacheKind::orphan);
    EXPECT_EQ(*row.cacheKind, CacheKind::active);  // not running, folder fresh
    EXPECT_TRUE(row.defaultOn);

    // Without the home folder's applications it would be an orphan.
    ScanHome bare;
    bare.file("Library/Caches/com.example.fooeditor/data", 11 * MB);
    bare.ctx.findInstalledApplications();
    const auto orphan = bare.scanner()->run({});
    ASSERT_EQ(orphan.size(), 1u);
    EXPECT_EQ(orphan[0].name, "Fooeditor cache");
    EXPECT_EQ(orphan[0].cacheKind, CacheKind::orphan);
}

TEST(AppCachesSource, KindRule) {
    ScanHome h;
    h.runningApp("com.run.App", "Runner");
    h.installed["com.old.App"] = "/Applications/Old.app";
    h.installed["com.edge.App"] = "/Applications/Edge.app";
    h.installed["com.undated.App"] = "/Applications/Undated.app";
    h.ctx.lastUsed = [&](const std::string& p) -> std::optional<Date> {
        if (p == "/Applications/Old.app") return h.ctx.now - 2'592'001;
        if (p == "/Applications/Edge.app") return h.ctx.now - 2'592'000;
        return std::nullopt;
    };
    h.dir("stale/a");
    h.ageAll("stale", 40 * kDay);
    h.dir("fresh");
    const auto s = h.scanner();
    const Date now = h.ctx.now;

    EXPECT_EQ(s->input().kind("com.run.App", h.path("stale")),
              std::make_pair(CacheKind::active, std::optional<Date>(now)));
    EXPECT_EQ(s->input().kind("com.gone.App", h.path("fresh")),
              std::make_pair(CacheKind::orphan, std::optional<Date>()));
    EXPECT_EQ(s->input().kind("com.old.App", h.path("fresh")).first, CacheKind::idle);
    EXPECT_EQ(s->input().kind("com.edge.App", h.path("stale")),
              std::make_pair(CacheKind::active, std::optional<Date>(now - 2'592'000)));
    // No date from the system: the folder decides.
    EXPECT_EQ(s->input().kind("com.undated.App", h.path("stale")).first, CacheKind::idle);
    EXPECT_EQ(s->input().kind(std::nullopt, h.path("stale")),
              std::make_pair(CacheKind::idle, std::optional<Date>(now - 40 * kDay)));
    EXPECT_EQ(s->input().kind(std::nullopt, h.path("missing")),
              std::make_pair(CacheKind::active, std::optional<Date>()));
}

TEST(AppCachesSource, TouchedReadsTheFolderAndItsFirst300Entries) {
    ScanHome h;
    h.dir("many");
    for (int i = 0; i < 310; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "f%03d", i);
        h.file(std::string("many/") + name, 0, "x");
        h.age(std::string("many/") + name, 10 * kDay);
    }
    h.age("many/f309", 1 * kDay);  // beyond the first 300 names: not read
    h.age("many/f150", 5 * kDay);
    h.age("many", 20 * kDay);
    EXPECT_EQ(SourceInput::touched(h.path("many")), static_cast<Date>(h.now - 5 * kDay));
    EXPECT_EQ(SourceInput::touched(h.path("nothing-here")), std::nullopt);
}

TEST(AppCachesSource, CollectsChromiumProfilesAndElectronFolders) {
    ScanHome h;
    const std::string g = "Library/Application Support/Google/Chrome/";
    h.file(g + "Local State", 0, "{}");
    for (const char* d :
         {"Cache", "Code Cache", "Crashpad/completed", "Crashpad/pending/Cache", "Default/Cache",
          "Default/GPUCache", "Default/Service Worker/CacheStorage", "Default/Service Worker/ScriptCache",
          "Default/Service Worker/Database/Cache", "Default/Extensions/abc/Cache", "Profile 1/Cache",
          "Profile 1/logs", "Profile 1/x/Cache", ".hidden/Cache"})
        h.dir(g + d);
    h.file(g + "Default/Preferences", 0, "{}");
    h.file(g + "Profile 1/Cookies", 0, "x");
    h.file(g + ".hidden/Preferences", 0, "{}");
    const std::string c = "Library/Application Support/Code/";
    h.dir(c + "Cache");
    h.dir(c + "logs");
    h.dir(c + "User/workspaceStorage");
    h.file(c + "Preferences", 0, "{}");
    h.dir("Library/Application Support/Slack/storage");      // no marker anywhere
    h.dir("Library/Application Support/AddressBook/Cache");  // a system folder
    h.file("Library/Application Support/AddressBook/Cookies", 0, "x");
    h.dir("Library/Application Support/com.vendor.tool/Cache");
    h.file("Library/Application Support/com.vendor.tool/Local Storage", 0, "x");
    h.dir("Library/Application Support/Acme/Cache");
    h.file("Library/Application Support/Acme/Preferences", 0, "x");
    h.tree.folder("Applications/Acme.app");
    h.ctx.bundleIdentifier = [&](const std::string& p) -> std::optional<std::string> {
        if (p == h.ctx.paths.applications + "/Acme.app") return "com.acme.Acme";
        return std::nullopt;
    };
    h.installed["com.acme.Acme"] = h.ctx.paths.applications + "/Acme.app";

    const auto s = h.scanner();
    const auto rows = rowsOf(SupportCachesSource(), *s);
    ASSERT_THAT(ids(rows),
                ElementsAre("appcache:Acme", "appcache:Code", "appcache:Google", "appcache:com.vendor.tool"));

    const std::string base = h.path("Library/Application Support/");
    EXPECT_THAT(rows[2].paths,
                ElementsAre(base + "Google/Chrome/Cache", base + "Google/Chrome/Code Cache",
                            base + "Google/Chrome/Crashpad/completed", base + "Google/Chrome/Default/Cache",
                            base + "Google/Chrome/Default/GPUCache",
                            base + "Google/Chrome/Default/Service Worker/CacheStorage",
                            base + "Google/Chrome/Default/Service Worker/ScriptCache",
                            base + "Google/Chrome/Profile 1/Cache", base + "Google/Chrome/Profile 1/logs"));
    EXPECT_EQ(rows[2].name, "Chrome cache");
    EXPECT_EQ(rows[2].note, "Rebuilt as you use Chrome");
    EXPECT_EQ(rows[2].location, "~/Library/Application Support/Google");
    EXPECT_EQ(rows[2].cacheKind, CacheKind::orphan);  // com.google.Chrome is not installed
    EXPECT_THAT(rows[1].paths, ElementsAre(base + "Code/Cache", base + "Code/logs"));
    EXPECT_EQ(rows[1].name, "VS Code cache");
    EXPECT_EQ(rows[0].cacheKind, CacheKind::active);  // installed, folder fresh
    EXPECT_EQ(rows[3].cacheKind, CacheKind::orphan);  // dotted name is its own identifier
    for (const auto& r : rows) {
        EXPECT_EQ(r.tier, Tier::safe);
        EXPECT_EQ(r.minSize, 10'000'000);
        EXPECT_TRUE(r.defaultOn);
        EXPECT_TRUE(r.reveal.empty());
    }
    EXPECT_EQ(SupportCachesSource::bundleID("Acme", "Acme", s->input()), "com.acme.Acme");
    EXPECT_EQ(SupportCachesSource::bundleID("a..b", "a..b", s->input()), std::nullopt);
    EXPECT_EQ(SupportCachesSource::bundleID("Notion", "Notion", s->input()), "notion.id");
}

TEST(AppCachesSource, OpenThroughFolderOrDisplayName) {
    for (const char* running : {"Google Chrome", "CHROME"}) {
        SCOPED_TRACE(running);
        ScanHome h;
        h.dir("Library/Application Support/Google/Cache");
        h.file("Library/Application Support/Google/Preferences", 0, "x");
        h.runningApp("com.other.id", running);
        const auto rows = rowsOf(SupportCachesSource(), *h.scanner());
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].note, "Rebuilt as you use Chrome" + middleDot + "open now");
        EXPECT_EQ(rows[0].name, "Chrome cache");
        EXPECT_EQ(rows[0].cacheKind, CacheKind::active);
        EXPECT_EQ(rows[0].lastUsed, h.ctx.now);
    }
}

}  // namespace
}  // namespace kestrova::test
