#pragma once

#include "engine/storage/StorageKinds.h"
#include "engine/storage/StorageReport.h"
#include "platform/InstalledApps.h"
#include "platform/SystemPaths.h"
#include "platform/UserDirs.h"
#include "platform/Vaults.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kestrova {

class SilentMounts;

// One work unit of a storage measurement: a folder (or file) and the row and
// category its bytes count toward.
struct StorageUnit {
    std::string path;
    StorageKind kind = StorageKind::other;
    std::string item;  // key of the row; equal keys add to one row
    std::string name;
    std::optional<std::string> detail;
    bool findsProjects = false;
    bool first = false;  // walked before all others, one after another
    // Each entry directly in the folder is a unit of its own, made while the
    // walk reads the folder (so a folder of a million files holds no million
    // units): path and row are the entry's, it keeps this kind and
    // findsProjects, and the folder itself counts nothing.
    bool unitPerEntry = false;
    bool ownRow = false;  // no other unit adds to its row
    // A vault's cipher folder, the user's files encrypted: the walk looks
    // for no other vault below it.
    bool vault = false;
    // When not empty, the unit is these files alone (the files an installed
    // package lists), each counted when it is a regular file, not `path`.
    std::vector<std::string> files;

    bool operator==(const StorageUnit&) const = default;
};

// What plan building reads besides the file system.
struct StoragePlanContext {
    std::string home;
    SystemPaths paths;
    std::string trashFolder;                 // the platform's Trash
    std::optional<std::string> tempFolder;   // the per-user temporary folder
    std::optional<std::string> cacheFolder;  // the per-user system cache folder
    // Where the application with a bundle identifier is, when known.
    std::function<std::optional<std::string>(const std::string& bundleID)> applicationPath;
    // The name of the catalogue's application with this desktop id or
    // Flatpak id, when there is one.
    std::function<std::optional<std::string>(const std::string& id)> catalogueName;
    // The applications of the desktop catalogue, besides the bundles: those
    // known before the walk, and those the package database tells of, found
    // (and sized) beside the walk, as reading it takes a while; none: no more.
    std::vector<InstalledApp> installed;
    std::function<std::vector<InstalledApp>()> packaged;
    // The desktop's user folders; none: their defaults below `home`.
    std::optional<UserDirs> userDirs;
    // Where the home's vaults are open now, which names them.
    Vaults::Opened vaultsOpen;
    // Mounts that did not answer: what the plan looks for besides the home's
    // own folders is not looked for in them. None: all answer.
    const SilentMounts* leftOut = nullptr;

    // Home, SystemPaths::current(), the user's Trash and the
    // bundles of the application folders.
    static StoragePlanContext live();
};

struct StoragePlan {
    std::vector<StorageUnit> main;
    std::vector<StorageUnit> apps;
    std::vector<InstalledApp> installed;  // the catalogue's applications, among `apps` or `apart`
    // Catalogue applications that are their program alone, lying where a
    // main unit counts it: sized by that file, never counted again.
    std::vector<InstalledApp> apart;

    static StoragePlan build(const StoragePlanContext& context);
    // The plan's units of the home folder and the system's tool folders.
    static std::vector<StorageUnit> mainUnits(const StoragePlanContext& context);
    // The category each walked root of `units` counts toward; a unit of
    // listed files has none (those files lie where no clean goes).
    static void addRoots(const std::vector<StorageUnit>& units, CountedRoots& roots);
    // Whether one of `units` counts `path` when it is walked.
    static bool counts(const std::vector<StorageUnit>& units, const std::string& path);
    // The folders an unpacked program never makes its application's own, as
    // the plan measures them as something else: the roots of the units that
    // tool, data and user folders make, the folders holding units, the
    // application folders, the desktop's user folders wherever they lie, and
    // Go's workspace.
    static std::function<bool(const std::string& folder)> takenFolders(const StoragePlanContext& context);
    // The unit of the vault whose cipher folder is `cipher`, named as the
    // user knows it (Vaults::nameOf).
    static StorageUnit vaultUnit(const std::string& cipher, const Vaults::Opened& open);
    // The unit sizing a catalogue application's installation.
    static StorageUnit appUnit(const InstalledApp& app);
    // The unit of the entry `name` of a unitPerEntry folder; none for the
    // entries a listing leaves out (.DS_Store, .localized).
    static std::optional<StorageUnit> unitForEntry(const StorageUnit& folder, const std::string& name);

    // The catalogue tables.
    static const std::vector<std::pair<std::string, StorageKind>>& userFolders();
    // The home folder's children that are user folders, by name: the table's
    // names, and the desktop's user folders that sit directly in the home
    // folder (~/Videos counts as Movies).
    static std::map<std::string, StorageKind, std::less<>> userFolderKinds(const StoragePlanContext& context);
    static const std::map<std::string, std::string, std::less<>>& dotNames();
    static const std::set<std::string, std::less<>>& librarySkip();
    // Folders of the Library (a home copied from a Mac) whose rows are named
    // after what they hold, by their path below the Library.
    static const std::map<std::string, std::string, std::less<>>& libraryNames();
    static const std::map<std::string, std::string, std::less<>>& assetNames();
    static const std::map<std::string, std::string, std::less<>>& dataNames();

    // The label of a system asset folder.
    static std::string assetLabel(const std::string& name);
    // Application bundles in the application folders and ~/Applications,
    // one folder level deep, in the order found.
    static std::vector<std::string> appBundles(const std::string& home, const SystemPaths& paths);
    // The display name without a final ".app".
    static std::string appName(const std::string& path);
    static std::vector<StorageUnit> libraryUnits(const std::string& library,
                                                 const StoragePlanContext& context);
    // The units of a hidden home folder, or of ~/snap, that holds
    // applications' data on Linux (the XDG base folders, Flatpak's and Snap's
    // per-application folders); none when `name` is no such folder.
    static std::optional<std::vector<StorageUnit>> linuxDataUnits(const std::string& name,
                                                                  const StoragePlanContext& context);
};

}  // namespace kestrova
