#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kestrova {

struct SystemPaths;

// The keys of an XML property list's top-level dictionary that hold strings
// or Booleans (Booleans as "true"/"false"); empty when the file cannot be
// read or is no well-formed property list.
std::map<std::string, std::string> readPlistStrings(const std::string& plistPath);

// One application bundle: a folder ending in ".app" with Contents/Info.plist.
struct BundleInfo {
    std::string path;
    std::string identifier;  // CFBundleIdentifier
    std::string executable;  // CFBundleExecutable
    std::string name;        // CFBundleDisplayName, else CFBundleName, else the folder name without ".app"
    std::string version;     // CFBundleShortVersionString
    bool uiElement = false;  // LSUIElement
    bool backgroundOnly = false;
    static std::optional<BundleInfo> read(const std::string& bundlePath);
};

// The folders applications are installed in: the system's application
// folders, then the user's own home + "/Applications".
std::vector<std::string> applicationFolders(const std::string& home, const SystemPaths& paths);

// The name the file manager shows for a bundle: its folder's name without a
// final ".app". Lists of applications name them by it.
std::string bundleDisplayName(const std::string& bundlePath);

// Identifier <-> bundle path for the bundles in the application folders.
class BundleCatalog {
public:
    explicit BundleCatalog(std::vector<std::string> applicationFolders);
    // From SystemPaths::current().applicationFolders.
    static BundleCatalog live();

    std::optional<std::string> pathOf(const std::string& identifier) const;
    std::optional<std::string> identifierOf(const std::string& bundlePath) const;
    const std::vector<BundleInfo>& bundles() const { return bundles_; }

private:
    std::vector<BundleInfo> bundles_;
};

}  // namespace kestrova
