// Big things only the user can judge: data applications download again, and
// the big entries of the Downloads folder.
#include "engine/cleanup/CatalogueSources.h"

#include "core/FS.h"
#include "core/Fmt.h"
#include "core/Text.h"
#include "engine/cleanup/ScanText.h"
#include "platform/Folder.h"
#include "platform/PathText.h"

#include <algorithm>
#include <array>

namespace kestrova {

namespace {

// The least a download must take to be offered.
constexpr std::int64_t kDownloadFloor = 100 * MB;

struct Browser {
    const char* id;
    const char* name;
    const char* folder;                       // under Application Support
    std::array<const char*, 2> linuxFolders;  // under the home folder: the package's, the Flatpak's
};

constexpr std::array<Browser, 3> browsers{{
    {"chrome-model",
     "Chrome",
     "Google/Chrome",
     {".config/google-chrome", ".var/app/com.google.Chrome/config/google-chrome"}},
    {"edge-model",
     "Edge",
     "Microsoft Edge",
     {".config/microsoft-edge", ".var/app/com.microsoft.Edge/config/microsoft-edge"}},
    {"brave-model",
     "Brave",
     "BraveSoftware/Brave-Browser",
     {".config/BraveSoftware/Brave-Browser",
      ".var/app/com.brave.Browser/config/BraveSoftware/Brave-Browser"}},
}};

// The rows of this file share this shape: left to the user, off by default and removed by way of
// the trash. Nothing is measured here, so `minSize` travels with the row for the sizing that
// follows.
Candidate yourCall(std::string id, std::string name, std::string location, std::string note,
                   std::vector<std::string> paths, std::int64_t minSize) {
    Candidate c;
    c.id = std::move(id);
    c.tier = Tier::yourCall;
    c.name = std::move(name);
    c.location = std::move(location);
    c.note = std::move(note);
    c.paths = std::move(paths);
    c.removal = Removal::trash();
    c.defaultOn = false;
    c.minSize = minSize;
    return c;
}

// The extension is judged before the disk is asked, because an app bundle is a folder and would
// otherwise be called "Folder". It is put in lower case first, so "Setup.DMG" counts as an
// "Installer".
std::string downloadKind(const std::string& name, const std::string& path) {
    const std::string ext = Text::lower(ScanText::extensionOf(name));
    auto in = [&](std::initializer_list<const char*> list) {
        return std::any_of(list.begin(), list.end(), [&](const char* e) { return ext == e; });
    };
    // Linux's packages and self-installing scripts install as a disk image
    // does; an AppImage is the program itself, as an app bundle is.
    if (in({"dmg", "pkg", "mpkg", "iso", "xip", "deb", "rpm", "flatpak", "flatpakref", "snap", "run"}))
        return "Installer";
    if (in({"zip", "rar", "7z", "tar", "gz", "tgz", "xz", "bz2"})) return "Archive";
    if (in({"mp4", "mov", "mkv", "avi", "webm", "m4v"})) return "Video";
    if (in({"app", "appimage"})) return "App";
    if (FS::isDir(path)) return "Folder";
    return "File";
}

}  // namespace

std::vector<Candidate> BigItemsSource::rows(const SourceInput& in) const {
    std::vector<Candidate> rows;
    const std::string support = in.home + "/Library/Application Support";

    const std::string vm = support + "/Claude/vm_bundles";
    if (FS::exists(vm)) {
        Candidate c =
            yourCall("claude-vm", "Claude sandbox VM", in.tilde(vm),
                     "Linux VM image the Claude app downloads again when it needs it", {vm}, 100 * MB);
        // One virtual machine process with an open file inside the bundle folder is enough to lock
        // the row. The row is still added when locked, so the user sees why it is kept.
        for (const auto& p : in.procs) {
            if (!Text::startsWith(p.name, "com.apple.Virtualiz")) continue;
            // A machine without an `openPaths` lookup gives no list either, and that locks the row
            // too.
            const auto open = in.machine.openPaths ? in.machine.openPaths(p.pid) : std::nullopt;
            // An open-file list we cannot read might hold the image: keep it.
            const bool inside = !open || std::any_of(open->begin(), open->end(), [&](const std::string& f) {
                return PathText::isInside(f, vm);
            });
            if (inside) c.lockedReason = "Claude's VM is running from it · quit Claude to free it";
        }
        rows.push_back(std::move(c));
    }

    // A packaged browser and its Flatpak can be installed side by side, so the model folders found
    // for one browser, three at most, share a single row.
    for (const auto& b : browsers) {
        std::vector<std::string> folders;
        for (const std::string& data :
             {support + "/" + b.folder, in.home + "/" + b.linuxFolders[0], in.home + "/" + b.linuxFolders[1]})
            if (FS::isDir(data + "/OptGuideOnDeviceModel"))
                folders.push_back(data + "/OptGuideOnDeviceModel");
        // The `front()` call below needs at least one folder.
        if (folders.empty()) continue;
        // Worked out before the call, because `folders` is moved into it and the order in which
        // arguments are evaluated is not fixed. Only the first folder is shown, though the row may
        // hold more.
        const std::string location = in.tilde(folders.front());
        rows.push_back(yourCall(b.id, std::string(b.name) + "'s built-in AI model", location,
                                "Comes back unless you turn it off in " + Text::lower(b.name) + "://flags",
                                std::move(folders), 100 * MB));
    }

    // Both the application and its disk image must be there; an image whose application is gone
    // gets no row from here.
    const std::string docker = in.home + "/Library/Containers/com.docker.docker/Data/vms/0/data/Docker.raw";
    if (FS::exists(in.machine.paths.dockerApp) && FS::exists(docker))
        rows.push_back(yourCall("docker", "Docker disk image", in.tilde(docker),
                                "Every container, image and volume", {docker}, 500 * MB));

    // Listing through `in.children` means that a backup folder which exists but refuses to be
    // listed is logged as unreadable, when there is a log, and does not just pass as empty.
    const std::string backup = support + "/MobileSync/Backup";
    std::vector<std::string> backups;
    for (const auto& name : in.children(backup))
        if (!Text::startsWith(name, ".")) backups.push_back(backup + "/" + name);
    if (!backups.empty()) {
        Candidate c = yourCall("ios-backups", "iPhone and iPad backups", in.tilde(backup),
                               "Local device backups", std::move(backups), 100 * MB);
        // The paths are the single backups, but the folder that holds them is what gets revealed.
        c.reveal = {backup};
        rows.push_back(std::move(c));
    }
    return rows;
}

// The build-folder walk must have filled `in.buildDirs` before this runs. Otherwise a project kept
// in Downloads would be offered here as a whole.
std::vector<Candidate> DownloadsSource::rows(const SourceInput& in) const {
    const std::string base = in.home + "/Downloads";
    auto names = in.children(base);
    std::sort(names.begin(), names.end());
    // Read once, so that the notes of one pass count their days from the same moment.
    const Date current = in.currentTime();
    std::vector<Candidate> rows;
    for (const auto& name : names) {
        if (Text::startsWith(name, ".")) continue;
        const std::string path = base + "/" + name;
        // Anything but a folder measures at most its own blocks: one below
        // the floor can never be offered, so it is never held as a row (a
        // Downloads folder may hold a million of them).
        const auto st = Folder::statPath(path, StatWant::sizes);
        // An entry whose stat fails is kept, since nothing shows it to be small. A 40 MB file is
        // dropped here, while a folder goes on whatever its own blocks say, because its contents
        // are not counted in them.
        if (st && !st->isFolder() && st->allocated < kDownloadFloor) continue;
        const bool holdsProject =
            std::any_of(in.buildDirs.begin(), in.buildDirs.end(),
                        [&](const std::string& d) { return PathText::isInside(d, path); });
        if (holdsProject) continue;  // offered through its build folders

        std::string note = downloadKind(name, path);
        // The recorded date of arrival comes first and the modification time stands in for it.
        // With neither, the note is the kind alone.
        const auto added = in.machine.dateAdded ? in.machine.dateAdded(path) : std::nullopt;
        const auto modified = FS::mtime(path);
        if (added)
            note += std::string(Text::noteSeparator) + "added " + Fmt::day(*added, current);
        else if (modified)
            note +=
                std::string(Text::noteSeparator) + "added " + Fmt::day(static_cast<Date>(*modified), current);
        rows.push_back(yourCall("download:" + name, name, "~/Downloads", note, {path}, kDownloadFloor));
    }
    return rows;
}

}  // namespace kestrova
