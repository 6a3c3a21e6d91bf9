#include "platform/HomeMounts.h"
#include "platform/MountTable.h"
#include "tests/support/FakeTree.h"
#include "tests/support/OwnMounts.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

namespace kestrova {
namespace {

using test::FakeTree;

// `text` as mountinfo writes it: a space, a tab, a newline and a backslash
// as octal escapes, and (in options) a comma too.
std::string escaped(const std::string& text, bool option) {
    std::string out;
    for (const char c : text) {
        if (c == ' ')
            out += "\\040";
        else if (c == '\t')
            out += "\\011";
        else if (c == '\n')
            out += "\\012";
        else if (c == '\\')
            out += "\\134";
        else if (c == ',' && option)
            out += "\\054";
        else
            out += c;
    }
    return out;
}

// The folders an overlay or FUSE mount shows, from its mountinfo line as the
// kernel writes it: an overlay's lowerdir and upperdir keep the escapes
// they were given ("\:", "\,", "\\"), a data-only layer follows "::"; each
// folder is one only where all are in sight.
TEST(HomeMountsSourceFolders, ReadAsTheKernelWritesThem) {
    FakeTree tree("source-folders");
    const auto folder = [&](const std::string& name) { return tree.folder(name); };
    const std::string at = folder("merged");
    const struct {
        const char* what;
        std::string type, source, lower, upper;  // lowerdir and upperdir as given to mount; "" none
        std::vector<std::string> folders;
    } cases[] = {
        {"layers with a colon, a space and a backslash",
         "overlay",
         "overlay",
         tree.path("l\\:c") + ":" + tree.path("l b") + ":" + tree.path("l\\\\x"),
         tree.path("up"),
         {folder("l:c"), folder("l b"), folder("l\\x"), folder("up")}},
        {"a data-only layer",
         "overlay",
         "overlay",
         tree.path("l1") + "::" + tree.path("data"),
         tree.path("up"),
         {folder("l1"), folder("data"), folder("up")}},
        {"a comma in the lower and the upper layer",
         "overlay",
         "overlay",
         tree.path("lo\\,w"),
         tree.path("u\\,p"),
         {folder("lo,w"), folder("u,p")}},
        {"a layer out of sight",
         "overlay",
         "overlay",
         tree.path("l1") + ":" + tree.path("gone"),
         tree.path("up"),
         {}},
        {"bindfs over a path with a space", "fuse.bindfs", tree.path("My Docs"), "", "", {folder("My Docs")}},
        {"bindfs that names no folder, and no home to look in", "fuse.bindfs", "bindfs", "", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string line = "72 66 0:43 / " + escaped(at, false) + " rw,relatime - " + c.type + " " +
                                 escaped(c.source, false) + " rw" +
                                 (c.lower.empty() ? "" : ",lowerdir=" + escaped(c.lower, true)) +
                                 (c.upper.empty() ? "" : ",upperdir=" + escaped(c.upper, true)) + "\n";
        const MountTable table = MountTable::parse(line);
        ASSERT_EQ(table.entries().size(), 1u);
        EXPECT_EQ(HomeMounts::sourceFolders(table.entries().front()), c.folders);
    }
}

// Finding the folder a bindfs view shows, where its mount names none, lists
// the home's folders; their last use is read from their access times, which
// that listing must leave as they were (under relatime a listing after the
// last change would move them).
TEST(HomeMountsSourceFolders, FindingAViewsFolderLeavesAccessTimesAsTheyWere) {
    FakeTree tree("source-folders-atime");
    tree.file("home/My Docs/doc.bin", 0, "doc");
    tree.file("home/Work/plan.txt", 0, "plan");
    const std::string view = tree.folder("home/a view");
    constexpr std::time_t kChanged = 1'700'000'000, kRead = 1'600'000'000;
    const std::vector<std::string> folders{"home/My Docs", "home/Work", "home/a view", "home"};
    const auto accessTime = [&](const std::string& rel) {
        struct stat st {};
        return ::lstat(tree.path(rel).c_str(), &st) == 0 ? st.st_atim.tv_sec : -1;
    };
    auto r = test::inOwnMounts([&] {
        test::ChildChecks check;
        test::BindfsMount mount(tree.path("home/My Docs"), view);
        if (mount.problem()) return test::skipped(*mount.problem());
        for (const auto& f : folders)
            if (f != "home/a view") tree.setTimes(f, kChanged, kRead);
        const MountTable table = MountTable::read();
        const auto entry = std::find_if(table.entries().begin(), table.entries().end(),
                                        [&](const MountEntry& e) { return e.mountPoint == view; });
        if (entry == table.entries().end()) return test::skipped("the view is not in the mount table");
        const auto found = HomeMounts::sourceFolders(*entry, tree.path("home"));
        check.expect(found == std::vector<std::string>{tree.path("home/My Docs")},
                     "the view's folder was not found (its source: " + entry->source + ")");
        for (const auto& f : folders)
            if (f != "home/a view")
                check.expect(accessTime(f) == kRead, f + " looks used: " + std::to_string(accessTime(f)));
        return check.status();
    });
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

}  // namespace
}  // namespace kestrova
