/*
 * Reads the Info.plist of application bundles into BundleInfo values and looks bundles up by
 * identifier or by path. BundleCatalog scans its folders once, in the constructor, and
 * BundleInfo::read decides there what counts as a bundle. Afterwards pathOf searches only that
 * list, so a bundle added later needs a new catalog, while identifierOf falls back to reading the
 * given path from disk.
 */
#include "platform/Bundles.h"

#include "platform/Folder.h"
#include "platform/PathText.h"
#include "platform/Plist.h"
#include "platform/SystemPaths.h"

#include <sys/stat.h>
#include <algorithm>

namespace kestrova {

namespace {

// Uses lstat, so a link to a folder does not count and linked bundles are passed over.
bool isFolder(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool endsWithApp(const std::string& name) {
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".app") == 0;
}

// Ignores case for ASCII letters only, whatever the locale: "com.Example.App" equals
// "com.example.app", while other bytes must match exactly.
bool sameIdentifier(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Takes the "true" that readPlistStrings makes of a Boolean as well as the string forms listed; a
// missing key or other text is false.
bool truthy(const std::map<std::string, std::string>& keys, const char* key) {
    auto it = keys.find(key);
    if (it == keys.end()) return false;
    return it->second == "true" || it->second == "1" || it->second == "YES" || it->second == "yes";
}

}  // namespace

std::map<std::string, std::string> readPlistStrings(const std::string& plistPath) {
    std::map<std::string, std::string> out;
    const auto root = Plist::read(plistPath);
    const Plist::Dict* top = root ? root->as<Plist::Dict>() : nullptr;
    if (!top) return out;
    for (const auto& [key, value] : *top) {
        if (const auto* s = value.as<std::string>())
            out[key] = *s;
        else if (const auto* b = value.as<bool>())
            out[key] = *b ? "true" : "false";
    }
    return out;
}

std::vector<std::string> applicationFolders(const std::string& home, const SystemPaths& paths) {
    std::vector<std::string> folders = paths.applicationFolders;
    folders.push_back(home + "/Applications");
    return folders;
}

std::string bundleDisplayName(const std::string& bundlePath) {
    std::string name = PathText::lastComponent(bundlePath);
    // Only one suffix goes: "Notes.app.app" becomes "Notes.app". Unlike endsWithApp this accepts a
    // bare ".app", which gives an empty name.
    if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".app") == 0) name.resize(name.size() - 4);
    return name;
}

std::optional<BundleInfo> BundleInfo::read(const std::string& bundlePath) {
    std::string path = PathText::withoutTrailingSlashes(bundlePath);
    if (!endsWithApp(path) || !isFolder(path)) return std::nullopt;
    std::string plist = path + "/Contents/Info.plist";
    struct stat st {};
    // Only the presence of a regular file is required. If it cannot be parsed, `keys` is empty and
    // the bundle is still returned, named after its folder and without an identifier.
    if (::stat(plist.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    auto keys = readPlistStrings(plist);
    // A missing key and an empty string look the same, so either one leads on to the next choice
    // of name.
    auto get = [&](const char* key) {
        auto it = keys.find(key);
        return it == keys.end() ? std::string() : it->second;
    };
    BundleInfo b;
    b.path = path;
    b.identifier = get("CFBundleIdentifier");
    b.executable = get("CFBundleExecutable");
    b.version = get("CFBundleShortVersionString");
    b.name = get("CFBundleDisplayName");
    if (b.name.empty()) b.name = get("CFBundleName");
    if (b.name.empty()) {
        const std::string folder = PathText::lastComponent(path);
        // Cannot underflow: `path` passed endsWithApp, so its last component has at least the four
        // characters of ".app".
        b.name = folder.substr(0, folder.size() - 4);
    }
    b.uiElement = truthy(keys, "LSUIElement");
    b.backgroundOnly = truthy(keys, "LSBackgroundOnly");
    return b;
}

BundleCatalog::BundleCatalog(std::vector<std::string> applicationFolders) {
    // Bundles directly in each folder and one level down (Utilities and
    // the like); never inside another bundle.
    for (const auto& folder : applicationFolders) {
        // The order of this scan is the order of `bundles_`, and pathOf returns the first match,
        // so for a duplicate identifier the earlier folder wins.
        for (const auto& name : sortedNames(folder)) {
            std::string path = PathText::withoutTrailingSlashes(folder) + "/" + name;
            if (!isFolder(path)) continue;
            if (endsWithApp(name)) {
                if (auto b = BundleInfo::read(path)) bundles_.push_back(std::move(*b));
                // Also reached when the read failed: a folder named like a bundle is not searched
                // for inner ones.
                continue;
            }
            for (const auto& inner : sortedNames(path)) {
                if (!endsWithApp(inner)) continue;
                if (auto b = BundleInfo::read(path + "/" + inner)) bundles_.push_back(std::move(*b));
            }
        }
    }
}

// The user's own folder, which applicationFolders() appends, is not added here.
BundleCatalog BundleCatalog::live() { return BundleCatalog(SystemPaths::current().applicationFolders); }

std::optional<std::string> BundleCatalog::pathOf(const std::string& identifier) const {
    // Otherwise an empty identifier would match the first bundle that has none.
    if (identifier.empty()) return std::nullopt;
    for (const auto& b : bundles_) {
        if (sameIdentifier(b.identifier, identifier)) return b.path;
    }
    return std::nullopt;
}

std::optional<std::string> BundleCatalog::identifierOf(const std::string& bundlePath) const {
    // Catalogued paths carry no trailing slash, so the argument must lose its own before the
    // comparison.
    std::string path = PathText::withoutTrailingSlashes(bundlePath);
    for (const auto& b : bundles_) {
        if (b.path == path)
            return b.identifier.empty() ? std::nullopt : std::optional<std::string>(b.identifier);
    }
    // A bundle elsewhere (a running one, a download) is read directly.
    auto b = BundleInfo::read(path);
    if (!b || b->identifier.empty()) return std::nullopt;
    return b->identifier;
}

}  // namespace kestrova
