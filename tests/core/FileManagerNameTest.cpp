/*
 * Checks which installed application counts as the folder handler and what short name it is shown
 * under. Session lays out a home, a system data folder and mimeapps.list files in a temporary
 * tree; catalogue() loads the entries, files() gives the lists to consult, and FileManagerName
 * picks a handler from the two. The lists are tried first; without a match comes the running
 * desktop's own file manager, then the first by id. Entries and lists must be written before
 * name() or handlerId() is called, as both read the tree anew.
 */
#include "core/FileManagerName.h"
#include "platform/MimeApps.h"
#include "tests/support/DebianEntries.h"
#include "tests/support/FakeTree.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace kestrova {
namespace {

using test::FakeTree;

// Exec=true names a program found in the /usr/bin:/bin that catalogue() searches, so the entry
// counts as installed. The group header comes first, as keys belong to the group above them.
std::string entry(const std::string& keys) { return "[Desktop Entry]\nType=Application\nExec=true\n" + keys + "\n"; }

// The entries of file managers as their packages ship them, and an editor
// that opens folders too.
const std::string thunar = "Name=Thunar File Manager\nGenericName=File Manager\nMimeType=inode/directory;\n"
                           "Categories=System;Core;GTK;FileTools;FileManager;";
const std::string nautilus = "Name=Files\nGenericName=Files\nMimeType=inode/directory;application/x-7z-compressed;\n"
                             "Categories=GNOME;GTK;Utility;Core;FileManager;";
const std::string pcmanfmQt = "Name=PCManFM-Qt File Manager\nGenericName=File Manager\nMimeType=inode/directory;\n"
                              "Categories=System;FileTools;FileManager;Utility;Core;Qt;";
// Its MimeType covers folders but it lacks the FileManager category, so without a list naming it,
// it is no candidate.
const std::string code = "Name=Visual Studio Code\nGenericName=Text Editor\nMimeType=text/plain;inode/directory;\n"
                         "Categories=TextEditor;Development;IDE;";

// A home with its config and data folders, a system data folder with three
// file managers and an editor, and the mimeapps.list files the session reads.
struct Session {
    // Declared first, since members are initialised in declaration order and the folders below are
    // created inside this tree.
    FakeTree t{"file-manager"};
    std::string configHome = t.folder("home/.config");
    std::string dataHome = t.folder("home/.local/share");
    std::string etc = t.folder("etc/xdg");
    std::string share = t.folder("usr/share");

    // The editor is installed either way; false leaves out the three file managers so that a test
    // can add its own.
    explicit Session(bool managers = true) {
        t.file("usr/share/applications/code.desktop", 0, entry(code));
        if (!managers) return;
        t.file("usr/share/applications/thunar.desktop", 0, entry(thunar));
        t.file("usr/share/applications/org.gnome.Nautilus.desktop", 0, entry(nautilus));
        t.file("usr/share/applications/pcmanfm-qt.desktop", 0, entry(pcmanfmQt));
    }

