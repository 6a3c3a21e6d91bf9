/*
 * Checks where the user's folders are taken to be, both with no settings file and from settings
 * text parsed directly. A folder is a path or nothing: a line that is understood replaces the
 * default, one that points at the home itself turns the folder off, and any other line tried here
 * leaves the default.
 */
#include "platform/UserDirs.h"

#include "tests/support/FakeTree.h"

#include <gtest/gtest.h>

namespace kestrova {
namespace {

// Only the home folder is created, so the defaults are given whether or not the folders exist.
TEST(UserDirs, DefaultsBelowTheHomeFolder) {
    test::FakeTree t{"user-dirs"};
    const std::string home = t.folder("home");
    const UserDirs dirs = UserDirs::read(home, home + "/.config");  // no settings file
    EXPECT_EQ(dirs.desktop, home + "/Desktop");
    EXPECT_EQ(dirs.documents, home + "/Documents");
    EXPECT_EQ(dirs.downloads, home + "/Downloads");
    EXPECT_EQ(dirs.music, home + "/Music");
    EXPECT_EQ(dirs.pictures, home + "/Pictures");
    EXPECT_EQ(dirs.videos, home + "/Videos");
}

TEST(UserDirs, ReadsTheSettingsFileLineByLine) {
    const std::string home = "/home/ana";
    struct Case {
        const char* line;
        // Empty means turned off, which differs from the default path a line that is not
        // understood leaves.
        std::optional<std::string> videos;
    } cases[] = {
        {"XDG_VIDEOS_DIR=\"$HOME/Vidéos\"", "/home/ana/Vidéos"},
        {"  XDG_VIDEOS_DIR=\"$HOME/Films/\"\r", "/home/ana/Films"},
        {"XDG_VIDEOS_DIR=\"/media/store/video\"", "/media/store/video"},
        {"XDG_VIDEOS_DIR=\"$HOME/My \\\"Clips\\\"\"", "/home/ana/My \"Clips\""},
        {"XDG_VIDEOS_DIR=\"$HOME/\"", std::nullopt},  // turned off
        {"XDG_VIDEOS_DIR=\"$HOME\"", std::nullopt},
        // Not understood: the default stays.
        {"XDG_VIDEOS_DIR=\"Videos2\"", "/home/ana/Videos"},
        {"XDG_VIDEOS_DIR=$HOME/Bare", "/home/ana/Videos"},
        {"XDG_VIDEOS_DIR=\"$HOMEX/y\"", "/home/ana/Videos"},
        {"# XDG_VIDEOS_DIR=\"$HOME/Commented\"", "/home/ana/Videos"},
        {"XDG_VIDEO_DIR=\"$HOME/Typo\"", "/home/ana/Videos"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The music line before each case must keep its effect whatever the case's line holds,
        // while downloads, named by neither, stays at its default.
        const UserDirs dirs =
            UserDirs::parse(std::string("XDG_MUSIC_DIR=\"$HOME/Audio\"\n") + c.line + "\n", home);
        EXPECT_EQ(dirs.videos, c.videos);
        EXPECT_EQ(dirs.music, "/home/ana/Audio");
        EXPECT_EQ(dirs.downloads, "/home/ana/Downloads");
    }
}

}  // namespace
}  // namespace kestrova
