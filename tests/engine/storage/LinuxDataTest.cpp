// The XDG base folders, Flatpak's and Snap's per-application folders as the
// Library's data folders, and the desktop applications' sizes with their data.
#include "engine/storage/StorageScan.h"

#include "engine/storage/Growth.h"

#include "tests/support/DiskUsage.h"
#include "tests/support/FakeTree.h"
#include "platform/DesktopEntries.h"
#include "platform/PackageDatabase.h"
#include "platform/PathText.h"

#include <sys/stat.h>

#include <map>

#include <gtest/gtest.h>

namespace kestrova {
namespace {

using test::du;
using test::MiB;
using test::own;

constexpr std::int64_t KiB = 1024;

// The scan takes a timer for its partial results. This one drops the callback it is given, so a
// test sees the final report and the speed of the machine cannot change the outcome.
class ManualTimer final : public PartialTimer {
public:
    void start(double, double, std::function<void()>) override {}
    void stop() override {}
};

std::string entry(const std::string& name, const std::string& exec, const std::string& more = "") {
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\n" + more;
}

// A home and a system root: desktop entries in the root's data folder, a
// Debian package database, a Flatpak installed for the user, a program
// under /opt and an AppImage.
struct LinuxHome {
    // The tree comes first, as the home folder is made in it. The catalogue and the package
    // database stay empty until the constructor has written the files they are to read.
    test::FakeTree t{"linux-data"};
    std::string home = t.folder("home");
    std::unique_ptr<DesktopEntries> catalogue;
    std::unique_ptr<PackageDatabase> packages;

    LinuxHome() {
        // The files stand for the rules the tests check: data folders, tool folders, the Flatpak
        // repository, an installed Flatpak and one without an entry, the Trash, a hidden folder, a
        // loose file in .config. They hold 16 KiB each, so a unit that is missed or counted twice
        // shows in the byte sums.
        for (const char* f : {".local/share/Steam/steamapps/game.pak", ".local/bin/tool", ".local/pipx/venv/lib",
                              ".local/share/pnpm/store/v3/blob", ".local/share/flatpak/repo/objects/ab/obj",
                              ".local/share/flatpak/app/com.spotify.Client/current/files/spotify",
                              ".local/share/flatpak/app/org.gone.App/files/gone",
                              ".local/share/Trash/files/old", ".local/share/.hidden/x",
                              ".config/Code/Cache/data_0", ".config/Code/Preferences", ".config/mimeapps.list",
                              ".cache/pip/wheels/w", ".cache/huggingface/hub/model", ".cache/puppeteer/chrome",
                              ".cache/mozilla/firefox/cache2", ".var/app/com.spotify.Client/cache/c",
                              ".var/app/com.spotify.Client/config/c", ".mozilla/firefox/profile/places",
                              ".steam/registry.vdf", "snap/firefox/common/c"})
            t.file(std::string("home/") + f, 16 * KiB, "x");
        // Firefox's package: a hard-linked pair, and a folder and a link it
        // lists too, which count nothing of their own. Two entries of it.
        t.file("usr/lib/firefox-esr/firefox-esr", 64 * KiB, "x");
        t.file("usr/lib/firefox-esr/libxul.so", 256 * KiB, "x");
        t.hardLink("usr/lib/firefox-esr/libxul.so", "usr/lib/firefox-esr/libxul-copy.so");
        // The entries give the bare command firefox-esr, found through usr/bin. This link leads
        // from there to the program under usr/lib, which is how an entry is matched with the
        // package's own program.
        t.symlink("../lib/firefox-esr/firefox-esr", "usr/bin/firefox-esr");
        t.file("usr/share/applications/firefox-esr.desktop", 0, entry("Firefox ESR", "firefox-esr %u"));
        t.file("usr/share/applications/firefox-esr-safe.desktop", 0,
               entry("Firefox Safe Mode", "firefox-esr --safe-mode"));
        // Hidden from menus, and owned by gnome-settings though it runs Firefox's program: it must
        // give neither an application of its own nor another name for Firefox ESR.
        t.file("usr/share/applications/settings.desktop", 0, entry("Settings", "firefox-esr", "NoDisplay=true\n"));
        // First by id, but the entry running the package's own program names it.
        t.file("usr/share/applications/browser-private.desktop", 0, entry("Private Browsing", "private-browser"));
        t.file("opt/code/code", 128 * KiB, "x");
        t.file("opt/code/resources/app.asar", 64 * KiB, "x");
        t.file("usr/share/applications/code.desktop", 0, entry("Visual Studio Code", t.path("opt/code/code")));
        // The X-Flatpak key ties the entry to the folder of the same name under the user's Flatpak
        // applications. The command it runs is flatpak itself, which is not the application's own
        // program.
        t.file("usr/share/applications/com.spotify.Client.desktop", 0,
               entry("Spotify", "/usr/bin/flatpak run com.spotify.Client", "X-Flatpak=com.spotify.Client\n"));
        t.file("home/Apps/Tool.AppImage", 32 * KiB, "x");
        ::chmod(t.path("home/Apps/Tool.AppImage").c_str(), 0755);
        t.file("usr/share/applications/tool.desktop", 0, entry("Tool", t.path("home/Apps/Tool.AppImage")));
        // This carries the id the fixture passes as the program's own, so it is left out of the
        // applications. The next entry is left out because the program it names does not exist.
        t.file("usr/share/applications/app.kestrova.Kestrova.desktop", 0, entry("Kestrova", "kestrova"));
        t.file("usr/share/applications/stray.desktop", 0, entry("Stray", "/nowhere/stray"));
        ::chmod(t.path("usr/lib/firefox-esr/firefox-esr").c_str(), 0755);
        ::chmod(t.path("opt/code/code").c_str(), 0755);

        std::string list;
        // The list names ten paths: the root, a folder, a link and a file that does not exist
        // stand beside the regular files. All ten are kept as the package's files, but only the
        // regular ones add bytes. Paths get the tree's prefix because the database holds absolute
        // ones.
        for (const char* f : {"/.", "usr/lib/firefox-esr", "usr/lib/firefox-esr/firefox-esr", "usr/lib/firefox-esr/libxul.so",
                              "usr/lib/firefox-esr/libxul-copy.so", "usr/bin/firefox-esr",
                              "usr/share/applications/firefox-esr.desktop",
                              "usr/share/applications/firefox-esr-safe.desktop",
                              "usr/share/applications/browser-private.desktop", "usr/share/missing"})
            list += (f[0] == '/' ? std::string(f) : t.path(f)) + "\n";
        t.file("var/lib/dpkg/info/firefox-esr.list", 0, list);
        t.file("var/lib/dpkg/info/gnome-settings.list", 0, t.path("usr/share/applications/settings.desktop") + "\n");
        t.file("var/lib/dpkg/status", 0,
               "Package: firefox-esr\nStatus: install ok installed\nVersion: 115.6.0esr-1\n\n"
               "Package: gnome-settings\nStatus: install ok installed\nVersion: 43\n");

        // Made after the files are written, so whatever is read, at once or later, is there. The
        // program search path is the tree's usr/bin alone; with the machine's own path, an
        // installed firefox-esr could answer instead.
        catalogue = std::make_unique<DesktopEntries>(
            DesktopEntries::Sources{{t.path("usr/share")}, "", t.path("usr/bin")});
        packages = std::make_unique<PackageDatabase>(t.path("var/lib/dpkg"));
    }

