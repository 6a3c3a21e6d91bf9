/*
 * Builds storage plans over a fake home and fake system folders and checks which units come out,
 * with what kind, name and flags. PlanFixture supplies a context whose paths lead into the tree; a
 * test first creates folders and files, then builds the plan, then looks units up by path with
 * find. The order matters because the plan is made from what is on disk at that moment. Absence is
 * checked as carefully as presence, since an extra unit would count the same bytes twice. The last
 * tests cover application bundles and the naming tables.
 */
#include "engine/storage/StoragePlan.h"

#include "core/FS.h"

#include "tests/support/FakeTree.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

// Matches the whole path and returns a pointer into the vector, valid only while that vector is
// neither changed nor destroyed. Null is an expected answer here: it is how the tests prove that a
// path got no unit.
const StorageUnit* find(const std::vector<StorageUnit>& units, const std::string& path) {
    for (const auto& u : units)
        if (u.path == path) return &u;
    return nullptr;
}

struct PlanFixture {
    // Must stay declared before home, whose initializer already creates a folder in this tree.
    test::FakeTree t{"plan"};
    std::string home = t.folder("home");
    StoragePlanContext context() {
        StoragePlanContext c;
        c.home = home;
        c.paths.applicationFolders = {t.path("Applications")};
        c.paths.applications = t.path("Applications");
        c.paths.homebrewPrefix = t.path("opt/homebrew");
        c.paths.homebrewRepository = t.path("usr/local/Homebrew");
        c.paths.localCellar = t.path("usr/local/Cellar");
        c.paths.commandLineTools = t.path("Library/Developer/CommandLineTools");
        // The second folder lies outside the tree. Whatever a machine holds there does not disturb
        // the asset checks, which look units up by their path in the tree.
        c.paths.assetFolders = {t.path("AssetsV2"), "/System/Library/AssetsV2"};
        c.trashFolder = home + "/.local/share/Trash";
        c.tempFolder = t.path("run/user/");
        // Knows one application only. The folder Caches/com.example.alpha is therefore shown as
        // "Alpha Pro", and com.unknown.app keeps its folder name. The lambda holds the fixture's
        // address, so the fixture has to outlive each context made from it.
        c.applicationPath = [this](const std::string& id) -> std::optional<std::string> {
            if (id == "com.example.alpha") return t.path("Applications/Alpha Pro.app");
            return std::nullopt;
        };
        return c;
    }
};

TEST(StoragePlanBuild, AssetsHomebrewAndTemporary) {
    PlanFixture f;
    f.t.folder("opt/homebrew/bin");
    f.t.folder("usr/local/Homebrew");
    f.t.folder("run/user");
    for (const char* a :
         {"com_apple_MobileAsset_Font7", "com_apple_MobileAsset_Font8", "com_apple_MobileAsset_SpeechFont",
          "com_apple_MobileAsset_Big_Thing", ".hidden", "com_apple_MobileAsset_UAF_Models"})
        f.t.folder(std::string("AssetsV2/") + a);
    const StoragePlan plan = StoragePlan::build(f.context());

    const auto* brew = find(plan.main, f.t.path("opt/homebrew"));
    ASSERT_TRUE(brew);
    EXPECT_EQ(brew->name, "Homebrew");
    EXPECT_EQ(brew->kind, StorageKind::developer);
    EXPECT_TRUE(find(plan.main, f.t.path("usr/local/Homebrew")));
    // The Cellar is configured in the context but was not created, and a place missing on disk
    // gets no unit.
    EXPECT_FALSE(find(plan.main, f.t.path("usr/local/Cellar")));

    // Font7 and Font8 are two units with one label and so one item, "asset:Fonts": an item can be
    // shared and does not identify a unit, the path does. Big_Thing shows a label made from the
    // folder name, with the common prefix dropped and the underscore turned into a space.
    struct Case {
        const char* folder;
        const char* label;
    } cases[] = {{"com_apple_MobileAsset_Font7", "Fonts"},
                 {"com_apple_MobileAsset_Font8", "Fonts"},
                 {"com_apple_MobileAsset_SpeechFont", "Speech and Siri"},
                 {"com_apple_MobileAsset_Big_Thing", "Big Thing"},
                 {"com_apple_MobileAsset_UAF_Models", "Apple Intelligence models"}};
    for (const auto& c : cases) {
        const auto* u = find(plan.main, f.t.path(std::string("AssetsV2/") + c.folder));
        ASSERT_TRUE(u) << c.folder;
        EXPECT_EQ(u->name, c.label);
        EXPECT_EQ(u->item, std::string("asset:") + c.label);
        EXPECT_EQ(u->kind, StorageKind::assets);
    }
    EXPECT_FALSE(find(plan.main, f.t.path("AssetsV2/.hidden")));

    const auto* temp = find(plan.main, f.t.path("run/user"));  // final "/" dropped
    ASSERT_TRUE(temp);
    EXPECT_EQ(temp->name, "Temporary files");
    EXPECT_EQ(temp->kind, StorageKind::temporary);
}

