/*
 * Checks path helpers that work on text alone, so no case needs a file to exist. One table takes
 * single paths apart and trims them, the other asks how a path lies to a folder. Each loop runs
 * its row through a whole group of functions, so a row also fixes how their answers agree, and the
 * trace names the failing path.
 */
#include "platform/PathText.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrova {
namespace {

struct PathCase {
    std::string path;
    std::string last;        // lastComponent
    // Differs from last in one row alone: "/" gives "/" here and "" there, while "//" gives "" in
    // both.
    std::string lastOrRoot;  // lastComponentOrRoot
    // Cut at the last slash, so "/a/b//" gives "/a/b/" and not "/a". A slash that begins the path
    // stays, "/a" giving "/", and "a" gives the empty text.
    std::string parent;
    std::string trimmed;  // withoutTrailingSlashes
};

TEST(PathText, Table) {
    const PathCase cases[] = {
        {"", "", "", "", ""},
        {"/", "", "/", "/", "/"},
        {"//", "", "", "/", "/"},
        {"a", "a", "a", "", "a"},
        {"a/b", "b", "b", "a", "a/b"},
        {"/a", "a", "a", "/", "/a"},
        {"/a/b", "b", "b", "/a", "/a/b"},
        {"/a/b/", "", "", "/a/b", "/a/b"},
        {"/a/b//", "", "", "/a/b/", "/a/b"},
        {"/home/me/My App.app", "My App.app", "My App.app", "/home/me", "/home/me/My App.app"},
        {"/a/.hidden", ".hidden", ".hidden", "/a", "/a/.hidden"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("path \"" + c.path + "\"");
        EXPECT_EQ(PathText::lastComponent(c.path), c.last);
        EXPECT_EQ(PathText::lastComponentOrRoot(c.path), c.lastOrRoot);
        EXPECT_EQ(PathText::parent(c.path), c.parent);
        EXPECT_EQ(PathText::withoutTrailingSlashes(c.path), c.trimmed);
    }
}

struct InsideCase {
    std::string path;
    std::string folder;
    bool inside;        // isInside
    bool sameOrInside;  // isSameOrInside
    // What follows the folder and its slash, unchanged: "/a/b/" under "/a" gives "b/". It is empty
    // both for the folder itself and for a path outside, so isSameOrInside is needed to tell these
    // apart.
    std::string below;
};

TEST(PathText, InsideTable) {
    const InsideCase cases[] = {
        {"/a/b", "/a", true, true, "b"},
        {"/a/b/c", "/a", true, true, "b/c"},
        {"/a/b/", "/a", true, true, "b/"},
        {"/a", "/a", false, true, ""},
        {"/ab", "/a", false, false, ""},  // a sibling sharing the letters
        {"/a", "/a/b", false, false, ""},
        {"/b/a", "/a", false, false, ""},
        // A folder is taken as written: trim its trailing slashes first.
        {"/a/b", "/a/", false, false, ""},
        {"/a/", "/a/", false, true, ""},
        // The root holds every other absolute path.
        {"/a", "/", true, true, "a"},
        {"/a/b", "/", true, true, "a/b"},
        {"/", "/", false, true, ""},
        {"a", "/", false, false, ""},
        {"", "/", false, false, ""},
        // Relative texts follow the same rule.
        {"a/b", "a", true, true, "b"},
        {"", "", false, true, ""},
        {"/home/me/My App.app/Contents", "/home/me/My App.app", true, true, "Contents"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("\"" + c.path + "\" in \"" + c.folder + "\"");
        EXPECT_EQ(PathText::isInside(c.path, c.folder), c.inside);
        EXPECT_EQ(PathText::isSameOrInside(c.path, c.folder), c.sameOrInside);
        EXPECT_EQ(PathText::below(c.path, c.folder), c.below);
    }
}

}  // namespace
}  // namespace kestrova