    std::vector<InstalledApp> installed() {
        return InstalledApps::find(*catalogue, *packages, places(), "app.kestrova.Kestrova");
    }

    // The first three places are the system root, the user's Flatpak applications and the home.
    // The last lists folders already taken by other units; it is empty here, so no folder is ruled
    // out for a program on that account.
    InstalledApps::Places places() const { return {t.root(), home + "/.local/share/flatpak/app", home, {}}; }

    // The Applications folder named here is not created, so the applications in a plan come from
    // the installed list. The name lookup captures this fixture, which therefore has to outlive
    // the context and any plan or scan made from it.
    StoragePlanContext context() {
        StoragePlanContext c;
        c.home = home;
        c.paths.applicationFolders = {t.path("Applications")};
        c.paths.applications = t.path("Applications");
        c.paths.assetFolders = {};
        c.trashFolder = home + "/.local/share/Trash";
        c.catalogueName = [this](const std::string& id) -> std::optional<std::string> {
            if (const DesktopEntry* e = InstalledApps::entryOf(*catalogue, id)) return e->name;
            return std::nullopt;
        };
        c.installed = installed();
        return c;
    }
};

// The list is compared by position: the packaged application comes first, then the others by id.
// The path is also the key an application is known by: the entry's file for a package, whose files
// lie in many folders, the program's folder for an unpacked one, the Flatpak's folder, or the
// AppImage itself.
TEST(LinuxDataPlan, DesktopApplicationsAndTheirInstallations) {
    LinuxHome f;
    const auto apps = f.installed();
    struct Case {
        const char* id;
        const char* name;
        std::string path;
        std::size_t files;
        std::optional<std::string> program;
    } cases[] = {
        // Two entries of one package: one application, named by the one
        // running its program, keyed by its file.
        {"firefox-esr", "Firefox ESR", f.t.path("usr/share/applications/firefox-esr.desktop"), 10,
         f.t.path("usr/lib/firefox-esr/firefox-esr")},
        {"code", "Visual Studio Code", f.t.path("opt/code"), 0, f.t.path("opt/code/code")},
        {"com.spotify.Client", "Spotify", f.home + "/.local/share/flatpak/app/com.spotify.Client", 0, std::nullopt},
        {"tool", "Tool", f.t.path("home/Apps/Tool.AppImage"), 0, f.t.path("home/Apps/Tool.AppImage")},
    };
    std::string found;
    for (const auto& a : apps) found += a.id + " ";
    ASSERT_EQ(apps.size(), std::size(cases)) << "no NoDisplay entry, not ours, none without an installation: "
                                             << found;
    for (std::size_t i = 0; i < apps.size(); ++i) {
        SCOPED_TRACE(cases[i].id);
        EXPECT_EQ(apps[i].id, cases[i].id);
        EXPECT_EQ(apps[i].name, cases[i].name);
        EXPECT_EQ(apps[i].path, cases[i].path);
        EXPECT_EQ(apps[i].files.size(), cases[i].files);
        EXPECT_EQ(apps[i].program, cases[i].program);
    }
}

// Finds a unit by its exact path, or gives null, which the tests use to show that a folder is no
// unit. The pointer leads into the vector passed in, so the plan has to stay alive while it is
// used.
const StorageUnit* unitAt(const std::vector<StorageUnit>& units, const std::string& path) {
    for (const auto& u : units)
        if (u.path == path) return &u;
    return nullptr;
}

TEST(LinuxDataPlan, DataFoldersAreAppDataAndToolsStayDeveloperTools) {
    LinuxHome f;
    const std::string& h = f.home;
    // The plan turns folders into units, and each unit names the row it adds to through item. An
    // application's data folder is its own row, while five units under .local share the row Local
    // tools and three under .cache share Tool caches. Those folders are split because application
    // data lies in them too: .cache/mozilla is Firefox's.
    const StoragePlan plan = StoragePlan::build(f.context());
    const std::string local = h + "/.local", cache = h + "/.cache";
    struct Case {
        std::string path;
        StorageKind kind;
        std::string item;
        const char* name;
        std::optional<std::string> detail;
        // Units with this set take hard-linked files ahead of the others. The repository under
        // .local/share/flatpak has it off and the installed Flatpak has it on, so a file they
        // share counts for the application and not for the repository.
        bool first;
    } cases[] = {
        {h + "/.local/share/Steam", StorageKind::appData, h + "/.local/share/Steam", "Steam",
         "~/.local/share", false},
        {h + "/.config/Code", StorageKind::appData, h + "/.config/Code", "VS Code", "~/.config", false},
        {h + "/.config/mimeapps.list", StorageKind::appData, h + "/.config/mimeapps.list", "mimeapps.list",
         "~/.config", false},
        {h + "/.cache/mozilla", StorageKind::appData, h + "/.cache/mozilla", "Firefox", "~/.cache", false},
        {h + "/.var/app/com.spotify.Client", StorageKind::appData, h + "/.var/app/com.spotify.Client",
         "Spotify", "~/.var/app", false},
        {h + "/snap/firefox", StorageKind::appData, h + "/snap/firefox", "Firefox", "~/snap", false},
        {h + "/.mozilla", StorageKind::appData, h + "/.mozilla", "Firefox", "~", false},
        {h + "/.steam", StorageKind::appData, h + "/.steam", "Steam", "~", false},
        // What stays with the tool rows, adding to one row each.
        {h + "/.local/bin", StorageKind::developer, local, "Local tools", std::nullopt, true},
        {h + "/.local/pipx", StorageKind::developer, local, "Local tools", std::nullopt, true},
        {h + "/.local/share/pnpm", StorageKind::developer, local, "Local tools", std::nullopt, true},
        {h + "/.local/share/flatpak/repo", StorageKind::developer, local, "Local tools", std::nullopt, false},
        {h + "/.local/share/flatpak/app/org.gone.App", StorageKind::developer, local, "Local tools",
         std::nullopt, false},
        {h + "/.cache/pip", StorageKind::developer, cache, "Tool caches", std::nullopt, false},
        {h + "/.cache/huggingface", StorageKind::developer, cache, "Tool caches", std::nullopt, false},
        {h + "/.cache/puppeteer", StorageKind::developer, cache, "Tool caches", std::nullopt, false},
        {h + "/.local/share/Trash", StorageKind::trash, h + "/.local/share/Trash", "Trash", std::nullopt,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto* u = unitAt(plan.main, c.path);
        ASSERT_TRUE(u);
        EXPECT_EQ(u->kind, c.kind);
        EXPECT_EQ(u->item, c.item);
        EXPECT_EQ(u->name, c.name);
        EXPECT_EQ(u->detail, c.detail);
        EXPECT_EQ(u->first, c.first);
    }
    // Folders split into units are no units themselves; the Trash has one
    // unit only; an installed Flatpak is an application; hidden data folders
    // are left out as in the Library.
    for (const std::string& path : {h + "/.local", h + "/.local/share", h + "/.cache", h + "/.config", h + "/.var",
                                   h + "/.var/app", h + "/snap", h + "/.local/share/flatpak",
                                   h + "/.local/share/flatpak/app/com.spotify.Client", h + "/.local/share/.hidden"})
        EXPECT_FALSE(unitAt(plan.main, path)) << path;
    int trash = 0;
    // Adds one per trash unit, as a comparison counts as 0 or 1: the Trash lies inside
    // .local/share and must not come up again as a data folder there.
    for (const auto& u : plan.main) trash += u.kind == StorageKind::trash;
    EXPECT_EQ(trash, 1);

    ASSERT_EQ(plan.apps.size(), 4u);
    EXPECT_EQ(plan.apps[0].name, "Firefox ESR");
    EXPECT_EQ(plan.apps[0].files.size(), 10u);
    EXPECT_FALSE(plan.apps[0].first);
    EXPECT_TRUE(plan.apps[2].first) << "a Flatpak's links into its repository count for it";
}

TEST(LinuxDataPlan, DataFoldersAreNamedAsTheDesktopNamesTheirApplication) {
    LinuxHome f;
    const std::string& h = f.home;
    // Three sources of names show in the table: well-known folders such as .config/google-chrome,
    // which has no entry here; an entry's name, as for .config/tool; and the folder's own name
    // where neither fits, as for xfce4. The kind is settled separately: .cache/yarn belongs to the
    // tools and .cache/JetBrains does not.
    struct Case {
        const char* folder;
        const char* name;
        StorageKind kind;
    } cases[] = {
        {".config/google-chrome", "Chrome", StorageKind::appData},
        {".config/microsoft-edge", "Edge", StorageKind::appData},
        {".config/BraveSoftware", "Brave", StorageKind::appData},
        {".config/chromium", "Chromium", StorageKind::appData},
        {".config/mozilla", "Firefox", StorageKind::appData},
        {".thunderbird", "Thunderbird", StorageKind::appData},
        {".config/spotify", "Spotify", StorageKind::appData},
        {".config/Slack", "Slack", StorageKind::appData},
        {".config/discord", "Discord", StorageKind::appData},
        {".var/app/com.valvesoftware.Steam", "Steam", StorageKind::appData},
        {".var/app/org.gone.Player", "org.gone.Player", StorageKind::appData},
        {"snap/code", "VS Code", StorageKind::appData},
        // The catalogue's name for a folder named by an entry's desktop id.
        {".config/tool", "Tool", StorageKind::appData},
        {".config/xfce4", "xfce4", StorageKind::appData},
        // Package managers' and build tools' caches are developer tools.
        {".cache/yarn", "Tool caches", StorageKind::developer},
        {".cache/go-build", "Tool caches", StorageKind::developer},
        {".cache/pnpm", "Tool caches", StorageKind::developer},
        {".cache/node-gyp", "Tool caches", StorageKind::developer},
        {".cache/ms-playwright", "Tool caches", StorageKind::developer},
        {".cache/JetBrains", "JetBrains", StorageKind::appData},
    };
    for (const auto& c : cases) f.t.file("home/" + std::string(c.folder) + "/f", 0, "x");
    const StoragePlan plan = StoragePlan::build(f.context());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const auto* u = unitAt(plan.main, h + "/" + c.folder);
        ASSERT_TRUE(u);
        EXPECT_EQ(u->name, c.name);
        EXPECT_EQ(u->kind, c.kind);
    }
}

// This week names an application's folder as Storage does, with its own
// " data" or " cache" after the name.
TEST(LinuxDataGrowth, PlacesAreNamedAsStorageNamesTheirFolders) {
    LinuxHome f;
    // Storage tells the place apart from the name, in a detail such as ~/.cache, while Growth puts
    // it into the name: .cache/mozilla is Firefox to one and Firefox cache to the other.
    struct Case {
        const char* folder;
        const char* storage;
        const char* growth;
    } cases[] = {
        {".var/app/com.spotify.Client", "Spotify", "Spotify data"},
        {".var/app/com.valvesoftware.Steam", "Steam", "Steam data"},
        {".cache/mozilla", "Firefox", "Firefox cache"},
        {".cache/google-chrome", "Chrome", "Chrome cache"},
        {".config/google-chrome", "Chrome", "Chrome data"},
        {".config/Code", "VS Code", "VS Code data"},
        {".local/share/TelegramDesktop", "Telegram", "Telegram data"},
        {"snap/code", "VS Code", "VS Code data"},
        {".mozilla", "Firefox", "Firefox data"},
        {".thunderbird", "Thunderbird", "Thunderbird data"},
    };
    for (const auto& c : cases) f.t.file("home/" + std::string(c.folder) + "/f", 16 * KiB, "x");
    const StoragePlan plan = StoragePlan::build(f.context());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const auto* u = unitAt(plan.main, f.home + "/" + c.folder);
        ASSERT_TRUE(u);
        EXPECT_EQ(u->name, c.storage);
        // One folder per home, since a report keeps only its five biggest places.
        test::FakeTree t("linux-growth");
        t.file("home/" + std::string(c.folder) + "/f", 16 * KiB, "x");
        // The scan time lies a minute ahead, so the file just written falls before it and counts
        // as this week's growth. The tree's home holds one file, hence one place.
        const GrowthReport r = Growth::scan(t.path("home"), SystemClock::shared().now() + 60);
        ASSERT_EQ(r.biggest.size(), 1u);
        EXPECT_EQ(r.biggest[0].name, c.growth);
        EXPECT_EQ(r.biggest[0].location, "~/" + std::string(c.folder));
        EXPECT_EQ(r.biggest[0].bucket, GrowthBucket::appData);
    }
}

// Runs a whole scan with the machine kept out: no system volumes, a disk with fixed figures, and a
// timer that never fires. The floor is the size from which a single file is listed among the
// biggest; a test with smaller files passes a lower one.
StorageReport scanOf(StoragePlanContext context, std::int64_t floor = StorageScan::bigFileFloor) {
    StorageScan::Options o;
    o.plan = std::move(context);
    o.floor = floor;
    o.timer = std::make_unique<ManualTimer>();
    o.volumes = [] { return std::optional<SystemVolumes>(); };
    o.disk = [](const std::string&) { return DiskInfo{"Disk", 1000 * GB, 400 * GB}; };
    o.threads = 3;
    ScanToken token;
    StorageScan scan(token, std::move(o));
    return scan.run({});
}

TEST(LinuxDataScan, RowsAndApplicationsWithTheirData) {
    LinuxHome f;
    const std::string& h = f.home;
    const StorageReport r = scanOf(f.context());

    // Rows are looked up by the path that serves as their key, which for the shared tool rows is
    // .local or .cache, a folder that is no unit itself.
    auto row = [&](const std::string& key) -> const StorageItem* {
        for (const auto& c : r.categories)
            for (const auto& i : c.items)
                if (i.path == key) return &i;
        return nullptr;
    };
    auto kindOf = [&](const std::string& key) {
        for (const auto& c : r.categories)
            for (const auto& i : c.items)
                if (i.path == key) return c.kind;
        // Falls back to a real kind, so the result means something only for a key that row() has
        // found; the loop asserts that first.
        return StorageKind::other;
    };
    // Bytes are worked out from the tree itself, not written as numbers, because blocks and folder
    // sizes differ between file systems. du sums a folder with all it holds, own takes one entry
    // alone. Local tools is the sum of its five units, without .local/share, which is split.
    struct Case {
        std::string key;
        StorageKind kind;
        const char* name;
        std::int64_t bytes;
    } cases[] = {
        {h + "/.local/share/Steam", StorageKind::appData, "Steam", du(h + "/.local/share/Steam")},
        {h + "/.config/Code", StorageKind::appData, "VS Code", du(h + "/.config/Code")},
        {h + "/.cache/mozilla", StorageKind::appData, "Firefox", du(h + "/.cache/mozilla")},
        {h + "/.var/app/com.spotify.Client", StorageKind::appData, "Spotify",
         du(h + "/.var/app/com.spotify.Client")},
        {h + "/.local", StorageKind::developer, "Local tools",
         du(h + "/.local/bin") + du(h + "/.local/pipx") + du(h + "/.local/share/pnpm") +
             du(h + "/.local/share/flatpak/repo") + du(h + "/.local/share/flatpak/app/org.gone.App")},
        {h + "/.cache", StorageKind::developer, "Tool caches",
         du(h + "/.cache/pip") + du(h + "/.cache/huggingface") + du(h + "/.cache/puppeteer")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const StorageItem* i = row(c.key);
        ASSERT_TRUE(i);
        EXPECT_EQ(kindOf(c.key), c.kind);
        EXPECT_EQ(i->name, c.name);
        EXPECT_EQ(i->bytes, c.bytes);
    }

    ASSERT_EQ(r.apps.size(), 4u);
    auto app = [&](const std::string& name) -> const AppSize* {
        for (const auto& a : r.apps)
            if (a.name == name) return &a;
        return nullptr;
    };
    const AppSize* firefox = app("Firefox ESR");
    ASSERT_TRUE(firefox);
    EXPECT_EQ(firefox->bundleID, std::optional<std::string>("firefox-esr"));
    // The package's regular files, the hard-linked pair once.
    EXPECT_EQ(firefox->path, f.t.path("usr/share/applications/firefox-esr.desktop"));
    // Five of the ten listed paths add bytes. libxul-copy.so is the same file as libxul.so, so
    // adding up all the names would count its 256 KiB twice.
    EXPECT_EQ(firefox->appBytes, own(f.t.path("usr/lib/firefox-esr/firefox-esr")) +
                                     own(f.t.path("usr/lib/firefox-esr/libxul.so")) +
                                     own(f.t.path("usr/share/applications/firefox-esr.desktop")) +
                                     own(f.t.path("usr/share/applications/firefox-esr-safe.desktop")) +
                                     own(f.t.path("usr/share/applications/browser-private.desktop")));
    // Data is gathered from folders whose rows still stand on their own: .mozilla and
    // .cache/mozilla are rows and show again here as what Firefox uses. snap/firefox is a Firefox
    // unit as well but is not added to the packaged application.
    EXPECT_EQ(firefox->dataBytes, du(h + "/.mozilla") + du(h + "/.cache/mozilla"));
    const AppSize* code = app("Visual Studio Code");
    ASSERT_TRUE(code);
    EXPECT_EQ(code->appBytes, du(f.t.path("opt/code")));
    EXPECT_EQ(code->dataBytes, du(h + "/.config/Code"));
    const AppSize* spotify = app("Spotify");
    ASSERT_TRUE(spotify);
    EXPECT_EQ(spotify->appBytes, du(h + "/.local/share/flatpak/app/com.spotify.Client"));
    EXPECT_EQ(spotify->dataBytes, du(h + "/.var/app/com.spotify.Client"));
    const AppSize* tool = app("Tool");
    ASSERT_TRUE(tool);
    EXPECT_EQ(tool->appBytes, own(f.t.path("home/Apps/Tool.AppImage")));
    // It lies in the home folder too, and counts once: for the application.
    const StorageItem* apps = row(h + "/Apps");
    ASSERT_TRUE(apps);
    // What is left of the row is the folder's own entry, since the AppImage, its one file, went to
    // the application.
    EXPECT_EQ(apps->bytes, own(h + "/Apps"));
    // Application units give no big files, however big their files are.
    for (const auto& b : r.biggest) EXPECT_NE(b.category, StorageKind::apps) << b.path;
}

TEST(LinuxDataScan, PackagesFoundBesideTheWalkGiveTheSameReport) {
    LinuxHome f;
    const StorageReport before = scanOf(f.context());
    // This context splits the search in two: applications without a package are known before the
    // scan, and the callback supplies the packaged ones while it runs, so the fixture it refers to
    // has to live until then. The report must match the one from a full list, in order as well as
    // in bytes.
    StoragePlanContext c = f.context();
    c.installed = InstalledApps::withoutPackages(*f.catalogue, f.places(), "app.kestrova.Kestrova");
    c.packaged = [&f] {
        return InstalledApps::fromPackages(*f.catalogue, *f.packages, f.places(), "app.kestrova.Kestrova");
    };
    EXPECT_EQ(c.installed.size(), 3u) << "Firefox ESR's package is read beside the walk";
    const StorageReport beside = scanOf(std::move(c));
    ASSERT_EQ(beside.apps.size(), before.apps.size());
    for (std::size_t i = 0; i < before.apps.size(); ++i) {
        SCOPED_TRACE(before.apps[i].name);
        EXPECT_EQ(beside.apps[i].name, before.apps[i].name);
        EXPECT_EQ(beside.apps[i].path, before.apps[i].path);
        EXPECT_EQ(beside.apps[i].bundleID, before.apps[i].bundleID);
        EXPECT_EQ(beside.apps[i].appBytes, before.apps[i].appBytes);
        EXPECT_EQ(beside.apps[i].dataBytes, before.apps[i].dataBytes);
    }
    ASSERT_EQ(beside.categories.size(), before.categories.size());
    for (std::size_t i = 0; i < before.categories.size(); ++i) {
        EXPECT_EQ(beside.categories[i].kind, before.categories[i].kind);
        EXPECT_EQ(beside.categories[i].bytes, before.categories[i].bytes);
    }
}

// Applications no package installed (unpacked from an archive, with an
// entry of their own), one whose entry another package installed, and
// entries that try to pass a path for a Flatpak id.
struct UnpackagedHome {
    test::FakeTree t{"unpackaged"};
    std::string home = t.folder("home");
    std::string apps = "home/.local/share/applications/";
    std::unique_ptr<DesktopEntries> catalogue;
    std::unique_ptr<PackageDatabase> packages;

    void program(const std::string& rel, std::int64_t bytes = 32 * KiB) {
        t.file(rel, bytes, "#!/bin/sh\n");
        ::chmod(t.path(rel).c_str(), 0755);
    }

    UnpackagedHome() {
        // The program lies right in the application's folder, so that folder, with lib below it,
        // is the application. photo.jpg lies one level up and stays with Downloads.
        program("home/Downloads/blender-4.0/blender");
        t.file("home/Downloads/blender-4.0/lib/cycles.so", 128 * KiB, "x");
        t.file("home/Downloads/photo.jpg", 16 * KiB, "x");
        t.file(apps + "blender.desktop", 0, entry("Blender", t.path("home/Downloads/blender-4.0/blender")));
        // The program lies in a bin folder, so the application is the folder above, foo-1.0, and
        // share/foo counts with it. notes.txt beside that folder stays with tools.
        program("home/tools/foo-1.0/bin/foo");
        t.file("home/tools/foo-1.0/share/foo/data", 64 * KiB, "x");
        t.file("home/tools/notes.txt", 16 * KiB, "x");
        t.file(apps + "foo.desktop", 0, entry("Foo", t.path("home/tools/foo-1.0/bin/foo")));
        // Here bin is the user's shared .local/bin with another program in it, so the step up
        // would take in all of .local. The program counts alone.
        program("home/.local/bin/notes");
        t.file("home/.local/bin/other", 16 * KiB, "x");
        t.file(apps + "notes.desktop", 0, entry("Notes", "notes"));
        // The same shape as Foo, under usr/local and found by its bare name: the folder above bin
        // is Zed's own, whereas tiny below lies in the shared usr/local/bin.
        program("usr/local/zed/bin/zed");
        t.file("usr/local/zed/lib/zed.so", 64 * KiB, "x");
        t.file("usr/share/applications/dev.zed.Zed.desktop", 0, entry("Zed", "zed"));
        program("usr/local/bin/tiny");
        t.file("usr/share/applications/tiny.desktop", 0, entry("Tiny", "tiny"));
        // An entry of one package running another package's program.
        program("usr/bin/thunderbird");
        // The mail entry belongs to mail-integration, which lists no program. Its command leads to
        // thunderbird, so the size comes from that package while the key stays mail.desktop. Going
        // by the entry's package would miss this 256 KiB library.
        t.file("usr/lib/thunderbird/libxul.so", 256 * KiB, "x");
        t.file("usr/share/applications/mail.desktop", 0, entry("Mail", "thunderbird %u"));
        t.file("var/lib/dpkg/info/mail-integration.list", 0,
               "/.\n" + t.path("usr/share/applications/mail.desktop") + "\n");
        t.file(
            "var/lib/dpkg/info/thunderbird.list", 0,
            "/.\n" + t.path("usr/bin/thunderbird") + "\n" + t.path("usr/lib/thunderbird/libxul.so") + "\n");
        // An entry running a shell is sized by its own package, not the shell's.
        program("usr/bin/sh");
        // Going from program to package would give this one all of dash, which belongs to the
        // shell. A shell is therefore passed over and the entry's own package is used.
        t.file("usr/share/applications/script.desktop", 0, entry("Script", "sh -c 'echo hi'"));
        t.file("var/lib/dpkg/info/script.list", 0, t.path("usr/share/applications/script.desktop") + "\n");
        t.file("var/lib/dpkg/info/dash.list", 0, t.path("usr/bin/sh") + "\n");
        // Ids that climb out of the Flatpak folders or lead out through a link.
        program("usr/bin/flatpak");
        t.file("var/lib/dpkg/info/flatpak.list", 0, t.path("usr/bin/flatpak") + "\n");
        t.folder("var/lib/flatpak/app");
        t.folder("home/.local/share/flatpak/app");
        t.symlink(t.root(), "home/.local/share/flatpak/app/org.link.App");
        // From home/.local/share/flatpak/app, five steps up pass flatpak, share, .local and home
        // and end at the tree's root. Joined as a path, this id would make the whole root the
        // application, so the entry yields none.
        t.file(apps + "tiny-tool.desktop", 0,
               entry("Tiny Tool", "flatpak run x", "X-Flatpak=../../../../..\n"));
        // The id is a plain name here, but the folder of that name is a link to the root, so where
        // it leads matters as well as how the id is spelled.
        t.file(apps + "linked.desktop", 0,
               entry("Linked", "flatpak run org.link.App", "X-Flatpak=org.link.App\n"));
        t.file("var/lib/dpkg/status", 0, "");

        // The home's entries and the system's are read together, and each folder a bare command is
        // looked for in belongs to the tree, so the machine's programs cannot match.
        catalogue = std::make_unique<DesktopEntries>(
            DesktopEntries::Sources{{t.path("home/.local/share"), t.path("usr/share")},
                                    "",
                                    t.path("usr/bin") + ":" + t.path("usr/local/bin") + ":" +
                                        t.path("usr/local/zed/bin") + ":" + t.path("home/.local/bin")});
        packages = std::make_unique<PackageDatabase>(t.path("var/lib/dpkg"));
    }

    InstalledApps::Places places() const { return {t.root(), home + "/.local/share/flatpak/app", home, {}}; }
    std::vector<InstalledApp> installed() {
        return InstalledApps::find(*catalogue, *packages, places(), "app.kestrova.Kestrova");
    }
};

TEST(LinuxDataPlan, UnpackagedApplicationsAndAnotherPackagesProgram) {
    UnpackagedHome f;
    std::map<std::string, InstalledApp> byName;
    for (auto& a : f.installed()) byName.emplace(a.name, a);
    struct Case {
        const char* name;
        std::string path;
        // An empty list means the application is a folder or a file on disk; a filled one means it
        // is sized by a package's list. Mail has the three lines of thunderbird and not its own
        // entry, Script its single entry and nothing of dash.
        std::vector<std::string> files;
    } cases[] = {
        // The folder of its program, or the one above its bin folder.
        {"Blender", f.t.path("home/Downloads/blender-4.0"), {}},
        {"Foo", f.t.path("home/tools/foo-1.0"), {}},
        {"Zed", f.t.path("usr/local/zed"), {}},
        // A program in a folder many programs share counts alone.
        {"Notes", f.t.path("home/.local/bin/notes"), {}},
        {"Tiny", f.t.path("usr/local/bin/tiny"), {}},
        // The program's package, keyed by the entry that names it.
        {"Mail",
         f.t.path("usr/share/applications/mail.desktop"),
         {"/.", f.t.path("usr/bin/thunderbird"), f.t.path("usr/lib/thunderbird/libxul.so")}},
        {"Script",
         f.t.path("usr/share/applications/script.desktop"),
         {f.t.path("usr/share/applications/script.desktop")}},
    };
    std::string found;
    for (const auto& [name, a] : byName) found += name + "=" + a.path + " ";
    EXPECT_EQ(byName.size(), std::size(cases)) << "no Flatpak out of its folders: " << found;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto it = byName.find(c.name);
        ASSERT_NE(it, byName.end());
        EXPECT_EQ(it->second.path, c.path);
        EXPECT_EQ(it->second.files, c.files);
    }
    EXPECT_FALSE(byName.contains("Tiny Tool")) << byName["Tiny Tool"].path;
    EXPECT_FALSE(byName.contains("Linked")) << byName["Linked"].path;
}

TEST(LinuxDataPlan, AFolderHoldingAnotherApplicationsProgramIsNotItsOwn) {
    test::FakeTree t("others-programs");
    const std::string home = t.folder("home");
    // Each pair is an entry's id, also used as its name, and its program. a-one and b-one-settings
    // lead to the same folder, one directly and one from its bin, so five entries give four
    // applications, and the first id names the shared one.
    const std::pair<const char*, const char*> entries[] = {{"a-one", "apps/one/one"},
                                                           {"b-one-settings", "apps/one/bin/settings"},
                                                           {"c-two", "apps/two"},
                                                           {"d-game", "games/Game.AppImage"},
                                                           {"e-launcher", "games/launcher"}};
    for (const auto& [id, rel] : entries) {
        t.file("home/" + std::string(rel), 16 * KiB, "#!/bin/sh\n");
        ::chmod(t.path("home/" + std::string(rel)).c_str(), 0755);
        t.file("home/.local/share/applications/" + std::string(id) + ".desktop", 0,
               entry(id, t.path("home/" + std::string(rel))));
    }
    const DesktopEntries catalogue(
        DesktopEntries::Sources{{t.path("home/.local/share")}, "", t.path("usr/bin")});
    const InstalledApps::Places places{t.root(), home + "/.local/share/flatpak/app", home, {}};
    std::map<std::string, InstalledApp> byName;
    for (auto& a : InstalledApps::withoutPackages(catalogue, places, "app.kestrova.Kestrova"))
        byName.emplace(a.name, a);
    struct Case {
        const char* name;
        std::string path;
        // Set when the application is its program file and no folder is claimed for it. For c-two
        // the folder would be apps, which holds apps/one, so claiming it would count a-one's bytes
        // twice.
        bool alone;
    } cases[] = {
        // Two programs of one folder: one application, that folder.
        {"a-one", home + "/apps/one", false},
        // A folder holding another application's folder is not this one's.
        {"c-two", home + "/apps/two", true},
        // An AppImage is its file either way; the folder it lies in holds
        // another application's program, so it is counted there.
        {"d-game", home + "/games/Game.AppImage", true},
        // Nor one holding another application's AppImage.
        {"e-launcher", home + "/games/launcher", true},
    };
    EXPECT_EQ(byName.size(), std::size(cases));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(byName.contains(c.name));
        EXPECT_EQ(byName[c.name].path, c.path);
        EXPECT_EQ(byName[c.name].programAlone, c.alone);
    }
}

