#include "platform/InstalledApps.h"

#include "platform/DesktopEntries.h"
#include "platform/PackageDatabase.h"

#include <dirent.h>
#include <sys/stat.h>
#include <algorithm>
#include <cctype>
#include <map>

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
    DIR* d = ::opendir(folder.c_str());
    if (!d) return out;
    while (const dirent* e = ::readdir(d)) {
        const std::string file = e->d_name;
        if (startsWith(file, name + "_") && file.size() > 5 && file.compare(file.size() - 5, 5, ".snap") == 0)
            out.push_back(folder + "/" + file);
    }
    ::closedir(d);
    std::sort(out.begin(), out.end());
    return out;
}

std::string flatpakID(const DesktopEntry& e) {
    if (!e.flatpakId.empty()) return e.flatpakId;
    if (e.file.find("/flatpak/exports/share/applications/") != std::string::npos) return e.id;
    return {};
}

}  // namespace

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
    std::vector<InstalledApp> apps;
    std::map<std::string, std::size_t> byPath;  // one application per installation
    const std::string opt = places.root + "/opt/";
    for (const DesktopEntry& e : catalogue.entries()) {
        if (e.noDisplay || e.hidden || e.id == ownID) continue;
        InstalledApp app{e.id, e.name, {}, {}, programOf(e)};
        if (const std::string id = flatpakID(e); !id.empty()) {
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
            app.path = *app.program;
        } else if (app.program && startsWith(*app.program, opt)) {
            const auto slash = app.program->find('/', opt.size());
            if (slash != std::string::npos) app.path = app.program->substr(0, slash);
        } else if (const auto owner = packages.ownerOf(e.file)) {
            app.path = "package:" + *owner;
            app.files = packages.pathsOf(*owner);
        }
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

}  // namespace kestrova
