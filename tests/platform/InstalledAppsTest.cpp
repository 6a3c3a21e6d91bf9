#include "platform/InstalledApps.h"

#include "platform/DesktopEntries.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

TEST(InstalledApps, FlatpakIDsAreReverseDNSNamesNeverPaths) {
    const std::pair<const char*, bool> cases[] = {
        {"com.spotify.Client", true},
        {"org.gnome.Calculator", true},
        {"io.github.some_user.My-App", true},
        {"org.example", true},
        {"../../../../..", false},
        {"..", false},
        {"org..example", false},
        {".org.example", false},
        {"org.example.", false},
        {"org/example.App", false},
        {"org.example.App/../..", false},
        {"org.3d.Viewer", false},  // a part starting with a digit
        {"org.example.A pp", false},
        {"single", false},
        {"", false},
    };
    for (const auto& [id, valid] : cases) EXPECT_EQ(InstalledApps::isFlatpakID(id), valid) << id;
    EXPECT_FALSE(InstalledApps::isFlatpakID("org.example." + std::string(300, 'a')));
}

TEST(InstalledApps, AnXFlatpakThatIsNoIDIsNoFlatpak) {
    for (const char* value : {"../../../../..", "org.example/../../..", "/var/lib/flatpak"}) {
        const auto e = DesktopEntries::parse(
            std::string("[Desktop Entry]\nType=Application\nName=Tiny Tool\nExec=tool\nX-Flatpak=") + value + "\n",
            "");
        ASSERT_TRUE(e) << value;
        EXPECT_EQ(e->flatpakId, "") << value;
    }
    const auto e = DesktopEntries::parse("[Desktop Entry]\nType=Application\nName=S\nExec=s\nX-Flatpak=com.spotify.Client\n", "");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->flatpakId, "com.spotify.Client");
}

}  // namespace
}  // namespace kestrova
