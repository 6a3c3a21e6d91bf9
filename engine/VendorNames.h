#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Which application a vendor's folder belongs to: the one table the
// findings scan, the storage plan and the growth scan read. Each keeps its
// own wording around the application's name; a row says which of them name
// the folder after it at all, since each was written for its own set.
namespace kestrova::VendorNames {

// The places that name a folder after its application.
enum Use : unsigned {
    cleanCaches = 1u << 0,    // findings: a browser's Caches folder, "<application> cache", its identifier
    cleanSupport = 1u << 1,   // findings: the Application Support row, "<application> cache"
    cleanOwner = 1u << 2,     // findings: the identifier an Application Support folder belongs to
    byIdentifier = 1u << 3,   // findings: the application's name, known by its identifier alone
    storageData = 1u << 4,    // storage plan: the rows of the Library's data folders
    growthSupport = 1u << 5,  // growth scan: the Application Support place, "<application> data"
    growthCaches = 1u << 6,   // growth scan: the Caches place, "<application> cache"
    growthUpdates = 1u << 7,  // growth scan: Caches/<identifier>.ShipIt, "<application> update files"
};

// A vendor's folder in ~/Library (Application Support, Caches and the
// like) and the application it belongs to.
struct Folder {
    std::string_view folder;
    std::string_view application;
    std::string_view bundleID;  // the application's identifier; empty when not known
    unsigned uses;              // a set of Use
};
const std::vector<Folder>& folders();

// The application `use` names the folder after; none when it does not.
std::optional<std::string_view> application(std::string_view folder, Use use);
// The identifier of the application the folder belongs to, for `use`.
std::optional<std::string_view> bundleID(std::string_view folder, Use use);
// The application `use` names by its identifier (byIdentifier, growthUpdates).
std::optional<std::string_view> applicationOf(std::string_view bundleID, Use use);

// A hidden tool folder of the home folder, with the name of the storage
// row and of the growth place (empty: the growth scan's own rule names it).
struct HomeFolder {
    std::string_view folder;
    std::string_view storage;
    std::string_view growth;
};
const std::vector<HomeFolder>& homeFolders();

// A folder an application keeps its data in on Linux (a child of ~/.config,
// ~/.local/share, ~/.cache or the home folder, or a Flatpak's ~/.var/app/<id>),
// named as the desktop names the application.
struct LinuxFolder {
    std::string_view folder;
    std::string_view application;
    std::vector<std::string_view> desktopIDs;  // the applications that keep it, best first
};
const std::vector<LinuxFolder>& linuxFolders();
// The application a Linux data folder is named after; none when not known.
std::optional<std::string_view> linuxApplication(std::string_view folder);
// The application of the table with this desktop id; none when not known.
std::optional<std::string_view> linuxApplicationOf(std::string_view desktopID);
// The application a Linux data folder is named after, by the folder itself
// or by the desktop id it is named by (~/snap/<id>, ~/.config/<id>); none when
// the table knows neither. The storage plan and the growth scan name by it.
std::optional<std::string_view> linuxFolderApplication(std::string_view folder);

// Desktop id to the folders its application keeps its data in on Linux.
const std::map<std::string, std::vector<std::string>, std::less<>>& linuxDataFolders();
// The desktop ids whose applications keep `folder`, best first.
std::vector<std::string_view> desktopIDsOf(std::string_view folder);

}  // namespace kestrova::VendorNames
