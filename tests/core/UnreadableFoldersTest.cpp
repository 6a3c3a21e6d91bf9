#include "core/FS.h"
#include "core/UnreadableFolders.h"
#include "tests/support/ChildRun.h"
#include "tests/support/FakeTree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace kestrova::test {
namespace {

// Only folders strictly inside the home count, each once whichever part of
// a walk met it; the first three in byte order are kept, the rest counted.
TEST(UnreadableLog, KeepsTheFirstFewInsideTheHomeAndCountsEachOnce) {
    const struct {
        const char* name;
        std::vector<std::string> added;
        UnreadableFolders want;
    } cases[] = {
        {"none", {}, {{}, 0}},
        {"the home itself, outside it, a neighbour sharing its prefix",
         {"/home/u", "/home/u/", "/usr/share/polkit", "/home/user2/x", "/home", "relative/x"},
         {{}, 0}},
        {"one met twice", {"/home/u/Downloads", "/home/u/Downloads"}, {{"/home/u/Downloads"}, 1}},
        {"more than are kept, in walk order",
         {"/home/u/Downloads", "/home/u/.cache/pip", "/home/u/code/a/node_modules/x", "/home/u/.cache/pip",
          "/home/u/Documents/private", "/home/u/.cache/go"},
         {{"/home/u/.cache/go", "/home/u/.cache/pip", "/home/u/Documents/private"}, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UnreadableLog log("/home/u/");
        for (const auto& path : c.added) log.add(path);
        EXPECT_EQ(log.folders(), c.want);
    }
}

// A home of very many closed folders holds no path for each: past the ones
// it tells apart, each one met only adds to the count.
TEST(UnreadableLog, AHomeOfManyClosedFoldersIsCountedNotKept) {
    UnreadableLog log("/h");
    for (int i = 0; i < 10'000; ++i) log.add("/h/f" + std::to_string(100'000 + i));
    const auto f = log.folders();
    EXPECT_EQ(f.count, 10'000);
    EXPECT_EQ(f.first, (std::vector<std::string>{"/h/f100000", "/h/f100001", "/h/f100002"}));
}

// However late the first folders in path order are met, they are the ones
// kept; the count stays that of every folder met, and once more were met
// than the log tells apart it says so.
TEST(UnreadableLog, TheFirstInPathOrderStayWhateverTheCount) {
    const auto path = [](int i) { return "/h/f" + std::to_string(100'000 + i); };
    const struct {
        const char* name;
        int count;
        bool descending;  // else the three smallest come last
        bool capped;
    } cases[] = {
        {"as many as are told apart, largest first", UnreadableFolders::told, true, false},
        {"past them, largest first", 10'000, true, true},
        {"past them, the smallest met last", 10'000, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UnreadableLog log("/h");
        if (c.descending) {
            for (int i = c.count - 1; i >= 0; --i) log.add(path(i));
        } else {
            for (int i = 3; i < c.count; ++i) log.add(path(i));
            for (int i = 2; i >= 0; --i) log.add(path(i));
        }
        const auto f = log.folders();
        EXPECT_EQ(f.first, (std::vector<std::string>{path(0), path(1), path(2)}));
        EXPECT_EQ(f.count, c.count);
        EXPECT_EQ(f.capped, c.capped);
    }
}

// The home walk and the measurement of rows name the folders they could not
// list, a measured root too; readable ones and the home are not named. Root
// lists any folder, so under root the walks run as nobody in a child.
TEST(UnreadableLog, WalksAndMeasurementsNameWhatTheyCannotList) {
    FakeTree tree("unreadable");
    tree.file("home/Documents/closed/secret.txt", 4096, "x");
    tree.file("home/Documents/open/notes.txt", 4096, "x");
    tree.file("home/code/app/node_modules/root-owned/index.js", 4096, "x");
    tree.file("home/code/app/node_modules/dep/deep/closed/lib.js", 4096, "x");
    tree.file("home/.cache/pip/wheel.bin", 4096, "x");
    ASSERT_EQ(::chmod(tree.root().c_str(), 0755), 0);
    const std::string home = tree.path("home");
    const std::vector<std::string> closed{"Documents/closed", "code/app/node_modules/root-owned",
                                          "code/app/node_modules/dep/deep/closed", ".cache/pip"};
    for (const auto& rel : closed) ASSERT_EQ(::chmod((home + "/" + rel).c_str(), 0), 0);
    const auto r = runInChild({}, [&] {
        if (::geteuid() == 0 && (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0))
            return 9;
        const auto print = [](const UnreadableFolders& f) {
            std::printf("%d", f.count);
            for (const auto& p : f.first) std::printf(" %s", p.c_str());
            std::printf("\n");
        };
        UnreadableLog walked(home);
        // Hidden folders are not entered, as the build-folder walk does.
        FS::walk(home, {}, [](const FS::WalkFolder& f) { return f.name.empty() || f.name[0] != '.'; }, &walked);
        print(walked.folders());
        UnreadableLog measured(home);
        FS::measureEach({{home + "/code/app/node_modules"}, {home + "/.cache/pip"}, {home + "/Documents/open"}},
                        nullptr, [](std::size_t, const Measured&) {}, &measured);
        print(measured.folders());
        return 0;
    });
    for (const auto& rel : closed) ::chmod((home + "/" + rel).c_str(), 0755);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "3 " + home + "/Documents/closed " + home + "/code/app/node_modules/dep/deep/closed " +
                            home + "/code/app/node_modules/root-owned\n" +
                        "3 " + home + "/.cache/pip " + home + "/code/app/node_modules/dep/deep/closed " + home +
                            "/code/app/node_modules/root-owned\n");
}

}  // namespace
}  // namespace kestrova::test
