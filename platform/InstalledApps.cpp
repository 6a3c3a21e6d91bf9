#include "platform/InstalledApps.h"

#include "platform/DesktopEntries.h"
#include "platform/Folder.h"
#include "platform/PackageDatabase.h"
#include "platform/PathText.h"

#include <sys/stat.h>
#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <tuple>
#include <utility>

namespace kestrova {

namespace {

bool isFolder(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool startsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

bool endsWithNoCase(const std::string& s, const std::string& suffix) {
    if (s.size() < suffix.size()) return false;
    return std::equal(suffix.begin(), suffix.end(), s.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                      [](char a, char b) {
                          return std::tolower(static_cast<unsigned char>(a)) ==
                                 std::tolower(static_cast<unsigned char>(b));
                      });
}

std::string baseName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "<snap>_<app>.desktop" in snapd's desktop folder.
std::optional<std::string> snapName(const DesktopEntry& e) {
    if (e.file.find("/snapd/desktop/applications/") == std::string::npos) return std::nullopt;
    const std::string file = baseName(e.file);
    const auto underscore = file.find('_');
    if (underscore == std::string::npos || underscore == 0) return std::nullopt;
    return file.substr(0, underscore);
}

// The application's .snap files, one per kept revision, in name order.
std::vector<std::string> snapFiles(const std::string& folder, const std::string& name) {
    std::vector<std::string> out;
    for (const auto& file : sortedNames(folder))
        if (startsWith(file, name + "_") && file.size() > 5 && file.compare(file.size() - 5, 5, ".snap") == 0)
            out.push_back(folder + "/" + file);
    return out;
}

std::string flatpakID(const DesktopEntry& e) {
    if (!e.flatpakId.empty()) return e.flatpakId;
    if (e.file.find("/flatpak/exports/share/applications/") != std::string::npos &&
        InstalledApps::isFlatpakID(e.id))
        return e.id;
    return {};
}

// A folder many programs share: the root, a folder directly in it or in
// /usr, /usr/local's own folders, ~/.local and its folders, the home and
// the folders above it.
bool sharedFolder(const std::string& folder, const InstalledApps::Places& places) {
    static const std::set<std::string, std::less<>> localFolders{"bin",     "etc", "games", "include", "lib",
                                                                 "libexec", "man", "sbin",  "share",   "src"};
    const std::string root = places.root.empty() ? "/" : places.root;
    const std::string usr = places.root + "/usr", local = places.root + "/usr/local";
    const std::string up = PathText::parent(folder);
    if (folder == root || folder == usr || folder == local || up == root || up == usr) return true;
    if (up == local && localFolders.contains(PathText::lastComponent(folder))) return true;
    if (places.home.empty()) return false;
    const std::string dotLocal = places.home + "/.local";
    return PathText::isSameOrInside(places.home, folder) || folder == dotLocal || up == dotLocal;
}

// Where a program that no package installed would lie with its files: an
// AppImage is a file of its own; another program its folder, or the one
// above when that is a folder of programs ("bin").
std::string installPlace(const std::string& program) {
    if (endsWithNoCase(program, ".appimage")) return program;
    std::string folder = PathText::parent(program);
    const std::string name = PathText::lastComponent(folder);
    if (name == "bin" || name == "sbin" || name == "games" || name == "libexec")
        folder = PathText::parent(folder);
    return folder;
}

// The installation of a program that no package installed: its place when
// that folder is the application's own, else the program alone. It is not
// when many programs share it, when it is taken for something else, or when
// it holds another application's program (a folder of downloads holding one
// program and another one's folder).
std::pair<std::string, bool> unpacked(const std::string& program, const InstalledApps::Places& places,
                                      const std::vector<std::string>& programs) {
    const std::string place = installPlace(program);
    // An AppImage is its file alone, so the folder judged is the one it lies in.
    const bool image = place == program;
    const std::string folder = image ? PathText::parent(program) : place;
    bool own = !sharedFolder(folder, places) && !(places.takenFolder && places.takenFolder(folder));
    for (std::size_t i = 0; own && i < programs.size(); ++i)
        own = programs[i] == program || !PathText::isInside(programs[i], folder) ||
              (!image && installPlace(programs[i]) == folder);
    if (own) return {place, false};
    return {program, true};
}

// The packages likely to own an entry's files, by the names Debian gives
// them: the program's, the desktop id's and its last dotted part.
std::vector<std::string> likelyPackages(const DesktopEntry& e, const std::optional<std::string>& program) {
    std::vector<std::string> out;
    auto add = [&](std::string name) {
        for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (!name.empty() && std::find(out.begin(), out.end(), name) == out.end())
            out.push_back(std::move(name));
    };
    if (program) add(baseName(*program));
    add(e.id);
    if (const auto dot = e.id.rfind('.'); dot != std::string::npos) add(e.id.substr(dot + 1));
    return out;
}

enum class Part { all, withoutPackages, fromPackages };

std::vector<InstalledApp> collect(const DesktopEntries& catalogue, PackageDatabase* packages,
                                  const InstalledApps::Places& places, const std::string& ownID, Part part);

}  // namespace

bool InstalledApps::isFlatpakID(std::string_view id) {
    // Flatpak's own limit on a name's length.
    if (id.empty() || id.size() > 255) return false;
    std::size_t parts = 0;
    std::size_t start = 0;
    for (;;) {
        const auto end = std::min(id.find('.', start), id.size());
        const auto part = id.substr(start, end - start);
        if (part.empty() || std::isdigit(static_cast<unsigned char>(part.front()))) return false;
        for (char c : part)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') return false;
        ++parts;
        if (end == id.size()) break;
        start = end + 1;
    }
    return parts >= 2;
}

bool InstalledApps::isLauncher(const std::string& program) {
    static const std::set<std::string, std::less<>> launchers{
        "sh", "bash", "dash", "zsh", "fish", "env", "flatpak", "snap", "perl", "ruby", "java", "gjs", "node"};
    const auto name = baseName(program);
    return launchers.contains(name) || name.rfind("python", 0) == 0;
}

std::optional<std::string> InstalledApps::programOf(const DesktopEntry& e) {
    if (e.program.empty() || !flatpakID(e).empty() || snapName(e)) return std::nullopt;
    return e.program;
}

const DesktopEntry* InstalledApps::entryOf(const DesktopEntries& catalogue, const std::string& id) {
    if (const DesktopEntry* e = catalogue.find(id)) return e;
    for (const DesktopEntry& e : catalogue.entries())
        if (e.flatpakId == id) return &e;
    return nullptr;
}

std::vector<InstalledApp> InstalledApps::find(const DesktopEntries& catalogue, PackageDatabase& packages,
                                              const Places& places, const std::string& ownID) {
    return collect(catalogue, &packages, places, ownID, Part::all);
}

std::vector<InstalledApp> InstalledApps::withoutPackages(const DesktopEntries& catalogue,
                                                         const Places& places, const std::string& ownID) {
    return collect(catalogue, nullptr, places, ownID, Part::withoutPackages);
}

std::vector<InstalledApp> InstalledApps::fromPackages(const DesktopEntries& catalogue,
                                                      PackageDatabase& packages, const Places& places,
                                                      const std::string& ownID) {
    return collect(catalogue, &packages, places, ownID, Part::fromPackages);
}

namespace {

std::vector<InstalledApp> collect(const DesktopEntries& catalogue, PackageDatabase* packages,
                                  const InstalledApps::Places& places, const std::string& ownID, Part part) {
    std::vector<InstalledApp> apps;
    std::map<std::string, std::size_t> byPath;  // one application per installation
    const std::string opt = places.root + "/opt/";
    const auto shown = [&](const DesktopEntry& e) { return !e.noDisplay && !e.hidden && e.id != ownID; };
    // The programs of all applications, so one's folder is never taken as
    // another's.
    std::vector<std::string> programs;
    for (const DesktopEntry& e : catalogue.entries())
        if (const auto program = InstalledApps::programOf(e);
            shown(e) && program && !InstalledApps::isLauncher(*program))
            programs.push_back(*program);
    const auto unpack = [&](InstalledApp& app) {
        std::tie(app.path, app.programAlone) = unpacked(*app.program, places, programs);
    };
    for (const DesktopEntry& e : catalogue.entries()) {
        if (!shown(e)) continue;
        InstalledApp app{e.id, e.name, {}, {}, InstalledApps::programOf(e)};
        // Whether the package database tells where it is.
        bool packaged = false;
        if (const std::string id = flatpakID(e); !id.empty()) {
            // Only a real folder directly in a Flatpak folder, never a link.
            for (const auto& folder :
                 {places.root + "/var/lib/flatpak/app/" + id, places.userFlatpaks + "/" + id})
                if (isFolder(folder)) {
                    app.path = folder;
                    break;
                }
        } else if (const auto snap = snapName(e)) {
            app.files = snapFiles(places.root + "/var/lib/snapd/snaps", *snap);
            if (!app.files.empty()) app.path = app.files.front();
            if (app.files.size() == 1) app.files.clear();
        } else if (app.program && endsWithNoCase(*app.program, ".appimage")) {
            unpack(app);
        } else if (app.program && startsWith(*app.program, opt)) {
            const auto slash = app.program->find('/', opt.size());
            if (slash != std::string::npos) app.path = app.program->substr(0, slash);
        } else if (app.program && !places.home.empty() && PathText::isInside(*app.program, places.home) &&
                   !InstalledApps::isLauncher(*app.program)) {
            // No package installs into the home.
            unpack(app);
        } else {
            packaged = true;
            if (part == Part::withoutPackages) continue;
            const bool ownProgram = app.program && !InstalledApps::isLauncher(*app.program);
            const auto likely = likelyPackages(e, app.program);
            // The program's package is the application's, whichever
            // package put the entry there.
            auto owner = ownProgram ? packages->ownerOf(*app.program, likely) : std::nullopt;
            if (!owner) owner = packages->ownerOf(e.file, likely);
            if (owner) {
                app.path = "package:" + *owner;
                app.files = packages->pathsOf(*owner);
            } else if (ownProgram) {
                unpack(app);
            }
        }
        if (part == Part::fromPackages && !packaged) continue;
        if (app.path.empty()) continue;
        const auto known = byPath.find(app.path);
        if (known == byPath.end()) {
            byPath.emplace(app.path, apps.size());
            apps.push_back(std::move(app));
            continue;
        }
        // An earlier entry of the same installation names it, unless this
        // one runs the package's own program (xterm's "XTerm", not "UXTerm").
        InstalledApp& first = apps[known->second];
        if (startsWith(app.path, "package:")) {
            const std::string package = app.path.substr(8);
            const auto runs = [&](const InstalledApp& a) { return a.program && baseName(*a.program) == package; };
            if (runs(app) && !runs(first)) {
                first.id = app.id;
                first.name = app.name;
                first.program = app.program;
            }
        }
    }
    // A package's row is keyed by the entry file that names it.
    for (auto& app : apps)
        if (startsWith(app.path, "package:"))
            if (const DesktopEntry* e = catalogue.find(app.id)) app.path = e->file;
    return apps;
}

}  // namespace

}  // namespace kestrova