    std::vector<std::string> files(const std::string& desktop) const {
        return MimeApps::listFiles(configHome, etc, dataHome, share, desktop);
    }
    DesktopEntries catalogue() const { return DesktopEntries({{dataHome, share}, "", "/usr/bin:/bin"}); }
    std::string name(const std::string& desktop = "") const {
        return FileManagerName::of(catalogue(), files(desktop), desktop);
    }
    std::string handlerId(const std::string& desktop) const {
        // Held in a local because the handler comes back as a pointer, and its id is copied before
        // the entries go away.
        const auto entries = catalogue();
        const DesktopEntry* e = FileManagerName::handler(entries, files(desktop), desktop);
        return e ? e->id : "";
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
    // Without a list, org.gnome.Nautilus wins as the first file manager by id, before pcmanfm-qt
    // and thunar; code sorts earlier still but is passed over. With lists, a default in the
    // system's list beats an association in the user's. A removal acts on less important lists:
    // the user's takes code away, so of the system's code;thunar just Thunar remains.
    // "ubuntu:GNOME" names two desktops, and its GNOME part leads to gnome-mimeapps.list.
    const Case cases[] = {
        {"no list names a handler: the first installed file manager", {}, "", "Files"},
        {"a list names nothing for folders",
         {{"home/.config/mimeapps.list", "[Default Applications]\ntext/plain=code.desktop\n"}},
         "",
         "Files"},
        {"the user's default", {{"home/.config/mimeapps.list", folders + "thunar.desktop\n"}}, "", "Thunar"},
        {"the lists decide, whatever the desktop's own",
         {{"home/.config/mimeapps.list", folders + "thunar.desktop\n"}},
         "GNOME",
         "Thunar"},
        {"a Name holding its GenericName drops it",
         {{"usr/share/applications/mimeapps.list", folders + "pcmanfm-qt.desktop;\n"}},
         "",
         "PCManFM-Qt"},
        {"the first installed of a list",
         {{"etc/xdg/mimeapps.list", folders + "missing.desktop;org.gnome.Nautilus.desktop;thunar.desktop\n"}},
         "",
         "Files"},
        {"the user's list before the system's",
         {{"home/.config/mimeapps.list", folders + "thunar.desktop\n"},
          {"usr/share/applications/mimeapps.list", folders + "org.gnome.Nautilus.desktop\n"}},
         "",
         "Thunar"},
        {"the desktop's own list before the plain one",
         {{"home/.config/mimeapps.list", folders + "thunar.desktop\n"},
          {"home/.config/gnome-mimeapps.list", folders + "org.gnome.Nautilus.desktop\n"}},
         "ubuntu:GNOME",
         "Files"},
        {"another desktop's list is not read",
         {{"home/.config/mimeapps.list", folders + "thunar.desktop\n"},
          {"home/.config/gnome-mimeapps.list", folders + "org.gnome.Nautilus.desktop\n"}},
         "XFCE",
         "Thunar"},
        {"a default anywhere before any association",
         {{"home/.config/mimeapps.list", "[Added Associations]\ninode/directory=code.desktop;\n"},
          {"usr/share/applications/mimeapps.list", folders + "thunar.desktop\n"}},
         "",
         "Thunar"},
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
         "Thunar"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new tree per case, so the lists of one row cannot decide the next.
        Session s;
        for (const auto& [path, text] : c.lists) s.t.file(path, 0, text);
        EXPECT_EQ(s.name(c.desktop), c.name);
    }
}

// Stock KDE, Xfce, MATE, LXQt and Cinnamon ship no list naming a folder
// handler: the installed file manager is named, the running desktop's own
// first, and never an editor, one run in a terminal or one not installed.
TEST(FileManagerName, WithoutAListTheDesktopsOwnFileManager) {
    const std::string dolphin = "Name=Dolphin\nGenericName=File Manager\nMimeType=inode/directory;\n"
                                "Categories=Qt;KDE;System;FileTools;FileManager;";
    const std::string caja = "Name=Caja\nGenericName=File Manager\nMimeType=inode/directory;\n"
                             "Categories=GTK;System;Utility;Core;FileManager;";
    // Nemo files itself under GNOME: Nautilus is still GNOME's own.
    const std::string nemo = "Name=Nemo\nGenericName=Files\nMimeType=inode/directory;\n"
                             "Categories=GNOME;GTK;Utility;Core;FileManager;";
    // Fits by type and category; Terminal=true is what rules it out.
    const std::string mc = "Name=Midnight Commander\nTerminal=true\nMimeType=inode/directory;\n"
                           "Categories=ConsoleOnly;Utility;FileManager;";
    // Its row appends a TryExec with a missing path, because Exec=true from entry() would count as
    // installed.
    const std::string gone = "Name=Gone Files\nMimeType=inode/directory;\nCategories=FileManager;";
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> installed;  // id, keys
        std::string desktop;
        std::string name, id;
    };
    // The ids show which rows rest on the desktop: org.gnome.Nautilus sorts before
    // org.kde.dolphin, pcmanfm-qt and thunar, so KDE, LXQt and Xfce would get Files if the first
    // id won. On GNOME it is the other way round: nemo sorts first and has the GNOME category too,
    // yet Nautilus must win. Openbox matches neither entry, and pcmanfm-qt precedes thunar
    // although it is listed second.
    const Case cases[] = {
        {"LXQt with Nautilus installed too", {{"pcmanfm-qt", pcmanfmQt}, {"org.gnome.Nautilus", nautilus}}, "LXQt",
         "PCManFM-Qt", "pcmanfm-qt"},
        {"Xfce", {{"thunar", thunar}, {"org.gnome.Nautilus", nautilus}}, "XFCE", "Thunar", "thunar"},
        {"KDE", {{"org.gnome.Nautilus", nautilus}, {"org.kde.dolphin", dolphin}}, "KDE", "Dolphin", "org.kde.dolphin"},
        {"MATE", {{"caja-browser", caja}, {"org.gnome.Nautilus", nautilus}}, "MATE", "Caja", "caja-browser"},
        {"Cinnamon", {{"nemo", nemo}, {"org.gnome.Nautilus", nautilus}}, "X-Cinnamon", "Nemo", "nemo"},
        {"GNOME, with Nemo filed under it", {{"nemo", nemo}, {"org.gnome.Nautilus", nautilus}}, "ubuntu:GNOME",
         "Files", "org.gnome.Nautilus"},
        {"an unknown desktop: the first by id", {{"thunar", thunar}, {"pcmanfm-qt", pcmanfmQt}}, "Openbox",
         "PCManFM-Qt", "pcmanfm-qt"},
        {"an editor that opens folders, never", {}, "XFCE", "File Manager", ""},
        {"a file manager in a terminal, never", {{"mc", mc}}, "XFCE", "File Manager", ""},
        {"one whose program is gone, never", {{"gone", gone + "\nTryExec=/nonexistent/gone"}}, "", "File Manager", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Session s(false);
        for (const auto& [id, keys] : c.installed)
            s.t.file("usr/share/applications/" + id + ".desktop", 0, entry(keys));
        EXPECT_EQ(s.name(c.desktop), c.name);
        // With no handler the id is empty, while the name falls back to "File Manager".
        EXPECT_EQ(s.handlerId(c.desktop), c.id);
    }
}

// A desktop's own folder handler counts where it runs, however it files
// itself; elsewhere it stays an entry kept off menus. Debian's Caja and Nemo
// file themselves under no FileManager, and Caja's handler is off menus.
TEST(FileManagerName, TheRunningDesktopsOwnHandlerAsDebianShipsIt) {
    struct Case {
        const char* what;
        bool caja, nemo, nautilus;
        std::string desktop;
        std::string name, id;
    };
    // Nemo and Nautilus are both shown as Files, so on Cinnamon the id is what tells them apart.
    // Caja's handler is taken on MATE, but on Xfce the same entries give no handler, even with no
    // other file manager to choose.
    const Case cases[] = {
        {"MATE, Nautilus installed too", true, false, true, "MATE", "Caja", "caja-folder-handler"},
        {"MATE alone", true, false, false, "MATE", "Caja", "caja-folder-handler"},
        {"Cinnamon, Nautilus installed too", false, true, true, "X-Cinnamon", "Files", "nemo"},
        {"GNOME with Caja and Nemo installed", true, true, true, "GNOME", "Files", "org.gnome.Nautilus"},
        {"Xfce with only Caja installed", true, false, false, "XFCE", "File Manager", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Session s(false);
        // Their programs moved into the tree.
        const auto moved = [&](const std::string& text, const std::string& program) {
            // Debian's entries name programs this machine may not have. A small executable script
            // in the tree takes the program's name, and the entry's text is pointed at it, so the
            // entry counts as installed.
            const std::string to = s.t.file("bin/" + program, 0, "#!/bin/sh\n");
            s.t.chmod("bin/" + program, 0755);
            return test::withProgramAt(text, program, to);
        };
        if (c.caja)
            for (const auto& [id, text] : test::cajaEntries)
                s.t.file("usr/share/applications/" + id + ".desktop", 0, moved(text, "caja"));
        if (c.nemo) s.t.file("usr/share/applications/nemo.desktop", 0, moved(test::nemoEntry, "nemo"));
        if (c.nautilus) s.t.file("usr/share/applications/org.gnome.Nautilus.desktop", 0, entry(nautilus));
        EXPECT_EQ(s.name(c.desktop), c.name);
        EXPECT_EQ(s.handlerId(c.desktop), c.id);
    }
}

// Names read as people say them, on one line.
TEST(FileManagerName, TheNamePeopleCallItBy) {
    // The GenericName is cut from the front or the end of the Name, ignoring case, but as whole
    // words: "Filesystem Files" loses its last word and keeps the "Files" that opens the first. A
    // Name equal to its GenericName stays, as nothing would be left to show. A line break turns
    // into a space, giving "Thu nar", while U+202E, the right-to-left override, is dropped without
    // one, giving "Thranu".
    const struct {
        std::string name, genericName, shown;
    } cases[] = {
        {"Thunar File Manager", "File Manager", "Thunar"},
        {"File Manager PCManFM", "File Manager", "PCManFM"},
        {"PCManFM-Qt File Manager", "File Manager", "PCManFM-Qt"},
        {"Files", "Access and organize files", "Files"},
        {"Files", "Files", "Files"},
        {"Dolphin", "File Manager", "Dolphin"},
        {"Caja", "File Manager", "Caja"},
        {"Thunar file manager", "File Manager", "Thunar"},
        {"Krusader - Twin Panel File Manager", "File Manager", "Krusader - Twin Panel"},
        {"Filesystem Files", "Files", "Filesystem"},
        {"File Manager", "File Manager", "File Manager"},
        {"Thu\nnar File Manager", "File Manager", "Thu nar"},
        {"Th\u202Eranu File Manager", "File Manager", "Thranu"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DesktopEntry e;
        e.name = c.name;
        e.genericName = c.genericName;
        EXPECT_EQ(FileManagerName::forEntry(&e), c.shown);
    }
    // A null entry, as handler() gives when nothing fits, still yields a name to show.
    EXPECT_EQ(FileManagerName::forEntry(nullptr), "File Manager");
}

TEST(FileManagerName, AListThatIsNoSmallRegularFileIsPassedOver) {
    Session s;
    // Opening a FIFO for reading normally blocks until a writer comes, so a reader that took this
    // list for a plain file would hang here.
    ASSERT_EQ(::mkfifo(s.t.path("home/.config/mimeapps.list").c_str(), 0644), 0);
    s.t.file("usr/share/applications/mimeapps.list", 0, "[Default Applications]\ninode/directory=thunar.desktop\n");
    // Thunar shows that the system's list was still read: with no usable list the first by id
    // would be chosen, giving Files.
    EXPECT_EQ(s.name(), "Thunar");
}

}  // namespace
}  // namespace kestrova
