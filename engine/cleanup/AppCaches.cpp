// The application-cache sources: folders of ~/Library/Caches, and the cache
// folders of browser-style data folders in ~/Library/Application Support.
#include "engine/cleanup/CatalogueSources.h"

#include "core/FS.h"
#include "core/Text.h"
#include "engine/VendorNames.h"
#include "engine/cleanup/ScanText.h"
#include "platform/FileFacts.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

namespace kestrova {

namespace {

// The title and note become the text of the row. The note also carries meaning: label() treats one
// that begins with "Leftovers" as belonging to a leftover.
struct Known {
    const char* title;
    const char* note;
    bool tool;  // a package manager's or build tool's
};

// Tool caches and installer leftovers of the Caches folder. Browsers' folders
// are named after the browser (VendorNames).
const std::map<std::string, Known>& knownCaches() {
    // Keys are the folder names as they stand on disk. label() looks them up exactly, while
    // toolCache() ignores letter case and answers only for entries whose last field is true.
    static const std::map<std::string, Known> table{
        {"pnpm", {"pnpm metadata cache", "Refills on the next install", true}},
        {"Yarn", {"Yarn cache", "Refills on the next install", true}},
        {"node-gyp", {"node-gyp headers", "Downloaded again when a native module builds", true}},
        {"typescript", {"TypeScript cache", "Rebuilt by your editor", true}},
        {"Homebrew", {"Homebrew downloads", "Old installer downloads", true}},
        {"claude-cli-nodejs", {"Claude Code cache", "Rebuilt as you use it", false}},
        {"go-build", {"Go build cache", "Rebuilt on the next build", true}},
        {"pip", {"pip cache", "Refills on the next install", true}},
        {"CocoaPods", {"CocoaPods cache", "Refills on the next pod install", true}},
        {"JetBrains", {"JetBrains cache", "Rebuilt by your IDE", false}},
        {"deno", {"Deno cache", "Refills when you run Deno", true}},
        {"electron", {"Electron downloads", "Downloaded again when needed", true}},
        {"electron-builder", {"electron-builder downloads", "Downloaded again when needed", true}},
        {"Cypress", {"Cypress app", "Downloaded again on the next install", true}},
        {"@opencode-aidesktop-updater", {"opencode update files", "Leftovers from an app update", false}},
    };
    return table;
}

// Only names without the "com.apple." prefix need an entry, since rows() drops the prefixed ones
// by itself. The match is exact.
const std::set<std::string>& appleCacheDirs() {
    static const std::set<std::string> names{"CloudKit",    "GeoServices", "FamilyCircle",
                                             "PassKit",     "SiriTTS",     "TextKit",
                                             "storeassetd", "Metadata",    "familycircled"};
    return names;
}

// rowsOf() skips these under both of its bases, so a name added here also disappears from the
// ~/.config rows.
const std::set<std::string>& appleSupportDirs() {
    static const std::set<std::string> names{
        "AddressBook",
        "Animoji",
        "App Store",
        "Automator",
        "CallHistoryDB",
        "CallHistoryTransactions",
        "CloudDocs",
        "ControlCenter",
        "CrashReporter",
        "DifferentialPrivacy",
        "DiskImages",
        "Dock",
        "Duet",
        "FaceTime",
        "FamilySettings",
        "FileProvider",
        "Knowledge",
        "MissionControl",
        "MobileSync",
        "Music",
        "SESStorage",
        "Spotlight",
        "appplaceholdersyncd",
        "contactsd",
        "homeenergyd",
        "iCloud",
        "iMovie",
        "icdd",
        "identityservicesd",
        "locationaccessstored",
        "networkserviceproxy",
        "stickersd",
        "tipsd",
        "Accounts",
        "AppleMediaServices",
        "CoreParsec",
        "Photos",
        "Safari",
        "Mail",
        "Messages",
        "Notes",
        "Reminders",
        "Siri",
        "SyncServices",
        "Ubiquity",
        "Quick Look",
        "transparencyd",
        "PersonalizationPortrait",
        "CallServices",
        "Calendars",
        "Wallpaper",
        "AppleAccount",
        "Shortcuts",
        "Wallet",
        "Passbook",
        "Claude Code VM",
    };
    return names;
}

// One of these directly inside a folder is enough for collectChromium to take it for a
// browser-style data folder. "Local State" has a second role there: at depth 1 it decides whether
// the search goes deeper.
constexpr std::array<const char*, 7> profileMarkers{"Local Storage", "Local State", "Preferences", "Cookies",
                                                    "IndexedDB",     "GPUCache",    "Code Cache"};

// Paths relative to a data folder, and each one that exists becomes something the clean-up row
// covers, so list only what the application can rebuild or spare. Keep the array size equal to the
// number of entries: a larger size would leave null pointers at the end, which the loops would
// turn into strings.
constexpr std::array<const char*, 18> cacheSubfolders{"Cache",
                                                      "Code Cache",
                                                      "GPUCache",
                                                      "DawnCache",
                                                      "DawnGraphiteCache",
                                                      "DawnWebGPUCache",
                                                      "GraphiteDawnCache",
                                                      "GrShaderCache",
                                                      "ShaderCache",
                                                      "CachedData",
                                                      "CachedExtensionVSIXs",
                                                      "CachedProfilesData",
                                                      "Service Worker/CacheStorage",
                                                      "Service Worker/ScriptCache",
                                                      "component_crx_cache",
                                                      "extensions_crx_cache",
                                                      "Crashpad/completed",
                                                      "logs"};

const std::string openSuffix = std::string(Text::noteSeparator) + "open now";

// The last non-empty "."-separated piece.
std::string lastComponent(const std::string& s) {
    const auto parts = Text::split(s, '.');
    return parts.empty() ? std::string() : parts.back();
}

// Every occurrence of "updater", in any letter case, taken out.
std::string withoutUpdater(const std::string& name) {
    // The search runs on the lower-case copy and the output is taken from the original, so the
    // remaining letters keep their case: "SampleUpdater" becomes "Sample". This relies on both
    // strings having the same length, as one index serves both.
    const std::string lower = Text::lower(name);
    std::string out;
    std::size_t i = 0;
    while (i < name.size()) {
        if (lower.compare(i, 7, "updater") == 0) {
            i += 7;
        } else {
            out += name[i];
            ++i;
        }
    }
    return out;
}

// Cuts only at the ends and leaves the same characters alone inside: "@a-b-" trimmed of "@-" has b
// = 1 and e = 3, so three characters remain, "a-b". A string made up of nothing else gives an
// empty one.
std::string trimChars(const std::string& s, std::string_view chars) {
    const auto b = s.find_first_not_of(chars);
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(chars);
    return s.substr(b, e - b + 1);
}

bool containsIgnoringCase(const std::string& text, const std::string& part) {
    return Text::contains(Text::lower(text), Text::lower(part));
}

}  // namespace

// Hands out the very sets that the rows are filtered by, so a caller that needs to recognise these
// folders can't drift from what is skipped here.
const std::set<std::string>& CachesSource::systemFolders() { return appleCacheDirs(); }
const std::set<std::string>& SupportCachesSource::systemFolders() { return appleSupportDirs(); }

std::optional<std::string> CachesSource::toolCache(std::string_view name) {
    const std::string lower = Text::lower(name);
    // Both sides are lowered, so "homebrew" finds "Homebrew downloads". Entries that aren't tools,
    // such as "JetBrains", give none even though label() knows them.
    for (const auto& [folder, known] : knownCaches())
        if (known.tool && Text::lower(folder) == lower) return std::string(known.title);
    return std::nullopt;
}

// The order of the tests matters. The table comes first so that "@opencode-aidesktop-updater"
// keeps its own title instead of one derived from its ending. The two update endings come before
// the dot test, because "com.example.app.ShipIt" contains dots too and would otherwise pass for an
// identifier.
CachesSource::Label CachesSource::label(const std::string& name, const SourceInput& in) {
    if (auto it = knownCaches().find(name); it != knownCaches().end()) {
        const Known& k = it->second;
        Label l{k.title, k.note, std::nullopt, false};
        // Derived from the wording of the note, so rephrasing a "Leftovers" note in the table
        // changes the kind of its row. Homebrew is tested by name because its note begins
        // differently.
        l.leftover = name == "Homebrew" || Text::startsWith(l.note, "Leftovers");
        return l;
    }
    if (const auto browser = VendorNames::application(name, VendorNames::cleanCaches)) {
        const auto id = VendorNames::bundleID(name, VendorNames::cleanCaches);
        return {std::string(*browser) + " cache", "Rebuilt as you browse",
                id ? std::optional<std::string>(*id) : std::nullopt, false};
    }
    if (Text::endsWith(name, ".ShipIt")) {
        // The ending is 7 characters long: "com.example.Sample.ShipIt" leaves
        // "com.example.Sample", which is looked up as an identifier. If no application has it, the
        // last piece, "Sample", stands in.
        const std::string base = name.substr(0, name.size() - 7);
        const std::string app = in.appName(base).value_or(ScanText::capitalised(lastComponent(base)));
        return {app + " update files", "Leftovers from an app update", std::nullopt, true};
    }
    if (Text::endsWith(Text::lower(name), "updater")) {
        // For "@sample-updater", taking out the word leaves "@sample-" and trimming leaves
        // "sample", which is then capitalised.
        const std::string app = ScanText::capitalised(trimChars(withoutUpdater(name), "@-_. "));
        return {app + " update files", "Leftovers from an app update", std::nullopt, true};
    }
    // A dot marks the name as an identifier. It is passed on whole even when no application is
    // found for it, so rows() can still compare it with the running ones.
    if (Text::contains(name, ".")) {
        if (const auto app = in.appName(name))
            return {*app + " cache", "Rebuilt as you use " + *app, name, false};
        return {ScanText::capitalised(lastComponent(name)) + " cache", "Rebuilt as you use the app", name,
                false};
    }
    return {ScanText::capitalised(name) + " cache", "Rebuilt as you use it", std::nullopt, false};
}

std::vector<Candidate> CachesSource::rows(const SourceInput& in) const {
    const std::string base = in.home + "/Library/Caches";
    auto names = in.children(base);
    // Sorted so that the order of the rows doesn't depend on the order in which the directory is
    // listed.
    std::sort(names.begin(), names.end());
    std::vector<Candidate> rows;
    for (const auto& name : names) {
        const std::string path = base + "/" + name;
        if (!FS::isDir(path)) continue;
        if (Text::startsWith(name, ".") || Text::startsWith(name, "com.apple.")) continue;
        if (appleCacheDirs().count(name) || name == "ms-playwright") continue;
        if (in.machine.ownBundleID && name == *in.machine.ownBundleID) continue;
        if (name == "Homebrew" && in.brew) continue;  // the Homebrew clean-up row covers it

        const Label label = CachesSource::label(name, in);
        bool open = false;
        // Needs an exact identifier, so a folder whose label has none, such as "pip", is never
        // marked as open.
        if (label.bundleID)
            for (const auto& app : in.running)
                if (app.id == *label.bundleID) open = true;

        Candidate c;
        c.id = "cache:" + name;
        c.tier = Tier::safe;
        c.name = label.title;
        c.location = in.tilde(path);
        c.note = label.note + (open ? openSuffix : "");
        c.paths = {path};
        c.minSize = 10 * MB;
        // Leftovers get their kind from the label alone: neither a running application nor the age
        // of the folder is asked about, and lastUsed stays unset.
        if (label.leftover) {
            c.cacheKind = CacheKind::leftover;
        } else {
            const auto [k, date] = in.kind(label.bundleID, path);
            c.cacheKind = k;
            c.lastUsed = date;
        }
        rows.push_back(std::move(c));
    }
    return rows;
}

// Goes from the surest source to the weakest: the vendor table, then a folder name that is itself
// an identifier, then the bundle of an application with that name.
std::optional<std::string> SupportCachesSource::bundleID(const std::string& name, const std::string& pretty,
                                                         const SourceInput& in) {
    if (auto id = VendorNames::bundleID(name, VendorNames::cleanOwner)) return std::string(*id);
    // Three pieces are required: "com.example.app" is taken as it stands, while "example.app" has
    // two and goes on to the search for a bundle.
    if (Text::contains(name, ".") && Text::split(name, '.').size() >= 3) return name;
    // The display name is tried before the folder name: "CursorWork" looks for "Cursor (work).app"
    // and then "CursorWork.app". A bundle that exists but yields no identifier doesn't stop the
    // loop.
    for (const auto& candidate : {pretty, name}) {
        const std::string bundle = in.machine.paths.applications + "/" + candidate + ".app";
        if (!FS::exists(bundle)) continue;
        if (auto id = in.machine.bundleIdentifier ? in.machine.bundleIdentifier(bundle) : std::nullopt)
            return id;
    }
    return std::nullopt;
}

// Appends the cache folders found in `folder` and up to two levels below it. For "Google" at depth
// 0 it enters "Chrome" at depth 1, finds "Local State" there, and so enters "Default" at depth 2,
// where it stops.
void SupportCachesSource::collectChromium(const std::string& folder, int depth,
                                          std::vector<std::string>& into) {
    const auto names = FS::children(folder);
    const std::set<std::string> present(names.begin(), names.end());
    bool dataFolder = false;
    for (const char* m : profileMarkers)
        if (present.count(m)) dataFolder = true;
    // The marker is required because names like "logs" and "Cache" are common; in a folder without
    // one they aren't collected.
    if (dataFolder)
        for (const char* sub : cacheSubfolders) {
            const std::string p = folder + "/" + sub;
            if (FS::isDir(p)) into.push_back(p);
        }

    // Depth 0 always descends; depth 1 only into a browser's user-data root.
    if (depth >= 2 || (depth == 1 && !present.count("Local State"))) return;
    for (const auto& name : names) {
        // These two occur in cacheSubfolders only as the first part of a longer path, so the
        // search below wouldn't recognise them.
        if (Text::startsWith(name, ".") || name == "Service Worker" || name == "Crashpad") continue;
        // A listed cache folder isn't entered: it may already be collected as a whole, and a path
        // inside it would then be covered twice.
        if (std::find(cacheSubfolders.begin(), cacheSubfolders.end(), name) != cacheSubfolders.end())
            continue;
        const std::string p = folder + "/" + name;
        if (FS::isDir(p)) collectChromium(p, depth + 1, into);
    }
}

std::optional<std::string> SupportCachesSource::desktopOwner(const std::string& name, const SourceInput& in) {
    // appPath may be unset, in which case nothing counts as installed.
    const auto installed = [&](const std::string& id) { return in.machine.appPath && in.machine.appPath(id); };
    const auto known = VendorNames::desktopIDsOf(name);
    // Takes the first id that is installed: for "mozilla" with only "firefox-esr" present,
    // "firefox" fails and "firefox-esr" is returned. With neither present, the front of the list,
    // "firefox", still names the owner.
    for (const auto& id : known)
        if (installed(std::string(id))) return std::string(id);
    if (!known.empty()) return std::string(known.front());  // known, not installed
    if (const std::string lower = Text::lower(name); installed(lower)) return lower;
    return std::nullopt;
}

// Compares resolved paths, so a cache folder that is a link into ~/.cache is recognised by where
// it leads. A folder that can't be resolved counts as not reported, and its row stays.
bool SupportCachesSource::reportedElsewhere(const std::string& folder, const SourceInput& in) {
    // Folders of ~/.cache and the Caches folder have rows of their own.
    const auto real = FileFacts::resolveExisting(folder);
    if (!real) return false;
    for (const char* other : {"/.cache", "/Library/Caches"}) {
        const auto root = FileFacts::resolveExisting(in.home + other);
        // The added slash keeps a sibling such as ".cache-old" from matching ".cache", and the
        // root itself doesn't count as being inside.
        if (root && Text::startsWith(*real, *root + "/")) return true;
    }
    return false;
}

// Joins three lists, each sorted by folder name within itself; the whole isn't sorted again.
std::vector<Candidate> SupportCachesSource::rows(const SourceInput& in) const {
    auto rows = rowsOf(in.home + "/Library/Application Support", in, false);
    // Chromium and Electron applications keep their profiles here on Linux.
    auto config = rowsOf(in.home + "/.config", in, true);
    rows.insert(rows.end(), config.begin(), config.end());
    auto flatpaks = flatpakRows(in);
    rows.insert(rows.end(), flatpaks.begin(), flatpaks.end());
    return rows;
}

// Each folder name here is the application's id, so no search for an owner is needed, and the
// whole "cache" folder is the one path of the row.
std::vector<Candidate> SupportCachesSource::flatpakRows(const SourceInput& in) {
    const std::string base = in.home + "/.var/app";
    auto ids = in.children(base);
    std::sort(ids.begin(), ids.end());
    std::vector<Candidate> rows;
    for (const auto& id : ids) {
        const std::string path = base + "/" + id + "/cache";
        if (Text::startsWith(id, ".") || !FS::isDir(path) || reportedElsewhere(path, in)) continue;
        // Installed for the whole system or for this user: either one is enough to keep the cache
        // from being an orphan.
        const bool installed = FS::isDir(in.machine.paths.flatpakApps + "/" + id) ||
                               FS::isDir(in.machine.flatpakUserApps + "/" + id);
        // The name comes from the installed application, then from the vendor table, then from the
        // id: "org.example.Sample" ends up as "Sample".
        std::optional<std::string> named = in.appName(id);
        if (!named)
            if (auto known = VendorNames::linuxFolderApplication(id)) named = std::string(*known);
        const std::string app = named.value_or(ScanText::capitalised(lastComponent(id)));
        bool open = false;
        for (const auto& r : in.running)
            if (r.id == id) open = true;

        Candidate c;
        c.id = "appcache:" + id;
        c.tier = Tier::safe;
        c.name = app + " cache";
        c.location = in.tilde(path);
        c.note = "Rebuilt as you use " + app + (open ? openSuffix : "");
        c.paths = {path};
        c.minSize = 10 * MB;
        // Running is tested first, so a running application's cache is active even when neither
        // install folder was found. Only an installed one that isn't running goes by age.
        if (open) {
            c.cacheKind = CacheKind::active;
            c.lastUsed = in.now;
        } else if (!installed) {
            c.cacheKind = CacheKind::orphan;
        } else {
            const auto [k, date] = in.ageRule(path);
            c.cacheKind = k;
            c.lastUsed = date;
        }
        rows.push_back(std::move(c));
    }
    return rows;
}

// Makes one row for each application folder of `base`. `linux` adds the check for links into other
// caches, the Linux names and the owner by desktop id.
std::vector<Candidate> SupportCachesSource::rowsOf(const std::string& base, const SourceInput& in, bool linux) {
    auto names = in.children(base);
    std::sort(names.begin(), names.end());
    std::vector<Candidate> rows;
    for (const auto& name : names) {
        if (Text::startsWith(name, ".") || Text::startsWith(name, "com.apple.") ||
            appleSupportDirs().count(name))
            continue;
        const std::string path = base + "/" + name;
        if (!FS::isDir(path)) continue;

        std::vector<std::string> found;
        collectChromium(path, 0, found);
        if (linux)
            found.erase(std::remove_if(found.begin(), found.end(),
                                       [&](const std::string& f) { return reportedElsewhere(f, in); }),
                        found.end());
        // A folder without any collected cache gets no row, which keeps ordinary data folders out
        // of the clean-up.
        if (found.empty()) continue;

        auto known = VendorNames::application(name, VendorNames::cleanSupport);
        // "google-chrome" isn't in the macOS table and gets "Chrome" here; a folder that neither
        // table knows keeps its own name.
        if (!known && linux) known = VendorNames::linuxFolderApplication(name);
        const std::string pretty(known.value_or(name));
        bool open = linux && in.ownerRuns(name);
        for (const auto& app : in.running) {
            // The text may sit anywhere in the running application's name, in any letter case: the
            // folder "Code" matches "Visual Studio Code", which its display name "VS Code"
            // wouldn't.
            if (containsIgnoringCase(app.name, name) || containsIgnoringCase(app.name, pretty)) {
                open = true;
                break;
            }
        }

        Candidate c;
        c.id = "appcache:" + name;
        c.tier = Tier::safe;
        c.name = pretty + " cache";
        c.location = in.tilde(path);
        c.note = "Rebuilt as you use " + pretty;
        // The location shows the application's folder, but only the cache folders collected inside
        // it are the row's paths. `found` is moved from here and must not be read afterwards.
        c.paths = std::move(found);
        c.minSize = 10 * MB;
        if (open) {
            c.note += openSuffix;
            c.cacheKind = CacheKind::active;
            c.lastUsed = in.now;
        } else {
            // The owner is looked up only when the application isn't open, as an open one is
            // already settled as active now. Either lookup may give none, and the kind is then
            // asked for without an owner.
            const auto [k, date] = in.kind(linux ? desktopOwner(name, in) : bundleID(name, pretty, in), path);
            c.cacheKind = k;
            c.lastUsed = date;
        }
        rows.push_back(std::move(c));
    }
    return rows;
}

}  // namespace kestrova
