/*
 * Pins down which strings count as Flatpak IDs, first by asking isFlatpakID directly, then through
 * a parsed desktop entry, whose flatpakId must stay empty when X-Flatpak holds a path.
 */
#include "platform/InstalledApps.h"

#include "platform/DesktopEntries.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

TEST(InstalledApps, FlatpakIDsAreReverseDNSNamesNeverPaths) {
    // Two parts are enough and one is not; an empty part, whether leading, trailing or in the
    // middle, spoils the whole name.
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
    // 312 characters, each part well formed, so only the length can rule it out.
    EXPECT_FALSE(InstalledApps::isFlatpakID("org.example." + std::string(300, 'a')));
}

TEST(InstalledApps, AnXFlatpakThatIsNoIDIsNoFlatpak) {
    // An entry that fails to parse gives nullopt, which never equals "", so the checks below also
    // prove that a bad ID leaves the entry itself usable.
    const auto flatpakOf = [](const std::string& value) -> std::optional<std::string> {
        const std::string text = "[Desktop Entry]\nType=Application\nName=Tiny Tool\nExec=tool\nX-Flatpak=";
        const auto e = DesktopEntries::parse(text + value + "\n", "");
        if (!e) return std::nullopt;
        return e->flatpakId;
    };
    for (const char* value : {"../../../../..", "org.example/../../..", "/var/lib/flatpak"})
        EXPECT_EQ(flatpakOf(value), "") << value;
    EXPECT_EQ(flatpakOf("com.spotify.Client"), "com.spotify.Client");
}

}  // namespace
}  // namespace kestrova
