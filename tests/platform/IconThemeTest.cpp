#include "platform/IconTheme.h"
#include "tests/support/FakeTree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <chrono>
#include <ctime>

namespace kestrova {
namespace {

const std::string kHicolor =
    "[Icon Theme]\nName=Hicolor\nDirectories=16x16/apps,48x48/apps,128x128/apps,scalable/apps\n\n"
    "[16x16/apps]\nSize=16\nType=Fixed\n\n[48x48/apps]\nSize=48\nType=Fixed\n\n"
    "[128x128/apps]\nSize=128\nType=Fixed\n\n"
    "[scalable/apps]\nSize=48\nMinSize=8\nMaxSize=96\nType=Scalable\n";

// A home's own icon folder, a system one that holds the themes' indexes, and
// a loose pixmaps folder; the desktop's theme "Plain" inherits "Base".
struct Icons {
    test::FakeTree t{"icons"};
    IconTheme::Places places{{t.path("home/icons"), t.path("usr/icons")}, {t.path("pixmaps")}, {"Plain"}};
    Icons() {
        t.file("usr/icons/hicolor/index.theme", 0, kHicolor);
        t.file("usr/icons/Plain/index.theme", 0,
               "[Icon Theme]\nName=Plain\nInherits=Base\nDirectories=apps/64\n\n[apps/64]\nSize=64\nScale=2\n");
        t.file("usr/icons/Base/index.theme", 0,
               "[Icon Theme]\nName=Base\nInherits=Plain\nDirectories=apps\n\n[apps]\nSize=32\nType=Fixed\n");
    }
    std::string find(const std::string& name, int pixels = 128) const { return IconTheme(places).find(name, pixels); }
};

// The size asked for in the first theme that has the icon, else its nearest;
// the user's folder counts under the system's index; loose pictures last.
TEST(IconTheme, FindsTheNearestSizeInTheFirstThemeThatHasTheIcon) {
    Icons icons;
    auto& t = icons.t;
    t.file("usr/icons/hicolor/16x16/apps/sized.png");
    t.file("usr/icons/hicolor/48x48/apps/sized.png");
    t.file("usr/icons/hicolor/128x128/apps/sized.png");
    t.file("home/icons/hicolor/16x16/apps/small.png");
    t.file("usr/icons/hicolor/48x48/apps/small.png");
    t.file("usr/icons/hicolor/scalable/apps/drawn.svg");
    t.file("usr/icons/hicolor/16x16/apps/drawn.png");
    t.file("home/icons/hicolor/128x128/apps/mine.xpm");
    t.file("usr/icons/Plain/apps/64/themed.png");   // 64 at twice the density: 128 pixels
    t.file("usr/icons/hicolor/128x128/apps/themed.png");
    t.file("usr/icons/Base/apps/inherited.svg");
    t.file("usr/icons/hicolor/128x128/apps/inherited.png");
    t.file("pixmaps/loose.png");
    t.file("usr/icons/hicolor/16x16/apps/both.png");
    t.file("pixmaps/both.png");
    const struct {
        const char* name;
        int pixels;
        std::string found;
    } cases[] = {
        {"sized", 128, "usr/icons/hicolor/128x128/apps/sized.png"},
        {"sized", 48, "usr/icons/hicolor/48x48/apps/sized.png"},
        {"sized", 40, "usr/icons/hicolor/48x48/apps/sized.png"},
        {"small", 128, "usr/icons/hicolor/48x48/apps/small.png"},
        {"small", 16, "home/icons/hicolor/16x16/apps/small.png"},
        {"drawn", 64, "usr/icons/hicolor/scalable/apps/drawn.svg"},
        {"mine", 128, "home/icons/hicolor/128x128/apps/mine.xpm"},
        {"themed", 128, "usr/icons/Plain/apps/64/themed.png"},
        {"inherited", 128, "usr/icons/Base/apps/inherited.svg"},
        {"loose", 128, "pixmaps/loose.png"},
        {"both", 128, "usr/icons/hicolor/16x16/apps/both.png"},
        {"absent", 128, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.pixels));
        EXPECT_EQ(icons.find(c.name, c.pixels), c.found.empty() ? "" : t.path(c.found));
    }
}

// Only a regular file is an icon: a FIFO, a folder or a link to a device
// under the icon's name is passed over for the next picture, and a name
// that is a path finds nothing.
TEST(IconTheme, PassesOverWhatIsNoRegularFile) {
    Icons icons;
    auto& t = icons.t;
    t.folder("home/icons/hicolor/128x128/apps");
    ASSERT_EQ(::mkfifo(t.path("home/icons/hicolor/128x128/apps/fifo.png").c_str(), 0644), 0);
    t.file("usr/icons/hicolor/48x48/apps/fifo.png");
    t.folder("home/icons/hicolor/128x128/apps/folder.png");
    t.symlink("/dev/zero", "home/icons/hicolor/128x128/apps/zero.png");
    t.file("usr/icons/hicolor/128x128/apps/zero.svg");
    t.folder("pixmaps");
    ASSERT_EQ(::mkfifo(t.path("pixmaps/lonely.png").c_str(), 0644), 0);
    t.file("usr/icons/hicolor/128x128/apps/outside.png");
    EXPECT_EQ(icons.find("fifo"), t.path("usr/icons/hicolor/48x48/apps/fifo.png"));
    EXPECT_EQ(icons.find("folder"), "");
    EXPECT_EQ(icons.find("zero"), t.path("usr/icons/hicolor/128x128/apps/zero.svg"));
    EXPECT_EQ(icons.find("lonely"), "");
    EXPECT_EQ(icons.find("../hicolor/128x128/apps/outside"), "");
    EXPECT_EQ(icons.find(""), "");
}

// A theme's folders are listed once and looked up from memory: a picture
// added behind the lookup's back (the folder's time put back) stays unseen.
// A folder whose time changes, or one made later (the home's own icons, the
// first application installed there), is listed again at the next check,
// which comes every few seconds; before it the picture is not seen yet.
TEST(IconTheme, ListsEachFolderOnceAndAgainWhenItChanges) {
    Icons icons;
    auto& t = icons.t;
    constexpr std::time_t kLongAgo = 1'000'000'000;
    t.file("usr/icons/hicolor/48x48/apps/first.png");
    t.file("usr/icons/hicolor/128x128/apps/other.png");
    t.file("pixmaps/other.png");
    for (const char* folder : {"usr/icons/hicolor/48x48/apps", "usr/icons/hicolor/128x128/apps", "pixmaps"})
        t.setTimes(folder, kLongAgo);
    auto now = std::chrono::steady_clock::time_point();
    const IconTheme theme(icons.places, [&] { return now; });
    ASSERT_EQ(theme.find("first", 48), t.path("usr/icons/hicolor/48x48/apps/first.png"));

    t.file("usr/icons/hicolor/48x48/apps/unseen.png");
    t.setTimes("usr/icons/hicolor/48x48/apps", kLongAgo);
    now += IconTheme::kCheckEvery;
    EXPECT_EQ(theme.find("unseen", 48), "") << "looked up in memory";

    const struct {
        const char* what;
        const char* added;  // the picture; its folder's time then moves
        const char* name;
        int pixels;
    } cases[] = {
        {"a listed folder", "usr/icons/hicolor/48x48/apps/second.png", "second", 48},
        {"a folder made later", "usr/icons/hicolor/16x16/apps/third.png", "third", 16},
        {"a theme made later in the home", "home/icons/hicolor/128x128/apps/fourth.png", "fourth", 128},
        {"a loose folder", "pixmaps/fifth.xpm", "fifth", 128},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = std::string(c.added).substr(0, std::string(c.added).rfind('/'));
        ASSERT_EQ(theme.find("absent", c.pixels), "");  // every folder checked just now
        t.file(c.added);
        t.setTimes(folder, kLongAgo + 1);
        EXPECT_EQ(theme.find(c.name, c.pixels), "") << "before the next check";
        now += IconTheme::kCheckEvery;
        EXPECT_EQ(theme.find(c.name, c.pixels), t.path(c.added)) << "after it";
    }
}

}  // namespace
}  // namespace kestrova
