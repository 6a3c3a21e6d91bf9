#include "engine/cleanup/Scanner.h"
#include "tests/support/FakeTree.h"

#include <gtest/gtest.h>

#include <fstream>

namespace kestrova {
namespace {

using test::FakeTree;

constexpr std::time_t kModified = 1'700'000'000;

// The access time tells a use only when it is later than the last change:
// noatime mounts and files never read since written keep it at or before.
TEST(LastUsed, IsTheAccessTimeOnlyWhenLaterThanTheModificationTime) {
    struct Case {
        const char* name;
        std::time_t atime;
        std::optional<Date> expected;
    } cases[] = {
        {"read before the last change", kModified - 3600, std::nullopt},
        {"never read since written", kModified, std::nullopt},
        {"read after the last change", kModified + 86'400, static_cast<Date>(kModified + 86'400)},
    };
    FakeTree t;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        t.file(c.name, 0, "x");
        t.setTimes(c.name, kModified, c.atime);
        EXPECT_EQ(Scanner::lastUsed(t.path(c.name)), c.expected);
    }
    EXPECT_EQ(Scanner::lastUsed(t.path("missing")), std::nullopt);
    // Every listing reads a folder, our own walks too.
    t.folder("listed");
    t.setTimes("listed", kModified, kModified + 60);
    EXPECT_EQ(Scanner::lastUsed(t.path("listed")), std::nullopt);
}

TEST(LastUsed, AnApplicationIsUsedWhenItsProgramIs) {
    FakeTree t;
    const std::string bundle = t.folder("Applications/Tool.app");
    t.folder("Applications/Tool.app/Contents/MacOS");
    {
        std::ofstream plist(bundle + "/Contents/Info.plist");
        plist << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                 "<key>CFBundleIdentifier</key><string>com.example.tool</string>"
                 "<key>CFBundleExecutable</key><string>tool</string></dict></plist>";
    }
    t.file("Applications/Tool.app/Contents/MacOS/tool", 0, "#!/bin/sh\n");
    // The bundle folder itself was listed just now; only the program counts.
    t.setTimes("Applications/Tool.app", kModified, kModified + 999'999);
    t.setTimes("Applications/Tool.app/Contents/MacOS/tool", kModified, kModified + 60);
    EXPECT_EQ(Scanner::lastUsed(bundle), static_cast<Date>(kModified + 60));

    t.setTimes("Applications/Tool.app/Contents/MacOS/tool", kModified, kModified);
    EXPECT_EQ(Scanner::lastUsed(bundle), std::nullopt);

    // A program run through a link (/usr/bin/app -> ../lib/app/app) is the target's use.
    t.file("lib/app/app", 0, "#!/bin/sh\n");
    t.setTimes("lib/app/app", kModified, kModified + 120);
    t.symlink("../lib/app/app", "bin/app");
    EXPECT_EQ(Scanner::lastUsed(t.path("bin/app")), static_cast<Date>(kModified + 120));
}

}  // namespace
}  // namespace kestrova
