/*
 * Describes storage categories and file types with two fixed tables, and answers questions about
 * them by enum value, stored text or file extension. Both tables are built on first use and
 * indexed by the enum's number, so row order and enum order must change together. A category's
 * folder comes from system paths, the environment or the user's desktop folder settings, with a
 * fixed name under the home folder as the last resort. A path's type comes from its lower-cased
 * last extension, and the same extension helps decide whether the path may go to the Trash.
 */
#include "engine/storage/StorageKinds.h"

#include "core/Environment.h"
#include "core/FS.h"
#include "core/PlatformWords.h"
#include "core/Text.h"
#include "engine/cleanup/Remover.h"
#include "platform/PathText.h"
#include "platform/SystemPaths.h"
#include "platform/Trash.h"
#include "platform/UserDirs.h"

namespace kestrova {

namespace {
// The views and pointers own no text: whatever a row names must live as long as the static table
// does.
struct KindRow {
    std::string_view raw, title, symbol, blurb;
    Color color;
    const char* homeFolder;  // suffix under home, or nullptr
    bool canTrash;
};

// In case order.
const std::array<KindRow, 16>& kindRows() {
    // The position of a row is its key: "movies" stands at index 7, so StorageKind::movies must
    // have the value 7. A row inserted out of step with the enum shifts the title, color and
    // folder of every category after it.
    static const std::array<KindRow, 16> rows{{
        {"apps", "Apps", "square.grid.2x2", "Flatpaks, Snaps, AppImages, /opt and packages.",
         Color::hex(0x8B8FF8), nullptr, false},
        {"appData", "App data", "square.stack.3d.up", "App data in ~/.config, ~/.local/share, ~/.cache.",
         Palette::amber, nullptr, false},
        {"developer", "Developer tools", "hammer", "SDKs, toolchains and package managers' folders.",
         Palette::blue, nullptr, false},
        {"projects", "Code projects", "chevron.left.forwardslash.chevron.right",
         "Folders you code in, with their packages and build output.", Color::hex(0x2DD4BF), nullptr, false},
        {"documents", "Documents", "doc.text", "Your Documents folder, apart from code projects.",
         Color::hex(0x7DD3FC), "/Documents", true},
        {"desktop", "Desktop", "menubar.dock.rectangle", "Files and folders on your Desktop.",
         Palette::purpleText, "/Desktop", true},
        {"downloads", "Downloads", "arrow.down.circle", "Everything you downloaded and kept.",
         Color::hex(0xFB923C), "/Downloads", true},
        {"movies", "Videos", "film", "Your Videos folder, with any video libraries.", Color::hex(0xE879F9),
         "/Movies", true},
        {"pictures", "Pictures", "photo", "Your Pictures folder, with any photo libraries.",
         Color::hex(0xF472B6), "/Pictures", true},
        {"music", "Music", "music.note", "Your Music folder.", Palette::purple, "/Music", true},
        {"mail", "Mail and Messages", "envelope",
         "Mail and Messages keep messages and attachments in your Library.", Color::hex(0x94A3B8), nullptr,
         false},
        {"trash", "Trash", "trash", "Files in the Trash still take space until it is emptied.",
         Color::hex(0xA3A3A3), nullptr, false},
        {"other", "Other files", "folder", "Other folders and files in your home folder.",
         Color::hex(0xD6B98C), nullptr, true},
        {"macOS", PlatformWords::systemName, PlatformWords::systemSymbol,
         "The system's own files in /usr, /var and /boot.", Color::hex(0xC7CBD3), nullptr, false},
        {"assets", "System downloads", "icloud.and.arrow.down", "Runtimes, fonts and updates the system fetched.",
         Color::hex(0x67E8F9), nullptr, false},
        {"temporary", "Temporary files", "clock.arrow.circlepath",
         "Temporary files and caches the system keeps for your apps. A restart clears most of them.",
         Color::hex(0xFDE68A), nullptr, false},
    }};
    return rows;
}

// Indexing a std::array with [] checks no bounds, so `k` must be one of the 16 cases; a number
// cast to StorageKind has to be in 0 to 15 before it gets here.
const KindRow& row(StorageKind k) { return kindRows()[static_cast<std::size_t>(k)]; }

struct FileRow {
    std::string_view raw, title, symbol;
    // An initializer_list does not own its elements. The arrays behind these last because the
    // static table is initialized directly from nested braces; a row filled from a list local to
    // some function would be left pointing at an array that is gone.
    std::initializer_list<const char*> extensions;
};

const std::array<FileRow, 9>& fileRows() {
    // Extensions are written in lower case and without the dot, since lookups compare them exactly
    // with a lowered extension. The "other" row lists none: it is what a failed lookup falls back
    // to.
    static const std::array<FileRow, 9> rows{{
        {"video",
         "Videos",
         "film",
         {"mp4", "mov", "m4v", "mkv", "avi", "webm", "mts", "m2ts", "wmv", "flv", "prores", "fcpbundle",
          "imovielibrary", "tvlibrary"}},
        {"image", "Images", "photo", {"jpg",    "jpeg", "png",    "heic", "heif",          "tif",
                                      "tiff",   "gif",  "psd",    "raw",  "cr2",           "cr3",
                                      "nef",    "arw",  "dng",    "webp", "photoslibrary", "photolibrary",
                                      "sketch", "fig",  "afphoto"}},
        {"audio",
         "Audio",
         "waveform",
         {"mp3", "wav", "aif", "aiff", "flac", "m4a", "aac", "ogg", "logicx", "band", "musiclibrary"}},
        {"diskImage",
         "Disk images",
         "externaldrive",
         {"dmg", "iso", "img", "sparseimage", "sparsebundle", "vmdk", "qcow2", "vdi", "raw-disk", "pvm",
          "utm", "vmwarevm", "ipsw"}},
        {"archive",
         "Archives",
         "doc.zipper",
         {"zip", "rar", "7z", "tar", "gz", "tgz", "xz", "bz2", "zst", "xip"}},
        {"installer", "Installers", "shippingbox", {"pkg", "mpkg", "exe", "msi", "apk", "ipa", "xcarchive"}},
        {"document",
         "Documents",
         "doc.richtext",
         {"pdf", "key", "pages", "numbers", "doc", "docx", "ppt", "pptx", "xls", "xlsx", "csv", "epub"}},
        {"app", "Apps", "app.dashed", {"app"}},
        {"other", "Other", "doc", {}},
    }};
    return rows;
}
}  // namespace

namespace StorageKinds {

std::string_view rawValue(StorageKind k) { return row(k).raw; }

// Matches the raw text exactly, case included, and not the title: "movies" is found, while
// "Videos" and "Movies" give nullopt.
std::optional<StorageKind> fromRaw(std::string_view raw) {
    for (StorageKind k : allCases)
        if (row(k).raw == raw) return k;
    return std::nullopt;
}

std::string_view title(StorageKind k) { return row(k).title; }
std::string_view blurb(StorageKind k) { return row(k).blurb; }
std::string_view symbol(StorageKind k) { return row(k).symbol; }
Color color(StorageKind k) { return row(k).color; }
bool canTrash(StorageKind k) { return row(k).canTrash; }

std::vector<std::pair<std::optional<std::string>, StorageKind>> userFolders(const UserDirs& dirs) {
    return {{dirs.desktop, StorageKind::desktop},     {dirs.documents, StorageKind::documents},
            {dirs.downloads, StorageKind::downloads}, {dirs.music, StorageKind::music},
            {dirs.pictures, StorageKind::pictures},   {dirs.videos, StorageKind::movies}};
}

// Keeps only folders set directly under the home folder. With home "/home/u/", first trimmed to
// "/home/u", "/home/u/Videos" is kept, while "/home/u/media/Videos" and "/mnt/Videos" are dropped,
// as is any folder that is not set. The trimming matters because the parent is compared as plain
// text.
std::vector<std::pair<std::string, StorageKind>> measuredUserFolders(const UserDirs& dirs,
                                                                     const std::string& home) {
    std::vector<std::pair<std::string, StorageKind>> out;
    const std::string inHome = PathText::withoutTrailingSlashes(home);
    for (const auto& [folder, kind] : userFolders(dirs))
        if (folder && PathText::parent(*folder) == inHome) out.emplace_back(*folder, kind);
    return out;
}

namespace {
// Categories with a place of their own are settled in the switch, which does not look at `home`.
// The others need a homeFolder in their row; without one, as for projects or mail, there is no
// single folder and the result is nullopt.
std::optional<std::string> folderIn(StorageKind k, const std::string& home, const UserDirs& dirs) {
    switch (k) {
        case StorageKind::apps: return SystemPaths::current().applications;
        // The Trash is the freedesktop one here, not ~/.Trash, and apps keep
        // their data in the XDG data folder, not ~/Library.
        case StorageKind::trash: return Trash::home(Environment::current().xdgDataHome).folder();
        case StorageKind::appData: return Environment::current().xdgDataHome;
        case StorageKind::assets: {
            const auto& folders = SystemPaths::current().assetFolders;
            // The order of assetFolders counts: the second entry is preferred, and the first is
            // used only when it stands alone.
            if (folders.size() > 1) return folders[1];
            if (!folders.empty()) return folders[0];
            return std::nullopt;
        }
        default: break;
    }
    const char* suffix = row(k).homeFolder;
    if (!suffix) return std::nullopt;
    // The desktop's own folder for the category when the measurement counts
    // it as the category (~/Videos for Movies), else the folder the category
    // is named after: the one the category measured.
    for (const auto& [own, kind] : measuredUserFolders(dirs, home))
        if (kind == k && FS::isDir(own)) return own;
    // Not checked for existence: with videos set to "/mnt/v", movies gives "/home/u/Movies"
    // whether or not that folder is there.
    return home + suffix;
}

}  // namespace

// Reads the folder settings anew on each call, from .config under the given home.
std::optional<std::string> folder(StorageKind k, const std::string& home) {
    return folderIn(k, home, UserDirs::read(home, home + "/.config"));
}

// A change to the desktop's folder settings shows here only after the program restarts.
std::optional<std::string> folder(StorageKind k) {
    // The screens ask on every paint of an open category: the settings file
    // is read once, as the home folder itself is fixed for the process.
    static const UserDirs dirs = UserDirs::read(FS::home(), Environment::current().xdgConfigHome);
    return folderIn(k, FS::home(), dirs);
}

}  // namespace StorageKinds

namespace FileKinds {

std::string_view rawValue(FileKind k) { return fileRows()[static_cast<std::size_t>(k)].raw; }
std::string_view title(FileKind k) { return fileRows()[static_cast<std::size_t>(k)].title; }
std::string_view symbol(FileKind k) { return fileRows()[static_cast<std::size_t>(k)].symbol; }

std::optional<FileKind> fromRaw(std::string_view raw) {
    for (FileKind k : allCases)
        if (rawValue(k) == raw) return k;
    return std::nullopt;
}

const std::map<std::string, FileKind, std::less<>>& byExtension() {
    // emplace keeps the entry already there, so an extension listed in two rows would belong to
    // the earlier one.
    static const auto table = [] {
        std::map<std::string, FileKind, std::less<>> t;
        for (FileKind k : allCases)
            for (const char* ext : fileRows()[static_cast<std::size_t>(k)].extensions) t.emplace(ext, k);
        return t;
    }();
    return table;
}

const std::set<std::string, std::less<>>& packages() {
    static const std::set<std::string, std::less<>> set{
        "photoslibrary", "photolibrary", "fcpbundle", "imovielibrary", "tvlibrary",
        "musiclibrary",  "logicx",       "band",      "sparsebundle",  "pvm",
        "utm",           "vmwarevm",     "app",       "xcarchive"};
    return set;
}

// Each of these is in packages() too. Adding an extension here also makes trashable() refuse paths
// that end in it.
const std::set<std::string, std::less<>>& libraries() {
    static const std::set<std::string, std::less<>> set{"photoslibrary", "photolibrary",  "musiclibrary",
                                                        "tvlibrary",     "imovielibrary", "fcpbundle",
                                                        "logicx",        "band"};
    return set;
}

// The result is a view into `path`, in its original case, and must not outlive it. Trailing
// slashes go first, so "/a/Trip.photoslibrary/" gives "photoslibrary". Only the last dot counts:
// "a.tar.gz" gives "gz". A name whose only dot leads it, such as ".bashrc", has no extension.
std::string_view extension(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const auto slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return name.substr(dot + 1);
}

// Expects lower case: "JPG" would come out as other, as do an empty and an unknown extension.
FileKind ofExtension(std::string_view lowerExtension) {
    const auto& table = byExtension();
    auto it = table.find(lowerExtension);
    return it == table.end() ? FileKind::other : it->second;
}

FileKind of(std::string_view path) { return ofExtension(Text::lower(extension(path))); }

// Every check must pass, and the first that fails refuses the path. The inside-home check comes
// first because the next one looks at the part of the path below home.
bool trashable(const std::string& path, const std::string& home,
               const std::function<bool(const std::string&)>& isSafe) {
    if (!PathText::isInside(path, home)) return false;
    // Keys, settings and program data live in the home folder's dot-folders.
    if (PathText::below(path, home).starts_with('.')) return false;
    // An empty function refuses everything; calling it would throw std::bad_function_call.
    if (!isSafe || !isSafe(path)) return false;
    return !libraries().contains(Text::lower(extension(path)));
}

bool trashable(const std::string& path) { return trashable(path, FS::home(), Remover::isSafe); }

}  // namespace FileKinds

}  // namespace kestrova