TEST(LinuxDataScan, AnUnpackedApplicationCountsOnceForItself) {
    UnpackagedHome f;
    const std::string& h = f.home;
    StoragePlanContext c;
    c.home = h;
    c.paths.applicationFolders = {f.t.path("Applications")};
    c.paths.applications = f.t.path("Applications");
    c.paths.assetFolders = {};
    c.trashFolder = h + "/.local/share/Trash";
    c.installed = InstalledApps::withoutPackages(*f.catalogue, f.places(), "app.kestrova.Kestrova");
    c.packaged = [&f] {
        return InstalledApps::fromPackages(*f.catalogue, *f.packages, f.places(), "app.kestrova.Kestrova");
    };
    const StorageReport r = scanOf(std::move(c));

    std::map<std::string, const AppSize*> apps;
    for (const auto& a : r.apps) apps[a.name] = &a;
    for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::int64_t>>{
             {"Blender", du(h + "/Downloads/blender-4.0")},
             {"Foo", du(h + "/tools/foo-1.0")},
             {"Notes", own(h + "/.local/bin/notes")},
             {"Zed", du(f.t.path("usr/local/zed"))},
             {"Mail",
              own(f.t.path("usr/bin/thunderbird")) + own(f.t.path("usr/lib/thunderbird/libxul.so"))}}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(apps.contains(name));
        EXPECT_EQ(apps[name]->appBytes, bytes);
    }
    // The home's rows leave the applications' folders and files out.
    std::map<StorageKind, std::int64_t> totals;
    std::map<std::string, std::int64_t> rows;
    for (const auto& cat : r.categories) {
        totals[cat.kind] = cat.bytes;
        // The applications' own category is skipped, since Blender's folder is a key there and the
        // check below is that no other row has it.
        if (cat.kind != StorageKind::apps)
            for (const auto& i : cat.items) rows[i.path] = i.bytes;
    }
    EXPECT_FALSE(rows.contains(h + "/Downloads/blender-4.0"));
    // Downloads itself adds no bytes, as it is split into units; with Blender's folder gone to the
    // application, the photo is all that remains.
    EXPECT_EQ(totals[StorageKind::downloads], own(h + "/Downloads/photo.jpg"));
    EXPECT_EQ(rows[h + "/tools"], own(h + "/tools") + own(h + "/tools/notes.txt"));
}

