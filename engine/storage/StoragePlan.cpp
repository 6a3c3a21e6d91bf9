/*
 * Splits a disk into the work units a storage measurement walks, each a path with the category and
 * row its bytes count toward. build() makes the main units first, from tool, asset, temporary and
 * home folders, then adds application bundles and catalogue applications, setting apart single
 * programs that a main unit already counts. The home folder is sorted entry by entry, with
 * libraryUnits and linuxDataUnits splitting the folders that hold many applications' data.
 * StoragePlanContext carries what the plan needs besides the file system, and live() fills it in a
 * fixed order because takenFolders runs mainUnits on the half-filled context. Throughout, the aim
 * is that no byte falls to two units and that units sharing an `item` key merge into one row.
 */
#include "engine/storage/StoragePlan.h"

#include "core/DesktopCatalogue.h"
#include "core/Environment.h"
#include "core/FS.h"
#include "core/Support.h"
#include "core/Text.h"
#include "engine/VendorNames.h"
#include "engine/cleanup/CatalogueSources.h"
#include "platform/Bundles.h"
#include "platform/PackageDatabase.h"
#include "platform/PathText.h"
#include "platform/SilentMounts.h"
#include "platform/Trash.h"
#include "platform/Vaults.h"

#include <algorithm>
#include <memory>

