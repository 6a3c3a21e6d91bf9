#include "core/FileManagerName.h"
#include "tests/support/ChildRun.h"
#include "tests/support/FakeTree.h"
#include "tests/ui/design/DesignTestApp.h"
#include "ui/design/RevealText.h"
#include "ui/design/Tooltip.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace kestrova {
namespace {

constexpr const char* sessionMark = "KESTROVA_REVEAL_SESSION";

// Inside a session whose mime-apps list names an entry with an escaped line
// break and a direction override in its Name: the texts carry it as one line.
void checkTheSession() {
    test::designApp();
    EXPECT_EQ(RevealText::tip(), "Show in Thu nar");
    EXPECT_EQ(RevealText::action("a\nb.iso"), "Show a b.iso in Thu nar");
    EXPECT_EQ(RevealText::openFolder("~/Vid\u202Eeos"), "Open ~/Videos in Thu nar");
    // The tip is one line in its bubble, as tall as any one-line tip.
    EXPECT_EQ(Tip::bubbleSize(RevealText::tip()).height(), Tip::bubbleSize("Show in Files").height());
    // The same reading names the entry a reveal opens.
    const auto entry = FileManagerName::currentEntry();
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->id, "thunar");
}

// The name is read once per process, from the session's own folders: the
// test runs itself again in a session made of fixture folders.
TEST(RevealText, NamesFromTheSessionsEntryAreOneLine) {
    if (std::getenv(sessionMark)) return checkTheSession();
    test::FakeTree t{"reveal-text"};
    t.file("data/applications/thunar.desktop", 0,
           "[Desktop Entry]\nType=Application\nName=Thu\\nnar\u202E\nExec=true %F\n"
           "MimeType=inode/directory;\nCategories=System;FileManager;\n");
    t.file("config/mimeapps.list", 0, "[Default Applications]\ninode/directory=thunar.desktop\n");
    t.folder("home");
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const auto run = test::runProgram(self, {"--gtest_filter=RevealText.NamesFromTheSessionsEntryAreOneLine"},
                                      {{sessionMark, "1"},
                                       {"QT_QPA_PLATFORM", "offscreen"},
                                       {"HOME", t.path("home")},
                                       {"XDG_CONFIG_HOME", t.path("config")},
                                       {"XDG_CONFIG_DIRS", t.path("none")},
                                       {"XDG_DATA_HOME", t.path("none")},
                                       {"XDG_DATA_DIRS", t.path("data")},
                                       {"XDG_CURRENT_DESKTOP", "XFCE"}});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("[       OK ] RevealText.NamesFromTheSessionsEntryAreOneLine"), std::string::npos)
        << run.output;
}

}  // namespace
}  // namespace kestrova
