// Chromium and Electron caches in ~/.config, and Flatpak applications'
// caches in ~/.var/app.
#include "ScanFixture.h"

#include "core/Text.h"

#include <gmock/gmock.h>

namespace kestrova::test {
namespace {

using ::testing::UnorderedElementsAre;

// Keeps the Flatpak rows independent of the machine: the system and user install folders both lie
// in the fake tree, and the catalogue is a callback that knows one id. A test that wants other
// facts changes ctx, installed or the folders first and calls scanner() afterwards.
struct LinuxHome : ScanHome {
    LinuxHome() {
        ctx.paths.flatpakApps = tree.folder("var/lib/flatpak/app");
        ctx.flatpakUserApps = path(".local/share/flatpak/app");
        ctx.catalogueName = [](const std::string& id) -> std::optional<std::string> {
            if (id == "com.spotify.Client") return "Spotify";
            return std::nullopt;
        };
    }
};

TEST(LinuxAppCaches, AnElectronProfileInConfigGivesOneRowOfItsCacheFolders) {
    LinuxHome h;
    h.file(".config/Code/Preferences", 0, "{}");
    // Four cache folders of 4 MiB each (4 << 20 bytes). The User folder made next to them holds
    // settings, so the exact list of paths checked below also proves that it is left alone.
    for (const char* sub : {"Cache", "Code Cache", "GPUCache", "logs"}) h.file(std::string(".config/Code/") + sub + "/f", 4 << 20);
    h.file(".config/Code/User/settings.json", 0, "{}");
    h.dir(".config/plain-tool/state");  // no profile marker: nothing to offer
    h.installed["code"] = "/usr/share/code/code";

    const auto s = h.scanner();
    const auto rows = SupportCachesSource::rowsOf(h.path(".config"), s->input(), true);
    ASSERT_EQ(rows.size(), 1u);
    const Candidate& code = rows[0];
    EXPECT_EQ(code.id, "appcache:Code");
    EXPECT_EQ(code.name, "VS Code cache");
    EXPECT_EQ(code.location, "~/.config/Code");
    EXPECT_EQ(code.note, "Rebuilt as you use VS Code");
    EXPECT_THAT(code.paths, UnorderedElementsAre(h.path(".config/Code/Cache"), h.path(".config/Code/Code Cache"),
                                                 h.path(".config/Code/GPUCache"), h.path(".config/Code/logs")));
    EXPECT_EQ(code.cacheKind, CacheKind::active) << "its application is installed (desktop id \"code\")";

    // Open: the running-application test by name, as for Application Support.
    h.runningApp("code", "Visual Studio Code");
    // A new scanner is made after runningApp(), so that its input includes the application. The
    // temporary scanner lives until the end of this full expression, long enough for rowsOf to
    // read its input.
    const auto open = SupportCachesSource::rowsOf(h.path(".config"), h.scanner()->input(), true);
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].note, "Rebuilt as you use VS Code" + middleDot + "open now");

    // Uninstalled, the folder is an orphan's; the whole scan offers one row.
    LinuxHome gone;
    // The same profile as above, but this home gets no entry in installed, which is what turns the
    // cache kind from active to orphan.
    gone.file(".config/Code/Preferences", 0, "{}");
    for (const char* sub : {"Cache", "Code Cache", "GPUCache", "logs"})
        gone.file(std::string(".config/Code/") + sub + "/f", 4 << 20);
    const auto found = gone.scanner()->run({});
    // The pointers lead into found, so found has to stay alive and unchanged while they are read.
    std::vector<const CleanItem*> vscode;
    for (const auto& f : found)
        if (f.name == "VS Code cache") vscode.push_back(&f);
    // Exactly one row shows that the whole scan doesn't offer the same folder twice, and the four
    // paths below show that the one row still covers every cache folder.
    ASSERT_EQ(vscode.size(), 1u);
    EXPECT_EQ(vscode[0]->cacheKind, CacheKind::orphan);
    EXPECT_EQ(vscode[0]->paths.size(), 4u);
}

TEST(LinuxAppCaches, AFlatpaksCacheIsItsApplicationsOrAnOrphans) {
    LinuxHome h;
    h.file(".var/app/com.spotify.Client/cache/data", 0, "x");
    h.file(".var/app/com.spotify.Client/config/prefs", 0, "x");
    // This application has a cache but no folder in either install location, so its row is an
    // orphan's. The next one has data but no cache folder and must give no row.
    h.file(".var/app/org.gone.Player/cache/data", 0, "x");
    h.dir(".var/app/org.example.NoCache/data");
    h.tree.folder("var/lib/flatpak/app/com.spotify.Client");

    const auto rows = SupportCachesSource::flatpakRows(h.scanner()->input());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].id, "appcache:com.spotify.Client");
    EXPECT_EQ(rows[0].name, "Spotify cache");
    EXPECT_EQ(rows[0].location, "~/.var/app/com.spotify.Client/cache");
    EXPECT_EQ(rows[0].paths, std::vector<std::string>{h.path(".var/app/com.spotify.Client/cache")});
    EXPECT_EQ(rows[0].cacheKind, CacheKind::active);
    EXPECT_EQ(rows[1].id, "appcache:org.gone.Player");
    // The catalogue returns nothing for this id, so the name is its last part: "org.gone.Player"
    // gives "Player".
    EXPECT_EQ(rows[1].name, "Player cache");
    EXPECT_EQ(rows[1].cacheKind, CacheKind::orphan);
    EXPECT_FALSE(rows[1].lastUsed);

    // Installed for the user alone counts as installed too.
    h.dir(".local/share/flatpak/app/org.gone.Player");
    // Index 1 relies on the row order checked above, where com.spotify.Client comes first. Only
    // the user's install folder was added in between, so the change of kind can come from nothing
    // else.
    EXPECT_EQ(SupportCachesSource::flatpakRows(h.scanner()->input())[1].cacheKind, CacheKind::active);
}