// Downloaded programs with launchers of their own, lying in folders that
// are not theirs: a user folder, a language's tool folder, Go's workspace,
// the applications folder, and AppImages in Downloads and the applications
// folder. Each folder holds other things too.
struct ProgramsInOthersFolders {
    test::FakeTree t{"others-folders"};
    std::string home = t.folder("home");
    std::unique_ptr<DesktopEntries> catalogue;
    // Programs take 2 MiB and the other files 3 MiB, above the 1 MiB floor the scans of this home
    // use, so their size alone does not keep them from the biggest files. Two of the eight lie in
    // Applications, which matters for the sums.
    const std::vector<std::pair<std::string, std::string>> programs{
        {"Downloaded", "Downloads/downloaded"},  {"On Desktop", "Desktop/on-desktop"},
        {"Cargo Tool", ".cargo/bin/cargo-tool"}, {"Deno Tool", ".deno/bin/deno-tool"},
        {"Go Tool", "go/bin/go-tool"},           {"Single", "Applications/single"},
        {"Obsidian", "Downloads/Obsidian.AppImage"}, {"Packed", "Applications/Packed.AppImage"}};

    ProgramsInOthersFolders() {
        for (const auto& [name, rel] : programs) {
            t.file("home/" + rel, 2 * MiB, "#!/bin/sh\n");
            ::chmod(t.path("home/" + rel).c_str(), 0755);
            t.file("home/.local/share/applications/" + PathText::lastComponent(rel) + ".desktop", 0,
                   entry(name, t.path("home/" + rel)));
        }
        for (const char* rel : {"Downloads/disk.iso", "Desktop/notes.txt", ".cargo/registry/cache/big.crate",
                                ".deno/deps/cache", "go/pkg/mod/cache/big.zip"})
            t.file(std::string("home/") + rel, 3 * MiB, "x");
        catalogue = std::make_unique<DesktopEntries>(
            DesktopEntries::Sources{{t.path("home/.local/share")}, "", t.path("usr/bin")});
    }

