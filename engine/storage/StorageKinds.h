#pragma once

#include "core/Palette.h"
#include "platform/UserDirs.h"

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrova {

// The sixteen categories every measured byte is sorted into; stored by case name.
enum class StorageKind {
    apps,
    appData,
    developer,
    projects,
    documents,
    desktop,
    downloads,
    movies,
    pictures,
    music,
    mail,
    trash,
    other,
    macOS,
    assets,
    temporary
};

namespace StorageKinds {
inline constexpr std::array<StorageKind, 16> allCases{
    StorageKind::apps,      StorageKind::appData, StorageKind::developer, StorageKind::projects,
    StorageKind::documents, StorageKind::desktop, StorageKind::downloads, StorageKind::movies,
    StorageKind::pictures,  StorageKind::music,   StorageKind::mail,      StorageKind::trash,
    StorageKind::other,     StorageKind::macOS,   StorageKind::assets,    StorageKind::temporary};

std::string_view rawValue(StorageKind k);
// Exact, case-sensitive.
std::optional<StorageKind> fromRaw(std::string_view raw);
std::string_view title(StorageKind k);
std::string_view blurb(StorageKind k);
std::string_view symbol(StorageKind k);
Color color(StorageKind k);
// The folder the category opens: home-relative ones under `home` (a user
// folder's category the desktop's folder it measures when that exists, such
// as ~/Videos for Movies), the Trash and App data where the platform keeps them
// (the XDG data folder), system ones from SystemPaths; none for six. It need
// not exist on this machine.
std::optional<std::string> folder(StorageKind k, const std::string& home);
std::optional<std::string> folder(StorageKind k);  // for FS::home() and $XDG_CONFIG_HOME
// The desktop's user folder of each category that measures one (videos for Movies).
std::vector<std::pair<std::optional<std::string>, StorageKind>> userFolders(const UserDirs& dirs);
// Those of them a measurement counts as their category: the ones lying
// directly in the home folder (deeper or elsewhere, a folder is measured
// where it lies).
std::vector<std::pair<std::string, StorageKind>> measuredUserFolders(const UserDirs& dirs,
                                                                     const std::string& home);
bool canTrash(StorageKind k);
}  // namespace StorageKinds

// What a big file is, by its extension; stored by case name.
enum class FileKind { video, image, audio, diskImage, archive, installer, document, app, other };

namespace FileKinds {
inline constexpr std::array<FileKind, 9> allCases{FileKind::video,     FileKind::image,   FileKind::audio,
                                                  FileKind::diskImage, FileKind::archive, FileKind::installer,
                                                  FileKind::document,  FileKind::app,     FileKind::other};

std::string_view rawValue(FileKind k);
std::optional<FileKind> fromRaw(std::string_view raw);
std::string_view title(FileKind k);
std::string_view symbol(FileKind k);

// Lower-case extension to kind (89 extensions), built once.
const std::map<std::string, FileKind, std::less<>>& byExtension();
// Bundle folders measured as one file (14), and media libraries never offered
// for the Trash (8).
const std::set<std::string, std::less<>>& packages();
const std::set<std::string, std::less<>>& libraries();

// The text after the last "." of the last component; none for a name that
// starts with its only dot, ends in a dot or has no dot.
std::string_view extension(std::string_view path);
// The kind of a lower-cased extension (`other` when unknown).
FileKind ofExtension(std::string_view lowerExtension);
FileKind of(std::string_view path);

// Inside the home folder but not in one of its dot-folders, accepted by the
// remover's safety check, and not a media library. `isSafe` is the remover's check.
bool trashable(const std::string& path, const std::string& home,
               const std::function<bool(const std::string&)>& isSafe);
// The same for FS::home() and Remover::isSafe.
bool trashable(const std::string& path);
}  // namespace FileKinds

}  // namespace kestrova
