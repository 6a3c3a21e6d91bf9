#include "engine/VendorNames.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace kestrova {
namespace {

using namespace VendorNames;

// Where the places differ by design, each keeps its own set of folders.
TEST(VendorNames, EachPlaceNamesItsOwnFolders) {
    const struct {
        const char* folder;
        Use use;
        std::optional<std::string_view> application;
    } cases[] = {
        {"Google", cleanSupport, "Chrome"},
        {"Google", storageData, "Chrome"},
        {"Google", growthCaches, "Chrome"},
        {"Microsoft Edge", cleanSupport, "Edge"},
        {"Microsoft Edge", storageData, std::nullopt},  // the storage row keeps the folder's name
        {"CursorPersonal", cleanSupport, "Cursor (personal)"},
        {"CursorPersonal", growthSupport, std::nullopt},
        {"com.docker.docker", storageData, "Docker"},
        {"com.docker.docker", cleanSupport, std::nullopt},
        {"Claude", storageData, "Claude"},
        {"Claude", growthSupport, std::nullopt},  // the growth scan words it itself
        {"Mozilla", cleanCaches, "Firefox"},
        {"Mozilla", cleanOwner, std::nullopt},
        {"Unknown Vendor", cleanSupport, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + " / " + std::to_string(c.use));
        EXPECT_EQ(application(c.folder, c.use), c.application);
    }
    EXPECT_EQ(bundleID("Claude", cleanOwner), "com.anthropic.claudefordesktop");
    EXPECT_EQ(bundleID("CursorWork", cleanOwner), std::nullopt);  // none known: the system is asked
    EXPECT_EQ(bundleID("Notion", cleanSupport), std::nullopt);
    EXPECT_EQ(applicationOf("com.anthropic.claudefordesktop", byIdentifier), "Claude");
    EXPECT_EQ(applicationOf("com.brave.Browser", byIdentifier), std::nullopt);
    EXPECT_EQ(applicationOf("com.microsoft.VSCode", growthUpdates), "VS Code");
    EXPECT_EQ(applicationOf("", byIdentifier), std::nullopt);
}

// Every folder has one row, and an identifier names one application for
// each place that looks applications up by identifier.
TEST(VendorNames, LookupsAreUnambiguous) {
    std::set<std::string_view> seen;
    for (const auto& row : folders()) EXPECT_TRUE(seen.insert(row.folder).second) << row.folder;
    for (Use use : {byIdentifier, growthUpdates}) {
        std::set<std::string_view> ids;
        for (const auto& row : folders()) {
            if (!(row.uses & use)) continue;
            EXPECT_FALSE(row.bundleID.empty()) << row.folder;
            EXPECT_TRUE(ids.insert(row.bundleID).second) << row.bundleID;
        }
    }
    std::set<std::string_view> home;
    for (const auto& row : homeFolders()) {
        EXPECT_TRUE(home.insert(row.folder).second) << row.folder;
        EXPECT_EQ(row.folder.front(), '.');
        EXPECT_FALSE(row.storage.empty());
    }
}

}  // namespace
}  // namespace kestrova