    // The same home with or without its launchers: without them no application is listed, which
    // gives the totals the launchers must not disturb.
    StoragePlanContext context(bool launchers) {
        StoragePlanContext c;
        c.home = home;
        c.paths.applicationFolders = {};
        c.paths.applications = home + "/Applications";
        c.paths.assetFolders = {};
        c.trashFolder = home + "/.local/share/Trash";
        if (launchers) {
            // takenFolders reads the context, so home, paths and Trash are set before this. The
            // folders it returns are not claimed by a program lying in them: otherwise disk.iso
            // could go to Downloaded along with the whole of Downloads.
            const InstalledApps::Places places{t.root(), home + "/.local/share/flatpak/app", home,
                                               StoragePlan::takenFolders(c)};
            c.installed = InstalledApps::withoutPackages(*catalogue, places, "app.kestrova.Kestrova");
        }
        return c;
    }
};

TEST(LinuxDataScan, AProgramInAFolderNotItsOwnIsSizedAloneAndCountedOnce) {
    ProgramsInOthersFolders f;
    const std::string& h = f.home;
    const StorageReport with = scanOf(f.context(true), MiB);
    const StorageReport without = scanOf(f.context(false), MiB);

    // Every application is its program alone.
    std::map<std::string, const AppSize*> apps;
    for (const auto& a : with.apps) apps[a.name] = &a;
    ASSERT_EQ(apps.size(), f.programs.size());
    for (const auto& [name, rel] : f.programs) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(apps.contains(name));
        EXPECT_EQ(apps[name]->path, h + "/" + rel);
        EXPECT_EQ(apps[name]->appBytes, own(h + "/" + rel));
    }
    // Each byte once: the folders split into units, and the applications
    // folder, which only its applications are measured in, count no bytes
    // of their own.
    const std::int64_t inApplications = own(h + "/Applications/single") + own(h + "/Applications/Packed.AppImage");
    // du counts each folder's own entry too. Applications is taken out whole and its two programs
    // put back, then the entries of the five folders that are split into units come off, the home
    // itself among them. What is left is what the scan should have measured.
    std::int64_t onDisk = du(h) - du(h + "/Applications") + inApplications;
    for (const char* split : {"", "/Downloads", "/Desktop", "/.local", "/.local/share"})
        onDisk -= own(h + split);
    EXPECT_EQ(with.measured(), onDisk);
    // Launchers add just the two programs in Applications, which nothing measures without them;
    // the other six are in a folder's total already.
    EXPECT_EQ(with.measured(), without.measured() + inApplications);
    // Nothing leaves its category: only the program no other folder
    // measures is counted as an application.
    const auto total = [](const StorageReport& r, StorageKind kind) -> std::int64_t {
        const auto* c = r.category(kind);
        return c ? c->bytes : 0;
    };
    for (StorageKind kind : {StorageKind::developer, StorageKind::downloads, StorageKind::desktop,
                             StorageKind::other, StorageKind::appData}) {
        SCOPED_TRACE(std::string(StorageKinds::rawValue(kind)));
        EXPECT_EQ(total(with, kind), total(without, kind));
    }
    EXPECT_EQ(total(with, StorageKind::apps), inApplications);
    EXPECT_EQ(total(with, StorageKind::downloads), own(h + "/Downloads/disk.iso") + own(h + "/Downloads/downloaded") +
                                                       own(h + "/Downloads/Obsidian.AppImage"));
    // Equal sizes come in no fixed order.
    const auto biggest = [](const StorageReport& r) {
        std::map<std::string, std::pair<StorageKind, std::int64_t>> files;
        for (const auto& b : r.biggest) files[b.path] = {b.category, b.bytes};
        return files;
    };
    EXPECT_EQ(biggest(with), biggest(without));
    // Six programs outside Applications and the five 3 MiB files make 11. The two programs in
    // Applications are left out, because an application's files are not listed among the biggest.
    EXPECT_EQ(with.biggest.size(), 11u) << "the programs and the folders' big files";

    // This week counts the AppImage where it lies too.
    const GrowthReport growth = Growth::scan(h, SystemClock::shared().now() + 60);
    const auto downloads = std::find_if(growth.biggest.begin(), growth.biggest.end(),
                                        [](const GrowthPlace& p) { return p.location == "~/Downloads"; });
    ASSERT_NE(downloads, growth.biggest.end());
    EXPECT_EQ(downloads->bytes, own(h + "/Downloads/disk.iso") + own(h + "/Downloads/downloaded") +
                                    own(h + "/Downloads/Obsidian.AppImage"));
}

