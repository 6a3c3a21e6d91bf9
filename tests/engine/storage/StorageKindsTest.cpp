/*
 * Pins down the fixed facts about each storage category and ties them to what the storage plan
 * measures. The table tests compare StorageKinds with literal lists and touch no disk of their
 * own. The later ones lay out a FakeTree with a user-dirs.dirs file, ask StorageKinds::folder for
 * a category's folder and, in one test, build a StoragePlan over the same home to see that both
 * name the same place. Where the answer depends on the environment, the check runs in a child
 * process.
 */
#include "engine/storage/StorageKinds.h"
#include "engine/storage/StoragePlan.h"

#include "tests/support/ChildRun.h"
#include "tests/support/FakeTree.h"
#include "tests/support/ForeignWords.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kestrova {
namespace {

TEST(StorageKind, TitlesInCaseOrder) {
    // Both arrays run parallel to allCases, so adding or moving a category means editing titles,
    // raws and the count of 16 together. Position 7 is titled "Videos" but has the raw value
    // "movies".
    const char* titles[] = {
        "Apps",        "App data", "Developer tools",     "Code projects",  "Documents",         "Desktop",
        "Downloads",   "Videos",   "Pictures",         "Music",          "Mail and Messages", "Trash",
        "Other files", "System",   "System downloads", "Temporary files"};
    const char* raws[] = {"apps",      "appData", "developer", "projects", "documents", "desktop",
                          "downloads", "movies",  "pictures",  "music",    "mail",      "trash",
                          "other",     "macOS",   "assets",    "temporary"};
    // Asserted, so that a list of another length ends the test before the loop indexes it.
    ASSERT_EQ(StorageKinds::allCases.size(), 16u);
    for (std::size_t i = 0; i < 16; ++i) {
        const StorageKind k = StorageKinds::allCases[i];
        EXPECT_EQ(StorageKinds::title(k), titles[i]);
        EXPECT_EQ(StorageKinds::rawValue(k), raws[i]);
        EXPECT_EQ(StorageKinds::fromRaw(raws[i]), k);
        EXPECT_FALSE(StorageKinds::blurb(k).empty());
        EXPECT_FALSE(StorageKinds::symbol(k).empty());
    }
    EXPECT_EQ(StorageKinds::fromRaw("macOS"), StorageKind::macOS);
    // Raw values match by exact case: "macOS" is known, "macos" and "MacOS" give nothing.
    EXPECT_FALSE(StorageKinds::fromRaw("macos"));
    EXPECT_FALSE(StorageKinds::fromRaw("MacOS"));
}

// Each category says what it measures here in this system's words, and the
// system's own category is drawn with a neutral glyph.
TEST(StorageKind, TextsSpeakOfThisSystem) {
    for (StorageKind k : StorageKinds::allCases) {
        SCOPED_TRACE(std::string(StorageKinds::rawValue(k)));
        // Comparing with an empty list, not just testing for emptiness, makes a failure print the
        // words that were found.
        EXPECT_EQ(test::foreignWords(std::string(StorageKinds::title(k))), std::vector<std::string>{});
        EXPECT_EQ(test::foreignWords(std::string(StorageKinds::blurb(k))), std::vector<std::string>{});
    }
    EXPECT_EQ(StorageKinds::symbol(StorageKind::macOS), "gearshape.2");
    // The places the measurement finds on Linux.
    EXPECT_NE(StorageKinds::blurb(StorageKind::appData).find("~/.config"), std::string_view::npos);
    EXPECT_NE(StorageKinds::blurb(StorageKind::apps).find("Flatpak"), std::string_view::npos);
}

TEST(StorageKind, FoldersAndTrashRule) {
    const std::string home = "/home/u";
    // No folder means the category has no single place to open. That does not settle the trash
    // rule: other has no folder and still allows it, while mail has none and does not.
    struct Case {
        StorageKind kind;
        std::optional<std::string> folder;
        bool canTrash;
    } cases[] = {
        {StorageKind::developer, std::nullopt, false},
        {StorageKind::projects, std::nullopt, false},     {StorageKind::documents, "/home/u/Documents", true},
        {StorageKind::desktop, "/home/u/Desktop", true},  {StorageKind::downloads, "/home/u/Downloads", true},
        {StorageKind::movies, "/home/u/Movies", true},    {StorageKind::pictures, "/home/u/Pictures", true},
        {StorageKind::music, "/home/u/Music", true},      {StorageKind::mail, std::nullopt, false},
        {StorageKind::other, std::nullopt, true},         {StorageKind::macOS, std::nullopt, false},
        {StorageKind::temporary, std::nullopt, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StorageKinds::folder(c.kind, home), c.folder) << StorageKinds::rawValue(c.kind);
        EXPECT_EQ(StorageKinds::canTrash(c.kind), c.canTrash) << StorageKinds::rawValue(c.kind);
    }
    // Kept out of the table because their folder does not follow the home passed in; only the
    // trash rule is checked here.
    EXPECT_FALSE(StorageKinds::canTrash(StorageKind::apps));
    EXPECT_FALSE(StorageKinds::canTrash(StorageKind::trash));
    EXPECT_FALSE(StorageKinds::canTrash(StorageKind::assets));
    // System folders do not follow the home folder.
    EXPECT_EQ(StorageKinds::folder(StorageKind::assets, "/a"),
              StorageKinds::folder(StorageKind::assets, "/b"));
    EXPECT_EQ(StorageKinds::folder(StorageKind::apps, "/a"), std::optional<std::string>("/Applications"));
}

TEST(StorageKind, UserFolderCategoriesOpenTheDesktopsFolders) {
    test::FakeTree t("kinds-xdg");
    const std::string home = t.folder("home");
    // Videos and Movies both exist, so the expected answer shows that the desktop's default name
    // wins over the category's own.
    t.folder("home/Videos");
    t.folder("home/Movies");
    t.folder("home/Audio");
    // Fotos is configured but not created. That sends pictures back to home/Pictures, although
    // that folder is not on disk either.
    t.file("home/.config/user-dirs.dirs", 0,
           "XDG_MUSIC_DIR=\"$HOME/Audio\"\nXDG_PICTURES_DIR=\"$HOME/Fotos\"\n");
    EXPECT_EQ(StorageKinds::folder(StorageKind::movies, home), home + "/Videos");
    EXPECT_EQ(StorageKinds::folder(StorageKind::music, home), home + "/Audio");
    // Missing on disk: the category's own name, as before.
    EXPECT_EQ(StorageKinds::folder(StorageKind::pictures, home), home + "/Pictures");
}

TEST(StorageKind, AUserFolderCategoryOpensTheFolderItMeasures) {
    test::FakeTree t("kinds-measured");
    const std::string home = t.folder("home");
    for (const char* folder :
         {"home/Music", "home/Media/Music", "home/Videos", "home/Fotos", "home/Documents", "elsewhere/Docs"})
        t.folder(folder);
    t.file("home/.config/user-dirs.dirs", 0,
           "XDG_MUSIC_DIR=\"$HOME/Media/Music\"\nXDG_VIDEOS_DIR=\"$HOME/Videos\"\n"
           "XDG_PICTURES_DIR=\"$HOME/Fotos\"\nXDG_DOCUMENTS_DIR=\"" +
               t.path("elsewhere/Docs") + "\"\n");
    StoragePlanContext context;
    context.home = home;
    // Empty lists keep the application and asset folders of the machine running the test out of
    // the plan.
    context.paths.applicationFolders = {};
    context.paths.assetFolders = {};
    // The plan uses only the user folders handed to it in the context, whereas
    // StorageKinds::folder is given just the home and finds the configuration itself. Both must
    // see the same file for the comparison to mean anything.
    context.userDirs = UserDirs::read(home, home + "/.config");
    const StoragePlan plan = StoragePlan::build(context);
    const std::pair<StorageKind, std::string> cases[] = {
        // The desktop's folder lies deeper or outside the home: measured
        // where it lies, so the category's own folder is the one it measures.
        {StorageKind::music, home + "/Music"},
        {StorageKind::documents, home + "/Documents"},
        // Directly in the home: measured as the category.
        {StorageKind::movies, home + "/Videos"},
        {StorageKind::pictures, home + "/Fotos"},
    };
    for (const auto& [kind, expected] : cases) {
        SCOPED_TRACE(std::string(StorageKinds::rawValue(kind)));
        EXPECT_EQ(StorageKinds::folder(kind, home), expected);
        // Path and kind alone are not enough: unitPerEntry marks the folder whose entries are
        // measured one by one as the category.
        const bool measured = std::any_of(plan.main.begin(), plan.main.end(), [&](const StorageUnit& u) {
            return u.path == expected && u.kind == kind && u.unitPerEntry;
        });
        EXPECT_TRUE(measured);
    }
}

// The Trash and App data are where the desktop keeps them: the XDG data folder.
TEST(StorageKind, TrashAndAppDataFoldersAreThePlatformOnes) {
    test::FakeTree t("kinds");
    auto home = t.fakeHome("home");
    // Points away from the home, so a result built from the home's default data folder would not
    // match.
    home.env["XDG_DATA_HOME"] = t.path("data");
    const std::pair<StorageKind, std::string> cases[] = {{StorageKind::trash, t.path("data/Trash")},
                                                         {StorageKind::appData, t.path("data")}};
    for (const auto& [kind, expected] : cases) {
        // The variables apply to the child only. The lambda's return value arrives as the status,
        // 0 for a match.
        auto result = test::runInChild(home.env, [&] { return StorageKinds::folder(kind) == expected ? 0 : 1; });
        EXPECT_EQ(result.status, 0) << StorageKinds::rawValue(kind);
    }
}

}  // namespace
}  // namespace kestrova
