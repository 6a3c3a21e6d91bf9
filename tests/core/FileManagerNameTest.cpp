#include "core/FileManagerName.h"
#include "platform/MimeApps.h"
#include "tests/support/FakeTree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace kestrova {
namespace {

using test::FakeTree;

std::string entry(const std::string& keys) { return "[Desktop Entry]\nType=Application\nExec=true\n" + keys + "\n"; }

// A home with its config and data folders, a system data folder with three
// file managers, and the mimeapps.list files the session reads.
struct Session {
    FakeTree t{"file-manager"};
    std::string configHome = t.folder("home/.config");
    std::string dataHome = t.folder("home/.local/share");
    std::string etc = t.folder("etc/xdg");
    std::string share = t.folder("usr/share");

    Session() {
        t.file("usr/share/applications/thunar.desktop", 0,
               entry("Name=Thunar File Manager\nGenericName=File Manager"));
        t.file("usr/share/applications/org.gnome.Nautilus.desktop", 0, entry("Name=Files\nGenericName=Files"));
        t.file("usr/share/applications/pcmanfm-qt.desktop", 0,
               entry("Name=PCManFM-Qt File Manager\nGenericName=File Manager"));
        t.file("usr/share/applications/code.desktop", 0, entry("Name=Visual Studio Code"));
    }

    std::vector<std::string> files(const std::string& desktop) const {
        return MimeApps::listFiles(configHome, etc, dataHome, share, desktop);
    }
    std::string name(const std::string& desktop = "") const {
        const DesktopEntries catalogue({{dataHome, share}, "", "/usr/bin:/bin"});
        return FileManagerName::of(catalogue, files(desktop));
    }
};

TEST(FileManagerName, TheHandlerOfFoldersByTheMimeAppsRules) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> lists;  // path below the tree, content
        std::string desktop;
        std::string name;
    };
    const std::string folders = "[Default Applications]\ninode/directory=";
    const Case cases[] = {
        {"no list names a handler", {}, "", "File Manager"},
        {"a list names nothing for folders",
         {{"home/.config/mimeapps.list", "[Default Applications]\ntext/plain=code.desktop\n"}},
         "",
         "File Manager"},
        {"the user's default", {{"home/.config/mimeapps.list", folders + "thunar.desktop\n"}}, "", "Thunar File Manager"},
        {"a name too long for the tip gives its generic name",
         {{"usr/share/applications/mimeapps.list", folders + "pcmanfm-qt.desktop;\n"}},
         "",
         "File Manager"},
        {"the first installed of a list",
         {{"etc/xdg/mimeapps.list", folders + "missing.desktop;org.gnome.Nautilus.desktop;thunar.desktop\n"}},
         "",
         "Files"},
        {"the user's list before the system's",
         {{"home/.config/mimeapps.list", folders + "thunar.desktop\n"},
          {"usr/share/applications/mimeapps.list", folders + "org.gnome.Nautilus.desktop\n"}},
         "",
         "Thunar File Manager"},
        {"the desktop's own list before the plain one",
         {{"home/.config/mimeapps.list", folders + "thunar.desktop\n"},
          {"home/.config/gnome-mimeapps.list", folders + "org.gnome.Nautilus.desktop\n"}},
         "ubuntu:GNOME",
         "Files"},
        {"another desktop's list is not read",
         {{"home/.config/mimeapps.list", folders + "thunar.desktop\n"},
          {"home/.config/gnome-mimeapps.list", folders + "org.gnome.Nautilus.desktop\n"}},
         "XFCE",
         "Thunar File Manager"},
        {"a default anywhere before any association",
         {{"home/.config/mimeapps.list", "[Added Associations]\ninode/directory=code.desktop;\n"},
          {"usr/share/applications/mimeapps.list", folders + "thunar.desktop\n"}},
         "",
         "Thunar File Manager"},
        {"an association when no default is installed",
         {{"home/.config/mimeapps.list",
           "[Added Associations]\ninode/directory=org.gnome.Nautilus.desktop;\n" + folders + "gone.desktop\n"}},
         "",
         "Files"},
        {"an association taken back by a more important list",
         {{"home/.config/mimeapps.list", "[Removed Associations]\ninode/directory=code.desktop;\n"},
          {"usr/share/applications/mimeapps.list",
           "[Added Associations]\ninode/directory=code.desktop;thunar.desktop;\n"}},
         "",
         "Thunar File Manager"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Session s;
        for (const auto& [path, text] : c.lists) s.t.file(path, 0, text);
        EXPECT_EQ(s.name(c.desktop), c.name);
    }
}

TEST(FileManagerName, AListThatIsNoSmallRegularFileIsPassedOver) {
    Session s;
    ASSERT_EQ(::mkfifo(s.t.path("home/.config/mimeapps.list").c_str(), 0644), 0);
    s.t.file("usr/share/applications/mimeapps.list", 0, "[Default Applications]\ninode/directory=thunar.desktop\n");
    EXPECT_EQ(s.name(), "Thunar File Manager");
}

}  // namespace
}  // namespace kestrova
