#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kestrova::test {

// Desktop entries as Debian 12 ships them, translations left out, each with
// its id. Their programs are named /usr/bin/<program>; withProgramAt moves
// them where a test put one.
inline const std::vector<std::pair<std::string, std::string>> cajaEntries{
    {"caja", "[Desktop Entry]\nName=Caja\nGenericName=File Manager\nExec=/usr/bin/caja\nIcon=system-file-manager\n"
             "Terminal=false\nType=Application\nStartupNotify=false\nNoDisplay=true\nOnlyShowIn=MATE;\n"
             "X-MATE-Autostart-Phase=Desktop\nX-MATE-Autostart-Notify=true\nX-MATE-AutoRestart=true\n"
             "X-MATE-Provides=filemanager\n"},
    {"caja-browser",
     "[Desktop Entry]\nName=Caja\nGenericName=File Browser\nComment=Browse the file system with the file manager\n"
     "TryExec=/usr/bin/caja\nExec=/usr/bin/caja --no-desktop --browser %U\nIcon=system-file-manager\n"
     "Terminal=false\nStartupNotify=false\nType=Application\nCategories=GTK;System;Core;\n"
     "Keywords=files;browser;manager;MATE;\nOnlyShowIn=MATE;\n"},
    {"caja-folder-handler",
     "[Desktop Entry]\nName=Caja\nGenericName=Open Folder\nTryExec=/usr/bin/caja\nExec=/usr/bin/caja --no-desktop %U\n"
     "NoDisplay=true\nTerminal=false\nIcon=folder-open\nStartupNotify=false\nType=Application\n"
     "MimeType=inode/directory;application/x-mate-saved-search;\nOnlyShowIn=MATE;\n"},
};

// The service file of caja-common that lets the session bus start Caja.
inline const std::string cajaService =
    "[D-BUS Service]\nName=org.freedesktop.FileManager1\nExec=/usr/bin/caja --no-default-window\n";

// nautilus's, which claims the same name for GNOME Files.
inline const std::string gnomeFilesService =
    "[D-BUS Service]\nName=org.freedesktop.FileManager1\nExec=/usr/bin/nautilus --gapplication-service\n";

inline const std::string nemoEntry =
    "[Desktop Entry]\nName=Files\nComment=Access and organize files\nExec=/usr/bin/nemo %U\n"
    "Icon=system-file-manager\nKeywords=folders;filesystem;explorer;\nTerminal=false\nType=Application\n"
    "StartupNotify=false\nCategories=GNOME;GTK;Utility;Core;\n"
    "MimeType=inode/directory;application/x-gnome-saved-search;\nActions=open-home;\n\n"
    "[Desktop Action open-home]\nName=Home\nExec=/usr/bin/nemo %U\n";

// `text` with /usr/bin/<program> made `path`.
inline std::string withProgramAt(std::string text, const std::string& program, const std::string& path) {
    const std::string from = "/usr/bin/" + program;
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += path.size())
        text.replace(at, from.size(), path);
    return text;
}

}  // namespace kestrova::test