TEST(StoragePlanBuild, HomeChildren) {
    PlanFixture f;
    const std::string& h = f.home;
    // The Trash lies inside .local, so .local cannot be a single unit without the Trash being
    // counted under the wrong category.
    f.t.folder("home/.local/share/Trash/files");
    f.t.folder("home/.pnpm-store");
    f.t.folder("home/.mystery");
    f.t.file("home/.hidden-file");
    f.t.file("home/notes.txt");
    f.t.folder("home/Projects");
    f.t.file("home/Documents/.DS_Store");
    f.t.file("home/Documents/.secret");
    f.t.folder("home/Documents/work");
    f.t.folder("home/Movies");
    f.t.file("home/Downloads/a.zip");
    f.t.folder("home/Applications/Mine.app");
    StoragePlan plan = StoragePlan::build(f.context());
    // A user folder's entries become units while the walk reads it.
    std::vector<StorageUnit> expanded;
    // Plays the part of the walk: a unit marked unitPerEntry is replaced by the units of its
    // entries, and other units are kept as they are. Without this step the rows for Documents and
    // Downloads entries below could not be found.
    for (const auto& u : plan.main) {
        if (!u.unitPerEntry) {
            expanded.push_back(u);
            continue;
        }
        EXPECT_EQ(u.item, u.path);
        // unitForEntry may refuse a name. Documents/.DS_Store gets nothing, while
        // Documents/.secret, hidden as well, does get a unit.
        for (const auto& name : FS::children(u.path))
            if (auto entry = StoragePlan::unitForEntry(u, name)) {
                EXPECT_TRUE(entry->ownRow);
                entry->ownRow = false;
                expanded.push_back(*entry);
            }
    }
    plan.main = expanded;

    // When present is false the remaining fields are fillers that are not compared. Entries of
    // Documents and plain entries of the home look for projects, those of Downloads and the dot
    // folders do not. Only .pnpm-store has first set in this table, and it also gets a proper
    // name, where .mystery merely loses its dot.
    struct Case {
        std::string path;
        bool present;
        StorageKind kind;
        const char* name;
        bool findsProjects;
        bool first;
    } cases[] = {
        {h + "/.local", false, StorageKind::developer, "", false, false},  // split into its children
        {h + "/.pnpm-store", true, StorageKind::developer, "pnpm store", false, true},
        {h + "/.mystery", true, StorageKind::developer, "mystery", false, false},
        {h + "/.cache", false, StorageKind::developer, "", false, false},  // absent folder
        {h + "/.hidden-file", false, StorageKind::other, "", false, false},
        {h + "/notes.txt", true, StorageKind::other, "notes.txt", true, false},
        {h + "/Projects", true, StorageKind::other, "Projects", true, false},
        {h + "/Documents/.DS_Store", false, StorageKind::documents, "", false, false},
        {h + "/Documents/.secret", true, StorageKind::documents, ".secret", true, false},
        {h + "/Documents/work", true, StorageKind::documents, "work", true, false},
        {h + "/Downloads/a.zip", true, StorageKind::downloads, "a.zip", false, false},
        {h + "/Movies", false, StorageKind::movies, "", false, false},
        {h + "/Applications", false, StorageKind::other, "", false, false},
        {h + "/.local/share/Trash", true, StorageKind::trash, "Trash", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto* u = find(plan.main, c.path);
        // Asserted before the pointer is used; a row expected to be absent is finished after this.
        ASSERT_EQ(u != nullptr, c.present);
        if (!u) continue;
        EXPECT_EQ(u->kind, c.kind);
        EXPECT_EQ(u->name, c.name);
        // Units from the home use their own path as item, unlike assets, whose item is built from
        // the label.
        EXPECT_EQ(u->item, c.path);
        EXPECT_EQ(u->findsProjects, c.findsProjects);
        EXPECT_EQ(u->first, c.first);
        EXPECT_FALSE(u->detail);
    }
    // The home's Applications folder gives no unit in main, as the table shows. Its bundle is
    // listed among the apps, under its name without ".app". The size is asserted first because the
    // next lines index the list.
    ASSERT_EQ(plan.apps.size(), 1u);
    EXPECT_EQ(plan.apps[0].path, h + "/Applications/Mine.app");
    EXPECT_EQ(plan.apps[0].name, "Mine");
    EXPECT_EQ(plan.apps[0].kind, StorageKind::apps);
}

TEST(StoragePlanBuild, TheDesktopsUserFoldersAreTheirCategories) {
    PlanFixture f;
    const std::string& h = f.home;
    // Covers the different ways a user folder can be set: Audio and Papiers lie directly in the
    // home, Media/Photos lies one level deeper, and the desktop entry names the home itself.
    // Videos is left unset, so its default applies.
    f.t.file("home/.config/user-dirs.dirs", 0,
             "# written by xdg-user-dirs-update\n"
             "XDG_DESKTOP_DIR=\"$HOME/\"\n"
             "XDG_MUSIC_DIR=\"$HOME/Audio\"\n"
             "XDG_PICTURES_DIR=\"$HOME/Media/Photos\"\n"
             "XDG_DOCUMENTS_DIR=\"$HOME/Papiers\"\n");
    for (const char* file : {"Videos/film.mkv", "Movies/old.mov", "Audio/song.ogg", "Media/Photos/p.jpg",
                             "Papiers/cv.pdf", "Documents/old.txt", "Music/a.mp3"})
        f.t.file(std::string("home/") + file, 0, "x");

    // The defaults: ~/Videos holds the movies.
    StoragePlanContext context = f.context();
    const StoragePlan byDefault = StoragePlan::build(context);
    const auto* videos = find(byDefault.main, h + "/Videos");
    ASSERT_TRUE(videos);
    EXPECT_EQ(videos->kind, StorageKind::movies);
    EXPECT_TRUE(videos->unitPerEntry);

    // The context is otherwise the one used for byDefault, so what differs from here on comes from
    // user-dirs.dirs alone.
    context.userDirs = UserDirs::read(h, h + "/.config");
    const StoragePlan plan = StoragePlan::build(context);
    // A configured folder does not displace the category's own name: Audio and Music are both
    // music, Papiers and Documents both documents. Media stays with other because only a folder
    // inside it was configured.
    struct Case {
        const char* folder;
        StorageKind kind;
    } cases[] = {
        {"Videos", StorageKind::movies},
        {"Movies", StorageKind::movies},
        {"Audio", StorageKind::music},
        {"Music", StorageKind::music},
        {"Papiers", StorageKind::documents},
        {"Documents", StorageKind::documents},
        // Not directly in the home folder: measured where it lies, once.
        {"Media", StorageKind::other},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const auto* u = find(plan.main, h + "/" + c.folder);
        ASSERT_TRUE(u);
        EXPECT_EQ(u->kind, c.kind);
    }
    // Media already has a unit, so a second one for Photos would count p.jpg twice.
    EXPECT_FALSE(find(plan.main, h + "/Media/Photos"));
    EXPECT_FALSE(find(plan.main, h)) << "a user folder turned off is the home folder, never a unit";
}

TEST(StoragePlanBuild, LibraryUnits) {
    PlanFixture f;
    const std::string lib = f.home + "/Library";
    // Mixes folders that get a unit with ones that must not: Mobile Documents, CloudStorage,
    // Trial, .localized and Caches/.hidden have no row in the table below.
    for (const char* p :
         {"Mail", "Messages", "Developer/Xcode", "Developer/CoreSimulator", "Developer/.hidden", "pnpm",
          "Metadata", "Biome", "Caches/com.example.alpha", "Caches/com.unknown.app", "Caches/short.name",
          "Caches/.hidden", "Application Support/Google", "Mobile Documents", "CloudStorage", "Trial",
          ".localized", "Preferences"})
        f.t.folder(std::string("home/Library/") + p);
    f.t.file("home/Library/loose.plist");
    const auto units = StoragePlan::libraryUnits(lib, f.context());

    // Mail and developer units carry no detail. App data names the folder it was found in:
    // "Library" for direct children, "Caches" or "Application Support" for entries one level down.
    // Developer/.hidden is kept while Caches/.hidden is dropped, so the rule for hidden names
    // depends on the parent.
    struct Case {
        std::string rel;
        StorageKind kind;
        const char* name;
        std::optional<std::string> detail;
        bool first;
    } cases[] = {
        {"Mail", StorageKind::mail, "Mail", std::nullopt, false},
        {"Messages", StorageKind::mail, "Messages", std::nullopt, false},
        {"Developer/Xcode", StorageKind::developer, "Xcode builds and device support", std::nullopt, false},
        {"Developer/CoreSimulator", StorageKind::developer, "Simulators", std::nullopt, false},
        {"Developer/.hidden", StorageKind::developer, ".hidden", std::nullopt, false},
        {"pnpm", StorageKind::developer, "pnpm store", std::nullopt, true},
        {"Metadata", StorageKind::appData, "Spotlight data", "Library", false},
        {"Biome", StorageKind::appData, "macOS activity data", "Library", false},
        {"Caches/com.example.alpha", StorageKind::appData, "Alpha Pro", "Caches", false},
        {"Caches/com.unknown.app", StorageKind::appData, "com.unknown.app", "Caches", false},
        {"Caches/short.name", StorageKind::appData, "short.name", "Caches", false},
        {"Application Support/Google", StorageKind::appData, "Chrome", "Application Support", false},
        {"Preferences", StorageKind::appData, "Preferences", "Library", false},
        {"loose.plist", StorageKind::appData, "loose.plist", "Library", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rel);
        const auto* u = find(units, lib + "/" + c.rel);
        ASSERT_TRUE(u);
        EXPECT_EQ(u->kind, c.kind);
        EXPECT_EQ(u->name, c.name);
        EXPECT_EQ(u->detail, c.detail);
        EXPECT_EQ(u->first, c.first);
    }
    // The loop only proves that the 14 listed units exist; the equal count proves that there is no
    // other, not even one for Caches or Developer themselves.
    EXPECT_EQ(units.size(), std::size(cases));  // nothing for the skipped and hidden names
}

TEST(StoragePlanBuild, AppBundlesOneLevelDeep) {
    PlanFixture f;
    // Alpha lies directly in the folder and Beta one folder down, so both are found. Gamma is two
    // folders down and .Hidden.app starts with a dot, so neither is.
    f.t.folder("Applications/Alpha.app");
    f.t.folder("Applications/Utilities/Beta.app");
    f.t.folder("Applications/Utilities/Deeper/Gamma.app");
    f.t.folder("Applications/.Hidden.app");
    f.t.folder("home/Applications/Mine.app");
    const auto bundles = StoragePlan::appBundles(f.home, f.context().paths);
    const std::vector<std::string> expected{f.t.path("Applications/Alpha.app"),
                                            f.t.path("Applications/Utilities/Beta.app"),
                                            f.home + "/Applications/Mine.app"};
    // Compares the order too: the configured application folders come first, then the one in the
    // home.
    EXPECT_EQ(bundles, expected);
    EXPECT_EQ(StoragePlan::appName("/x/Visual Studio Code.app"), "Visual Studio Code");
    // A name without the ".app" ending is returned whole.
    EXPECT_EQ(StoragePlan::appName("/x/Tool"), "Tool");
}

TEST(StoragePlanTables, Sizes) {
    // Adding or removing a table entry has to be matched here, which makes an accidental loss show
    // up.
    EXPECT_EQ(StoragePlan::userFolders().size(), 6u);
    EXPECT_EQ(StoragePlan::dotNames().size(), 27u);
    EXPECT_EQ(StoragePlan::librarySkip().size(), 3u);
    EXPECT_EQ(StoragePlan::assetNames().size(), 7u);
    EXPECT_EQ(StoragePlan::dataNames().size(), 8u);
    // These three labels could not be made from the folder name by dropping the prefix, so they
    // show that the table is asked.
    EXPECT_EQ(StoragePlan::assetLabel("com_apple_MobileAsset_DictionaryServices"),
              "Language and translation");
    EXPECT_EQ(StoragePlan::assetLabel("com_apple_MobileAsset_DeveloperDocumentation"), "Xcode documentation");
    EXPECT_EQ(StoragePlan::assetLabel("com_apple_MobileAsset_iOSSimulatorRuntime"), "iOS Simulator runtime");
}

}  // namespace
}  // namespace kestrova