TEST(LinuxAppCaches, ConfigFoldersAreNamedAsTheDesktopNamesTheirApplication) {
    // Each case is a folder in ~/.config, the desktop id and name its application runs under, and
    // the row name expected. BraveSoftware shows that folder and desktop id may share no more than
    // a part.
    struct Case {
        const char* folder;
        const char* desktopID;
        const char* running;  // the catalogue entry's Name
        const char* name;
    };
    const Case cases[] = {
        {"google-chrome", "google-chrome", "Google Chrome", "Chrome cache"},
        {"microsoft-edge", "microsoft-edge", "Microsoft Edge", "Edge cache"},
        {"chromium", "chromium", "Chromium", "Chromium cache"},
        {"BraveSoftware", "brave-browser", "Brave Web Browser", "Brave cache"},
        {"Slack", "slack", "Slack", "Slack cache"},
        // Open by its desktop id alone: the entry's name holds neither folder nor application.
        {"discord", "discord", "Chat app", "Discord cache"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        LinuxHome h;
        // The cache lies one level down, in the Default profile, while Local State lies in the
        // folder above it. The row has to be found through that level and still be named after the
        // outer folder.
        const std::string base = std::string(".config/") + c.folder + "/Default/";
        h.file(std::string(".config/") + c.folder + "/Local State", 0, "{}");
        h.file(base + "Preferences", 0, "{}");
        h.file(base + "Cache/f", 0, "x");
        auto rows = SupportCachesSource::rowsOf(h.path(".config"), h.scanner()->input(), true);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].name, c.name);
        // Checked before runningApp() is called, so that the "open now" found in the second round
        // is known to come from the running application.
        EXPECT_FALSE(Text::contains(rows[0].note, "open now"));

        h.runningApp(c.desktopID, c.running);
        rows = SupportCachesSource::rowsOf(h.path(".config"), h.scanner()->input(), true);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_TRUE(Text::endsWith(rows[0].note, middleDot + "open now")) << rows[0].note;
        // Nothing was added to installed in this home, so a running application is enough to make
        // its cache active.
        EXPECT_EQ(rows[0].cacheKind, CacheKind::active);
    }
}

TEST(LinuxAppCaches, AnUninstalledFlatpakKeepsItsApplicationsName) {
    LinuxHome h;
    // Without a callback the name can't be asked for, and the last part of the id would give
    // "Client". The expected "Spotify" therefore has to come from the id in another way.
    h.ctx.catalogueName = nullptr;  // not installed: the catalogue has no entry
    h.file(".var/app/com.spotify.Client/cache/data", 0, "x");
    const auto rows = SupportCachesSource::flatpakRows(h.scanner()->input());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "Spotify cache");
    EXPECT_EQ(rows[0].note, "Rebuilt as you use Spotify");
    EXPECT_EQ(rows[0].cacheKind, CacheKind::orphan);
}

TEST(LinuxAppCaches, AFolderAnotherSourceReportsIsNotCollectedAgain) {
    LinuxHome h;
    h.file(".cache/chat/Cache/f", 0, "x");
    h.file(".config/chat/Preferences", 0, "{}");
    h.file(".config/chat/GPUCache/f", 0, "x");
    // A Flatpak's folder kept in ~/.cache through a link.
    h.file(".cache/chat-flatpak/cache/f", 0, "x");
    // The first argument is the link's target and the second is the link itself, relative to the
    // tree's root, hence the "home/" in front. The application's cache folder thus really lies in
    // ~/.cache/chat-flatpak.
    h.tree.symlink(h.path(".cache/chat-flatpak"), "home/.var/app/org.example.Chat");
    h.tree.symlink(h.path(".cache/chat/Cache"), "home/.config/chat/Cache");  // not followed anyway

    const auto s = h.scanner();
    const auto config = SupportCachesSource::rowsOf(h.path(".config"), s->input(), true);
    ASSERT_EQ(config.size(), 1u);
    EXPECT_EQ(config[0].paths, std::vector<std::string>{h.path(".config/chat/GPUCache")});
    // The path is written under ~/.config but leads through the link into ~/.cache, so it counts
    // as reported there. GPUCache is a real folder in ~/.config and doesn't.
    EXPECT_TRUE(SupportCachesSource::reportedElsewhere(h.path(".config/chat/Cache"), s->input()));
    EXPECT_FALSE(SupportCachesSource::reportedElsewhere(h.path(".config/chat/GPUCache"), s->input()));
    EXPECT_TRUE(SupportCachesSource::flatpakRows(s->input()).empty());
}

}  // namespace
}  // namespace kestrova::test
