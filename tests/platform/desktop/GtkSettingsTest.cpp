#include "platform/desktop/GtkSettings.h"
#include "tests/support/FakeTree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <functional>
#include <string>

namespace kestrova {
namespace {

// A read that blocks would hang here; the alarm turns that into a failure.
struct Watchdog {
    Watchdog() { ::alarm(60); }
    ~Watchdog() { ::alarm(0); }
};

// The newer toolkit's file is read first; one that is not a small regular
// file counts as absent, so the older toolkit's answers. Read at every
// start, a FIFO there would keep the window from ever showing and a link to
// /dev/zero would grow the process until it aborts.
TEST(GtkSettings, OnlyASmallRegularFileIsRead) {
    Watchdog watchdog;
    const std::string older = "[Settings]\ngtk-icon-theme-name=Adwaita\n";
    const std::string newer = "[Settings]\ngtk-icon-theme-name=Papirus\n";
    const struct {
        const char* what;
        std::function<void(test::FakeTree&, const std::string& file)> place;
        std::string expected;
    } cases[] = {
        {"a FIFO with no writer", [](test::FakeTree& t, const std::string& file) {
             ASSERT_EQ(::mkfifo(t.path(file).c_str(), 0644), 0);
         }, older},
        {"a link to a FIFO", [](test::FakeTree& t, const std::string& file) {
             ASSERT_EQ(::mkfifo(t.path("elsewhere").c_str(), 0644), 0);
             t.symlink(t.path("elsewhere"), file);
         }, older},
        {"a link to /dev/zero", [](test::FakeTree& t, const std::string& file) { t.symlink("/dev/zero", file); },
         older},
        {"a file of a megabyte", [&](test::FakeTree& t, const std::string& file) {
             std::string text = newer;
             while (text.size() < 1024 * 1024) text += "# padding of a file far past any settings file's size\n";
             t.file(file, 0, text);
         }, older},
        {"a folder", [](test::FakeTree& t, const std::string& file) { t.folder(file); }, older},
        {"a settings file", [&](test::FakeTree& t, const std::string& file) { t.file(file, 0, newer); }, newer},
        {"a link to a settings file", [&](test::FakeTree& t, const std::string& file) {
             t.file("elsewhere.ini", 0, newer);
             t.symlink(t.path("elsewhere.ini"), file);
         }, newer},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::FakeTree t{"gtk-settings"};
        t.file("config/gtk-3.0/settings.ini", 0, older);
        t.folder("config/gtk-4.0");
        c.place(t, "config/gtk-4.0/settings.ini");
        EXPECT_EQ(GtkSettings::textSetting(t.path("config"), "gtk-icon-theme-name"), c.expected);
    }
}

}  // namespace
}  // namespace kestrova