TEST(LinuxDataScan, AFolderThatIsALinkCountsAsItselfNotWhereItLeads) {
    test::FakeTree t("linked-roots");
    const std::string h = t.folder("home");
    // These files would show a followed link: big.so would be listed from usr, and film.mkv would
    // move from Stuff to Movies.
    t.file("usr/lib/big.so", 2 * MiB, "x");
    t.file("usr/share/doc/readme", 64 * KiB, "x");
    t.file("home/Stuff/films/film.mkv", 2 * MiB, "x");
    t.file("home/.local/bin/tool", 16 * KiB, "x");
    const struct {
        const char* link;
        std::string target;
        // Left empty for the folders whose children are units: they have no category of their own
        // to compare, just the check that nothing inside the link is listed.
        std::optional<StorageKind> kind;
    } cases[] = {
        // Category folders: out of the home, to the root, to a folder the
        // home measures anyway, and a desktop's user folder.
        {"Music", t.path("usr"), StorageKind::music},
        {"Pictures", "/", StorageKind::pictures},
        {"Movies", h + "/Stuff/films", StorageKind::movies},
        {"Fetched", t.path("usr"), StorageKind::downloads},
        // Folders whose children are units.
        {"snap", t.path("usr"), std::nullopt},
        {"Library", t.path("usr"), std::nullopt},
        {".local/share", t.path("usr"), std::nullopt},
    };
    for (const auto& c : cases) t.symlink(c.target, "home/" + std::string(c.link));

    StorageScan::Options o;
    o.plan.home = h;
    o.plan.paths.applicationFolders = {};
    o.plan.paths.applications = h + "/Applications";
    o.plan.paths.assetFolders = {};
    o.plan.trashFolder = h + "/.local/share/Trash";
    // Makes Fetched the download folder in place of Downloads, so a user folder set by the
    // desktop's configuration is tested as a link too.
    o.plan.userDirs = UserDirs::parse("XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n", h);
    o.timer = std::make_unique<ManualTimer>();
    o.volumes = [] { return std::optional<SystemVolumes>(); };
    o.disk = [](const std::string&) { return DiskInfo{"Disk", 1000 * GB, 400 * GB}; };
    o.threads = 3;
    o.floor = MiB;
    // Should the link to the root be followed, its folders are not read.
    o.refuseFolder = [&](const std::string& path) { return PathText::isInside(path, h + "/Pictures"); };
    ScanToken token;
    const StorageReport r = StorageScan(token, std::move(o)).run({});

    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        const std::string link = h + "/" + c.link;
        if (c.kind) {
            const auto* category = r.category(*c.kind);
            // The link's own size is what counts; a short link may take no blocks at all, so a
            // kind without a category is accepted as 0.
            EXPECT_EQ(category ? category->bytes : 0, own(link));
        }
        for (const auto& category : r.categories)
            for (const auto& item : category.items)
                EXPECT_FALSE(PathText::isInside(item.path, link)) << item.path;
        for (const auto& b : r.biggest) EXPECT_FALSE(PathText::isInside(b.path, link)) << b.path;
    }
    const auto* other = r.category(StorageKind::other);
    ASSERT_TRUE(other);
    ASSERT_FALSE(other->items.empty());
    EXPECT_EQ(other->items[0].path, h + "/Stuff");
    EXPECT_EQ(other->items[0].bytes, du(h + "/Stuff"));
    // Everything in the home once, nothing outside it.
    EXPECT_EQ(r.measured(), du(h) - own(h) - own(h + "/.local"));
}

TEST(LinuxDataScan, DataNamesOfADesktopApplication) {
    const InstalledApp steam{"steam", "Steam", "/usr/share/applications/steam.desktop", {},
                             "/usr/games/steam"};
    // Name, id and program file all come down to steam, which the set holds once.
    EXPECT_EQ(StorageScan::dataNamesOf("Steam", steam.id, &steam), (std::set<std::string>{
                                                                       "steam", ".steam"}));
    const InstalledApp telegram{"org.telegram.desktop", "Telegram", "/opt/telegram", {}, "/opt/telegram/Telegram"};
    // The name counts in lower case with and without its space, the id whole and by its last
    // piece, and the program by its file name, Telegram, in lower case.
    EXPECT_EQ(StorageScan::dataNamesOf("Telegram Desktop", telegram.id, &telegram),
              (std::set<std::string>{"telegram desktop", "org.telegram.desktop", "telegramdesktop", "desktop",
                                     "telegram"}));
    // A bundle keeps the Part's names: no last piece, no program.
    EXPECT_EQ(StorageScan::dataNamesOf("Beta", std::string("com.microsoft.VSCode")),
              (std::set<std::string>{"beta", "com.microsoft.vscode", "code"}));
}

}  // namespace
}  // namespace kestrova
