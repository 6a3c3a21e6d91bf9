#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

class DesktopEntries;
class PackageDatabase;
struct DesktopEntry;

// An installed application of the desktop catalogue and where its
// installation lies.
struct InstalledApp {
    std::string id;    // desktop id of the entry that names it
    std::string name;  // the entry's Name
    std::string path;  // the installation's folder or file; for a package, the entry's file
    std::vector<std::string> files;      // a package's listed paths, when `path` is not the installation
    std::optional<std::string> program;  // what the entry runs, resolved; none for Flatpaks and Snaps
    // The installation is the program file alone: the folder it lies in is
    // not the application's own.
    bool programAlone = false;
    bool operator==(const InstalledApp&) const = default;
};

// The applications the catalogue shows (not NoDisplay, not Hidden, not
// `ownID`), each with its installation: a Flatpak's app folder, a Snap's
// .snap files, an AppImage's file (the program alone when the folder it
// lies in is not its own, as below), a program's top folder under /opt, else the
// Debian package that owns the program the entry runs (unless that program
// only runs others, as a shell does), else the one that owns the entry file,
// else the folder a program unpacked from an archive lies in when that
// folder is the application's own (it holds no other application's
// program and is none of `takenFolder`), else that program alone. Entries
// of one installation make one application, named by the first of them in
// id order (for a package, by the one running the package's own program
// when there is one); an entry with no installation found is left out.
struct InstalledApps {
    // `root` prefixes /, /usr, /var/lib and /opt so tests can move them.
    struct Places {
        std::string root;
        std::string userFlatpaks;  // $XDG_DATA_HOME/flatpak/app
        std::string home;          // a program in it is never a package's
        // Folders that are never an unpacked program's own, as something
        // else is measured as them (a user folder, a tool's folder) or in
        // them; none: only the folders many programs share.
        std::function<bool(const std::string& folder)> takenFolder;
    };
    static std::vector<InstalledApp> find(const DesktopEntries& catalogue, PackageDatabase& packages,
                                          const Places& places, const std::string& ownID);
    // find() in two parts, so the package database can be read beside other
    // work: the applications found without it, and those it tells of.
    static std::vector<InstalledApp> withoutPackages(const DesktopEntries& catalogue, const Places& places,
                                                     const std::string& ownID);
    static std::vector<InstalledApp> fromPackages(const DesktopEntries& catalogue, PackageDatabase& packages,
                                                  const Places& places, const std::string& ownID);
    // A Flatpak application id: a reverse-DNS name of at least two
    // dot-separated parts of letters, digits, "_" and "-", none starting
    // with a digit, so never a path.
    static bool isFlatpakID(std::string_view id);
    // A program that runs other programs (a shell, env, an interpreter): an
    // entry starting one says nothing of its application by it.
    static bool isLauncher(const std::string& program);
    // The catalogue's entry with this desktop id, else the first whose
    // Flatpak id it is; none when there is neither.
    static const DesktopEntry* entryOf(const DesktopEntries& catalogue, const std::string& id);
    // The program whose use is the application's: the entry's resolved
    // program, none for a Flatpak or Snap (their launcher serves them all).
    static std::optional<std::string> programOf(const DesktopEntry& entry);
};

}  // namespace kestrova
