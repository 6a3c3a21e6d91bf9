#include "platform/PathText.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrova {
namespace {

struct PathCase {
    std::string path;
    std::string last;        // lastComponent
    std::string lastOrRoot;  // lastComponentOrRoot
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

}  // namespace
}  // namespace kestrova