namespace kestrova {

namespace {
// Makes a unit whose row key is its own path, so it gets a row to itself. Callers that want
// several units in one row overwrite `item` afterwards, as toolPart and the asset loop do.
StorageUnit unit(std::string path, StorageKind kind, std::string name,
                 std::optional<std::string> detail = {}) {
    StorageUnit u;
    // The key is copied before `path` is moved from on the next line; swapped, the key would be
    // taken from a moved-from string.
    u.item = path;
    u.path = std::move(path);
    u.kind = kind;
    u.name = std::move(name);
    u.detail = std::move(detail);
    return u;
}

// Finds the readable name for a data folder, trying the most specific source first: the vendor
// table, the Linux folder names, an installed bundle, then the desktop catalogue. The folder's own
// name is the last resort, so the result is never missing. Both context functions may be unset and
// are tested before use.
std::string dataFolderName(const std::string& child, const StoragePlanContext& context) {
    const auto& names = StoragePlan::dataNames();
    if (auto it = names.find(child); it != names.end()) return it->second;
    if (auto app = VendorNames::linuxFolderApplication(child)) return std::string(*app);
    // Only a name of three or more dot-separated parts is looked up as a bundle identifier:
    // "org.example.Editor" splits into 3 and is tried, while "my.app" splits into 2 and goes
    // straight to the catalogue.
    if (Text::split(child, '.').size() >= 3)
        if (context.applicationPath)
            if (auto app = context.applicationPath(child)) return StoragePlan::appName(*app);
    if (context.catalogueName)
        if (auto name = context.catalogueName(child)) return *name;
    return child;
}

// Compares whole path strings, so a folder below or above an application's path does not match,
// nor does the same path spelled with a trailing slash.
bool isFolderOf(const std::vector<InstalledApp>& apps, const std::string& path) {
    return std::any_of(apps.begin(), apps.end(), [&](const InstalledApp& a) { return a.path == path; });
}
}  // namespace

// Fills the context from the running system. The temporary and cache folders, `vaultsOpen` and
// `leftOut` keep their defaults, which mainUnits and its helpers accept: an absent folder makes no
// unit, and a null `leftOut` rules nothing out.
StoragePlanContext StoragePlanContext::live() {
    StoragePlanContext c;
    c.home = FS::home();
    c.paths = SystemPaths::current();
    c.trashFolder = Trash::home(Environment::current().xdgDataHome).folder();
    c.userDirs = UserDirs::read(c.home, Environment::current().xdgConfigHome);
    // Linux names no per-user temporary or cache folder of that kind, so
    // neither has a unit (~/.cache is measured as a hidden home folder anyway).
    // The bundles of the same folders the plan finds applications in.
    auto catalog = std::make_shared<BundleCatalog>(applicationFolders(c.home, c.paths));
    // The closure holds the catalogue by shared pointer, so it stays alive as long as any copy of
    // the context does.
    c.applicationPath = [catalog](const std::string& id) { return catalog->pathOf(id); };
    // The desktop applications and their installations.
    auto desktop = DesktopCatalogue::live();
    // takenFolders works at once, not when its result is called, so home, paths, Trash folder and
    // user folders must be set above this line. `installed` is still empty and `catalogueName`
    // unset at this point, so every Flatpak application folder found in the home still makes a
    // tool unit here and counts as taken.
    const InstalledApps::Places places{"", Environment::current().xdgDataHome + "/flatpak/app", c.home,
                                       StoragePlan::takenFolders(c)};
    c.installed = InstalledApps::withoutPackages(*desktop, places, kBundleIdentifier);
    // The package database is asked for only when this is called, which keeps plan building from
    // waiting on it. Catalogue and places are captured by value because the locals are gone by
    // then.
    c.packaged = [desktop, places] {
        return InstalledApps::fromPackages(*desktop, Support::packages(), places, kBundleIdentifier);
    };
    c.catalogueName = [desktop](const std::string& id) -> std::optional<std::string> {
        if (const DesktopEntry* e = InstalledApps::entryOf(*desktop, id)) return e->name;
        return std::nullopt;
    };
    return c;
}

const std::vector<std::pair<std::string, StorageKind>>& StoragePlan::userFolders() {
    static const std::vector<std::pair<std::string, StorageKind>> table{
        {"Desktop", StorageKind::desktop},     {"Documents", StorageKind::documents},
        {"Downloads", StorageKind::downloads}, {"Movies", StorageKind::movies},
        {"Pictures", StorageKind::pictures},   {"Music", StorageKind::music}};
    return table;
}

// Starts from the fixed table and lays the desktop's own folders over it, so a name in both takes
// the desktop's kind. With ~/Videos set as the videos folder, "Videos" is added as Movies while
// the table's "Movies" entry stays, and both folders count as Movies.
std::map<std::string, StorageKind, std::less<>> StoragePlan::userFolderKinds(
    const StoragePlanContext& context) {
    std::map<std::string, StorageKind, std::less<>> kinds(userFolders().begin(), userFolders().end());
    const std::string home = PathText::withoutTrailingSlashes(context.home);
    // Deeper or elsewhere, a folder is measured where it lies: counting it
    // here too would count it twice.
    for (const auto& [folder, kind] :
         StorageKinds::measuredUserFolders(context.userDirs.value_or(UserDirs::parse("", home)), home))
        kinds[PathText::lastComponent(folder)] = kind;
    return kinds;
}

const std::map<std::string, std::string, std::less<>>& StoragePlan::dotNames() {
    static const auto table = [] {
        std::map<std::string, std::string, std::less<>> names;
        // emplace keeps the entry already there, so when two rows name the same folder the earlier
        // one wins.
        for (const auto& row : VendorNames::homeFolders()) names.emplace(row.folder, row.storage);
        return names;
    }();
    return table;
}

const std::set<std::string, std::less<>>& StoragePlan::librarySkip() {
    static const std::set<std::string, std::less<>> table{"Mobile Documents", "CloudStorage", "Trial"};
    return table;
}

const std::map<std::string, std::string, std::less<>>& StoragePlan::libraryNames() {
    static const std::map<std::string, std::string, std::less<>> table{
        {"Metadata", "Spotlight data"},
        {"Biome", "macOS activity data"},
        {"Developer/Xcode", "Xcode builds and device support"},
        {"Developer/CoreSimulator", "Simulators"}};
    return table;
}

const std::map<std::string, std::string, std::less<>>& StoragePlan::assetNames() {
    static const std::map<std::string, std::string, std::less<>> table{
        {"com_apple_MobileAsset_iOSSimulatorRuntime", "iOS Simulator runtime"},
        {"com_apple_MobileAsset_watchOSSimulatorRuntime", "watchOS Simulator runtime"},
        {"com_apple_MobileAsset_tvOSSimulatorRuntime", "tvOS Simulator runtime"},
        {"com_apple_MobileAsset_xrOSSimulatorRuntime", "visionOS Simulator runtime"},
        {"com_apple_MobileAsset_MacSoftwareUpdate", "macOS updates"},
        {"com_apple_MobileAsset_Font7", "Fonts"},
        {"com_apple_MobileAsset_Font8", "Fonts"}};
    return table;
}

// Only rows flagged for storage data are taken from the shared vendor table, and of two such rows
// for one folder the first is kept. Built on first use and unchanged afterwards.
const std::map<std::string, std::string, std::less<>>& StoragePlan::dataNames() {
    static const auto table = [] {
        std::map<std::string, std::string, std::less<>> names;
        for (const auto& row : VendorNames::folders())
            if (row.uses & VendorNames::storageData) names.emplace(row.folder, row.application);
        return names;
    }();
    return table;
}

// Turns an asset folder's name into a row label. The exact table goes first, then the word tests
// in order, and the first match decides: a name that starts with the UAF prefix and also contains
// "Siri" becomes "Speech and Siri". An unmatched name loses its prefix and underscores, so
// "com_apple_MobileAsset_Voice_Pack" becomes "Voice Pack".
std::string StoragePlan::assetLabel(const std::string& name) {
    if (auto it = assetNames().find(name); it != assetNames().end()) return it->second;
    using Text::contains;
    if (contains(name, "Speech") || contains(name, "Siri") || contains(name, "Dictation"))
        return "Speech and Siri";
    if (Text::startsWith(name, "com_apple_MobileAsset_UAF") || contains(name, "GenerativeModels"))
        return "Apple Intelligence models";
    if (contains(name, "DeveloperDocumentation")) return "Xcode documentation";
    if (contains(name, "Font")) return "Fonts";
    if (contains(name, "Linguistic") || contains(name, "Dictionary") || contains(name, "Translation"))
        return "Language and translation";
    return Text::replaceAll(Text::replaceAll(name, "com_apple_MobileAsset_", ""), "_", " ");
}

std::string StoragePlan::appName(const std::string& path) { return bundleDisplayName(path); }

// A name ending in ".app" is taken as a bundle and not searched further. Any other folder is
// opened once: Tools/Editor.app is found, Tools/More/Editor.app is not.
std::vector<std::string> StoragePlan::appBundles(const std::string& home, const SystemPaths& paths) {
    std::vector<std::string> out;
    for (const auto& root : applicationFolders(home, paths)) {
        for (const auto& name : FS::children(root)) {
            if (Text::startsWith(name, ".")) continue;
            const std::string path = root + "/" + name;
            if (Text::endsWith(name, ".app")) {
                out.push_back(path);
            } else if (FS::isDir(path)) {
                for (const auto& inner : FS::children(path))
                    if (Text::endsWith(inner, ".app")) out.push_back(path + "/" + inner);
            }
        }
    }
    return out;
}

// Sorts a Library's children by name, and the order of the tests matters: the skip list and hidden
// names go first, and the last branch takes whatever is left as one application data unit. Folders
// holding many applications' data give one unit per child, with the parent's name as the detail.
std::vector<StorageUnit> StoragePlan::libraryUnits(const std::string& library,
                                                   const StoragePlanContext& context) {
    std::vector<StorageUnit> units;
    for (const auto& name : FS::children(library)) {
        if (librarySkip().contains(name) || Text::startsWith(name, ".")) continue;
        const std::string path = library + "/" + name;
        // Only a real folder is split into units; a link is one unit, counted as itself.
        const bool folder = FS::isDir(path);
        if (name == "Mail" || name == "Messages") {
            units.push_back(unit(path, StorageKind::mail, name));
        } else if (name == "Developer" && folder) {
            for (const auto& child : FS::children(path)) {
                // The table's keys for these are paths below the Library, so the child "Xcode" is
                // looked up as "Developer/Xcode". Children without an entry keep their own name.
                const auto named = libraryNames().find("Developer/" + child);
                units.push_back(unit(path + "/" + child, StorageKind::developer,
                                     named != libraryNames().end() ? named->second : child));
            }
        } else if (name == "pnpm") {
            auto u = unit(path, StorageKind::developer, "pnpm store");
            // Walked ahead of the other units because a pnpm store shares its files with projects
            // through hard links, and the bytes should count for the store.
            u.first = true;
            units.push_back(std::move(u));
        } else if (const auto named = libraryNames().find(name); named != libraryNames().end()) {
            units.push_back(unit(path, StorageKind::appData, named->second, "Library"));
        } else if ((name == "Application Support" || name == "Caches" || name == "Containers" ||
                    name == "Group Containers") &&
                   folder) {
            for (const auto& child : FS::children(path)) {
                if (Text::startsWith(child, ".")) continue;
                units.push_back(
                    unit(path + "/" + child, StorageKind::appData, dataFolderName(child, context), name));
            }
        } else {
            units.push_back(unit(path, StorageKind::appData, name, "Library"));
        }
    }
    return units;
}

// An empty list and no value mean different things: an empty list says the folder is handled but
// has nothing to measure, while no value sends the caller on to its other rules. The caller has
// already checked that the folder is real and can be listed, so only the folders further down are
// checked here.
std::optional<std::vector<StorageUnit>> StoragePlan::linuxDataUnits(const std::string& name,
                                                                    const StoragePlanContext& context) {
    const std::string& home = context.home;
    const std::string path = home + "/" + name;
    std::vector<StorageUnit> units;
    // One application's data per child, as in the Library's data folders.
    auto dataChildren = [&](const std::string& folder, const auto& isTools) {
        // `isTools` does more than answer: when it returns true it has dealt with the child
        // itself, by adding its own units or by leaving it out on purpose, and no application data
        // unit is made. Hidden children are skipped before it is asked.
        const std::string detail = FS::tilde(folder, home);
        for (const auto& child : FS::children(folder)) {
            if (Text::startsWith(child, ".")) continue;
            const std::string p = folder + "/" + child;
            if (!isTools(child, p))
                units.push_back(unit(p, StorageKind::appData, dataFolderName(child, context), detail));
        }
    };
    // A part that stays with the folder's own developer row.
    auto toolPart = [&](const std::string& p, bool first) {
        auto dot = dotNames().find(name);
        StorageUnit u = unit(p, StorageKind::developer, dot != dotNames().end() ? dot->second : name.substr(1));
        // Every part shares the whole folder's path as its key, so ~/.cache/a and ~/.cache/b are
        // walked separately but add up in the single row of ~/.cache.
        u.item = path;
        u.first = first;
        units.push_back(std::move(u));
    };
    const auto none = [](const std::string&, const std::string&) { return false; };

    if (name == ".config" || name == "snap") {
        dataChildren(path, none);
    } else if (name == ".mozilla" || name == ".steam" || name == ".thunderbird") {
        units.push_back(unit(path, StorageKind::appData,
                             std::string(VendorNames::linuxApplication(name).value_or(name.substr(1))),
                             FS::tilde(home, home)));
    } else if (name == ".cache") {
        // Caches that belong to known tools go to the developer row; any other child is taken as
        // an application's data.
        dataChildren(path, [&](const std::string& child, const std::string& p) {
            if (!ToolCachesSource::namesCacheFolder(child)) return false;
            toolPart(p, false);
            return true;
        });
    } else if (name == ".var") {
        // Only the `app` folder is split by application. If it cannot be listed, it becomes a
        // single part of the developer row, like its neighbours, and so still has a unit.
        for (const auto& child : FS::children(path)) {
            if (child == "app" && FS::isDir(path + "/app") && FS::canList(path + "/app"))
                dataChildren(path + "/app", none);
            else
                toolPart(path + "/" + child, false);
        }
    } else if (name == ".local") {
        // Walked first, as the whole folder was: a pnpm store in it is
        // hard-linked from projects.
        for (const auto& child : FS::children(path)) {
            // Only `share` is opened further, and only when it is a real folder that can be
            // listed; otherwise it is one tool part like the other children.
            const std::string share = path + "/share";
            if (child != "share" || !FS::isDir(share) || !FS::canList(share)) {
                toolPart(path + "/" + child, true);
                continue;
            }
            dataChildren(share, [&](const std::string& c, const std::string& p) {
                // Returning true without adding a unit keeps the Trash from being counted twice,
                // since mainUnits adds it separately.
                if (p == context.trashFolder) return true;  // the Trash's own unit
                // `leftOut` is asked before the folder is touched, so a mount that does not answer
                // cannot hold up the checks after it. When any of the checks fails, the folder
                // falls through and becomes a plain application data unit.
                if (c == "plasma-vault" && !(context.leftOut && context.leftOut->covers(p)) && FS::isDir(p) &&
                    FS::canList(p)) {
                    // Plasma Vault keeps its vaults here: the user's own files.
                    for (const auto& v : FS::children(p)) {
                        const std::string at = p + "/" + v;
                        if (Vaults::isCipherFolder(at)) {
                            units.push_back(vaultUnit(at, context.vaultsOpen));
                            continue;
                        }
                        StorageUnit u = unit(at, StorageKind::appData, dataFolderName(c, context),
                                             FS::tilde(share, home));
                        // What is not a cipher folder shares the key of the plasma-vault folder,
                        // so these entries form one row, while each vault above has its own.
                        u.item = p;
                        units.push_back(std::move(u));
                    }
                    return true;
                }
                if (c == "pnpm") {
                    toolPart(p, true);
                    return true;
                }
                if (c != "flatpak") return false;
                // The applications in it are application units; the rest
                // (runtimes, the repository) stays a tool.
                if (!FS::isDir(p) || !FS::canList(p)) {
                    toolPart(p, false);
                    return true;
                }
                for (const auto& f : FS::children(p)) {
                    // Everything in the Flatpak folder except a real `app` folder is kept whole as
                    // a tool part.
                    if (f != "app" || !FS::isDir(p + "/app")) {
                        toolPart(p + "/" + f, false);
                        continue;
                    }
                    // An application in `installed` is left out because build() makes its unit;
                    // one the catalogue does not know stays with the developer row, so its bytes
                    // are still counted.
                    for (const auto& id : FS::children(p + "/app"))
                        if (!isFolderOf(context.installed, p + "/app/" + id)) toolPart(p + "/app/" + id, false);
                }
                return true;
            });
        }
    } else {
        return std::nullopt;
    }
    return units;
}

// Gives the entry the folder's kind and project search, but its own path as key. As names within a
// folder are unique, no other entry shares that row, which is what `ownRow` promises.
std::optional<StorageUnit> StoragePlan::unitForEntry(const StorageUnit& folder, const std::string& name) {
    if (name == ".DS_Store" || name == ".localized") return std::nullopt;
    StorageUnit u = unit(folder.path + "/" + name, folder.kind, name);
    u.findsProjects = folder.findsProjects;
    u.ownRow = true;
    return u;
}

StoragePlan StoragePlan::build(const StoragePlanContext& context) {
    StoragePlan plan;
    // The main units must exist before the loop over the installed applications, which asks
    // whether one of them already counts a program.
    plan.main = mainUnits(context);
    for (const auto& bundle : appBundles(context.home, context.paths))
        plan.apps.push_back(unit(bundle, StorageKind::apps, appName(bundle)));
    for (const auto& app : context.installed) {
        // Both conditions are needed. A lone program that no main unit reaches, or an application
        // with more than its program, gets a unit of its own; only a lone program inside a counted
        // folder goes to `apart`.
        if (app.programAlone && counts(plan.main, app.path))
            plan.apart.push_back(app);
        else
            plan.apps.push_back(appUnit(app));
    }
    plan.installed = context.installed;
    return plan;
}

void StoragePlan::addRoots(const std::vector<StorageUnit>& units, CountedRoots& roots) {
    // A unitPerEntry folder's entries are units of its kind, so the folder
    // stands for all of them.
    for (const auto& u : units)
        if (u.files.empty()) roots.emplace(u.path, u.kind);
}

// A unitPerEntry folder counts its contents but not itself, so ~/Documents/tool is counted by the
// Documents unit and ~/Documents is not; an ordinary unit covers its own path too. Units made of
// listed files are passed over, as they do not walk their path.
bool StoragePlan::counts(const std::vector<StorageUnit>& units, const std::string& path) {
    return std::any_of(units.begin(), units.end(), [&](const StorageUnit& u) {
        return u.files.empty() &&
               (u.unitPerEntry ? PathText::isInside(path, u.path) : PathText::isSameOrInside(path, u.path));
    });
}

// Gathers the whole set before returning, so the function handed back only looks paths up and does
// not follow later changes to the context. Copies of it share one set.
std::function<bool(const std::string&)> StoragePlan::takenFolders(const StoragePlanContext& context) {
    auto taken = std::make_shared<std::set<std::string, std::less<>>>();
    const std::string home = PathText::withoutTrailingSlashes(context.home);
    // The folder, and those above it up to the home folder.
    const auto withParents = [&](std::string folder) {
        // The folder itself is added wherever it lies; its parents only while they are strictly
        // inside the home. With home /home/u, the folder /home/u/a/b adds /home/u/a/b and
        // /home/u/a and stops before /home/u; a folder outside the home adds just itself.
        taken->insert(folder);
        for (folder = PathText::parent(folder); PathText::isInside(folder, home);
             folder = PathText::parent(folder))
            taken->insert(folder);
    };
    for (const auto& u : mainUnits(context)) {
        // A folder directly in the home is an application's own as any
        // other; a tool's, the desktop's or a user folder is not.
        if (u.kind != StorageKind::other || u.unitPerEntry) taken->insert(u.path);
        // For a unit directly in the home the parent is the home itself, which is not inside
        // itself, so nothing is added; for ~/.local/share/x both ~/.local/share and ~/.local are.
        if (PathText::isInside(PathText::parent(u.path), home)) withParents(PathText::parent(u.path));
    }
    for (const auto& folder : applicationFolders(home, context.paths)) withParents(folder);
    for (const auto& [folder, kind] :
         StorageKinds::userFolders(context.userDirs.value_or(UserDirs::parse("", home))))
        if (folder) withParents(*folder);
    // `go install` puts the programs it builds in its bin folder.
    taken->insert(home + "/go");
    // Trailing slashes are stripped because the set is searched by exact text.
    return [taken](const std::string& folder) {
        return taken->contains(PathText::withoutTrailingSlashes(folder));
    };
}

// Gathers units from the tool folders, the system assets, the temporary folders and the home, in
// that order. Within the home each entry meets the tests from the most particular to the most
// general, and the first that fits takes it, so moving a test can change an entry's category.
std::vector<StorageUnit> StoragePlan::mainUnits(const StoragePlanContext& context) {
    std::vector<StorageUnit> units;
    const SystemPaths& sp = context.paths;
    const std::string& home = context.home;

    // Homebrew and the command-line developer tools.
    const std::pair<const std::string*, const char*> tools[] = {{&sp.homebrewPrefix, "Homebrew"},
                                                                {&sp.homebrewRepository, "Homebrew"},
                                                                {&sp.localCellar, "Homebrew packages"},
                                                                {&sp.commandLineTools, "Command Line Tools"}};
    for (const auto& [path, name] : tools)
        if (!path->empty() && FS::isDir(*path)) units.push_back(unit(*path, StorageKind::developer, name));

    // System assets.
    if (!sp.assetFolders.empty()) {
        const std::string& assets = sp.assetFolders.front();
        for (const auto& name : FS::children(assets)) {
            if (Text::startsWith(name, ".")) continue;
            const std::string label = assetLabel(name);
            StorageUnit u = unit(assets + "/" + name, StorageKind::assets, label);
            // The key is the label, not the path, so folders with the same label merge: the Font7
            // and Font8 folders both get "asset:Fonts" and show as one row.
            u.item = "asset:" + label;
            units.push_back(std::move(u));
        }
    }

    // The per-user temporary and cache folders.
    const std::pair<const std::optional<std::string>*, const char*> temps[] = {
        {&context.tempFolder, "Temporary files"}, {&context.cacheFolder, "System caches"}};
    for (const auto& [folder, name] : temps) {
        if (!*folder || folder->value().empty()) continue;
        std::string path = **folder;
        // One trailing slash is dropped so that joined and compared paths match, "/tmp/x/"
        // becoming "/tmp/x"; the size check keeps "/" from turning into an empty path.
        if (path.size() > 1 && path.back() == '/') path.pop_back();
        if (FS::isDir(path)) units.push_back(unit(path, StorageKind::temporary, name));
    }

    // The home folder.
    const auto userKinds = userFolderKinds(context);
    // Set once ~/.Trash has been listed and is the platform's Trash, so the step after the loop
    // does not add the same folder again. When the two differ, each gets a unit.
    bool trashListed = false;
    for (const auto& name : FS::children(home)) {
        const std::string path = home + "/" + name;
        // Folders split into units only when real folders: a link in their
        // place is a unit of its own, counted as itself.
        if (name == "Library" && FS::isDir(path)) {
            auto lib = libraryUnits(path, context);
            units.insert(units.end(), lib.begin(), lib.end());
            continue;
        }
        // Bundles in here become units through appBundles, so a unit for the folder would count
        // them twice.
        if (name == "Applications") continue;
        // The user's own files, encrypted: not a tool's folder.
        if (Text::startsWith(name, ".") && Vaults::isCipherFolder(path)) {
            units.push_back(vaultUnit(path, context.vaultsOpen));
            continue;
        }
        // One that cannot be listed stays whole, so the walk meets it and says so.
        if ((name == "snap" || Text::startsWith(name, ".")) && FS::isDir(path) && FS::canList(path))
            if (auto data = linuxDataUnits(name, context)) {
                // The test is whether a list came back, not whether it holds anything: an empty
                // ~/.config adds no unit and is still finished here.
                units.insert(units.end(), data->begin(), data->end());
                continue;
            }
        if (name == ".Trash") {
            units.push_back(unit(path, StorageKind::trash, "Trash"));
            trashListed = trashListed || path == context.trashFolder;
            continue;
        }
        if (auto folder = userKinds.find(name); folder != userKinds.end()) {
            const StorageKind kind = folder->second;
            auto u = unit(path, kind, name);
            u.unitPerEntry = true;
            // Projects are looked for only in documents and on the desktop, not in downloads,
            // pictures, music or movies.
            u.findsProjects = kind == StorageKind::documents || kind == StorageKind::desktop;
            units.push_back(std::move(u));
            continue;
        }
        if (!Text::startsWith(name, ".")) {
            auto u = unit(path, StorageKind::other, name);
            u.findsProjects = true;
            units.push_back(std::move(u));
            continue;
        }
        // Hidden entries that are not folders make no unit here, whereas visible ones, plain files
        // included, already got theirs above.
        if (!FS::isDir(path)) continue;
        auto dot = dotNames().find(name);
        auto u = unit(path, StorageKind::developer, dot != dotNames().end() ? dot->second : name.substr(1));
        // ~/.local gets this far only when it cannot be listed; otherwise linuxDataUnits has
        // already split it and marked its parts.
        u.first = name == ".pnpm-store" || name == ".local";
        units.push_back(std::move(u));
    }

    // The platform's Trash (the units around it leave it out, see StorageScan).
    if (!trashListed && !context.trashFolder.empty() && FS::isDir(context.trashFolder))
        units.push_back(unit(context.trashFolder, StorageKind::trash, "Trash"));
    return units;
}

// Filed under `other` rather than as a tool's data, with the cipher folder as row key. If the
// vault is known as "Photos", the row reads "Photos (encrypted vault)".
StorageUnit StoragePlan::vaultUnit(const std::string& cipher, const Vaults::Opened& open) {
    StorageUnit u = unit(cipher, StorageKind::other, Vaults::nameOf(cipher, open) + " (encrypted vault)");
    u.vault = true;
    return u;
}

StorageUnit StoragePlan::appUnit(const InstalledApp& app) {
    StorageUnit u = unit(app.path, StorageKind::apps, app.name);
    // With files listed, only those are measured and the path serves as the row key; with an empty
    // list the application's folder is walked like any other unit.
    u.files = app.files;
    // A Flatpak's files are hard links into its repository: they count
    // for the application, not for the repository's row.
    u.first = Text::contains(app.path, "/flatpak/app/");
    return u;
}

}  // namespace kestrova
