#pragma once

#include "engine/cleanup/CatalogueSource.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// The catalogue sources of the findings scan, in the order the scan asks
// them.
namespace kestrova {

// Folders of ~/Library/Caches, each labelled.
class CachesSource final : public CatalogueSource {
public:
    struct Label {
        std::string title;
        std::string note;
        std::optional<std::string> bundleID;  // drives the open test and the kind rule
        bool leftover = false;                // kind `leftover` without the kind rule
    };
    std::vector<Candidate> rows(const SourceInput& input) const override;
    static Label label(const std::string& name, const SourceInput& input);
    // The title of a package manager's or build tool's cache folder of the
    // table, by its name in any letter case (~/.cache names them in lower case).
    static std::optional<std::string> toolCache(std::string_view name);
    // The system's own folders of ~/Library/Caches, never offered.
    static const std::set<std::string>& systemFolders();
};

// The cache folders of browser-style data folders in ~/Library/Application
// Support and ~/.config, and the cache folders of Flatpak applications.
class SupportCachesSource final : public CatalogueSource {
public:
    std::vector<Candidate> rows(const SourceInput& input) const override;
    // The rows of one folder of data folders; `linux`: ~/.config, whose
    // owners are desktop applications.
    static std::vector<Candidate> rowsOf(const std::string& base, const SourceInput& input, bool linux);
    // One row per ~/.var/app/<id>/cache.
    static std::vector<Candidate> flatpakRows(const SourceInput& input);
    // The desktop id of the application a folder of ~/.config belongs to.
    static std::optional<std::string> desktopOwner(const std::string& name, const SourceInput& input);
    // The folder lies, once links are resolved, where another source has rows.
    static bool reportedElsewhere(const std::string& folder, const SourceInput& input);
    // The owning application's identifier of a folder, by its name and its
    // display name.
    static std::optional<std::string> bundleID(const std::string& name, const std::string& pretty,
                                               const SourceInput& input);
    // Appends the cache folders of the data folders at and below `folder`.
    static void collectChromium(const std::string& folder, int depth, std::vector<std::string>& into);
    // The system's and its own applications' folders of ~/Library/Application
    // Support, never offered.
    static const std::set<std::string>& systemFolders();
};

// Package-manager, build-tool, browser-automation, log and model caches.
class ToolCachesSource final : public CatalogueSource {
public:
    std::vector<Candidate> rows(const SourceInput& input) const override;
    // A folder of ~/.cache this catalogue knows as a tool's (its fixed rows,
    // named tool caches and model folders), not an application's.
    static bool namesCacheFolder(std::string_view name);
    // The name its row gives such a folder; none for any other folder.
    static std::optional<std::string> cacheFolderName(std::string_view name);
};

// Homebrew's own clean-up, sized by a dry run of it.
class HomebrewSource final : public CatalogueSource {
public:
    std::vector<Candidate> rows(const SourceInput& input) const override;
    // Bytes the dry-run clean-up would free, read from its output.
    static std::optional<std::int64_t> dryRun(const std::string& brew);
    // The estimate in a dry run's output: the first "approximately N UNIT",
    // 1,024-based units; none without one; clamped to the 64-bit range.
    static std::optional<std::int64_t> estimate(std::string_view output);
};

// What the development tools keep in ~/Library/Developer.
class DeveloperDataSource final : public CatalogueSource {
public:
    std::vector<Candidate> rows(const SourceInput& input) const override;
};

// One row per code project holding the build folders the walk found.
class BuildFolderSource final : public CatalogueSource {
public:
    std::vector<Candidate> rows(const SourceInput& input) const override;
};

// Big data applications download again.
class BigItemsSource final : public CatalogueSource {
public:
    std::vector<Candidate> rows(const SourceInput& input) const override;
};

// The entries of the Downloads folder.
class DownloadsSource final : public CatalogueSource {
public:
    std::vector<Candidate> rows(const SourceInput& input) const override;
};

// nvm's Node versions other than the newest and the default.
class NodeVersionsSource final : public CatalogueSource {
public:
    std::vector<Candidate> rows(const SourceInput& input) const override;
};

}  // namespace kestrova
