#pragma once

#include "core/Clock.h"
#include "core/Finding.h"
#include "core/Processes.h"
#include "core/UnreadableFolders.h"
#include "engine/cleanup/ScanContext.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrova {

// Data untouched for longer than this (30 days) counts as idle.
inline constexpr double kThirtyDays = 2'592'000;

// A running application as the catalogue sees it.
struct ScanApp {
    std::string id;    // bundle identifier
    std::string name;  // display name, may be empty
    bool operator==(const ScanApp&) const = default;
};

// What every catalogue source reads, fixed when the scan is made, and the
// rules the sources share. Only `buildDirs` changes: the build-folder walk
// fills it before the sources that follow it run.
struct SourceInput {
    explicit SourceInput(ScanContext context);

    ScanContext machine;              // the lookups and locations of the machine
    std::string home;                 // without a trailing "/"
    std::vector<ProcInfo> allProcs;   // every readable process but ours
    std::vector<ProcInfo> procs;      // allProcs without the shells
    std::vector<ScanApp> running;     // the running applications with an identifier
    std::set<std::string> busyNpx;    // npx folders some process runs from
    std::optional<std::string> brew;  // the Homebrew executable, when one was found
    Date now = 0;                     // the scan's start; every age is measured from it
    std::vector<std::string> buildDirs;
    UnreadableLog* unreadable = nullptr;  // where the folders that cannot be listed go, when anywhere

    // Processes with these names never lock a project.
    static const std::set<std::string>& shells();
    static std::vector<ScanApp> appsOf(const std::vector<RunningApp>& running);

    // The kind rule of the application caches.
    std::pair<CacheKind, std::optional<Date>> kind(const std::optional<std::string>& bundleID,
                                                   const std::string& folder) const;
    // The kind rule without an application: idle when the folder's newest
    // entry is over 30 days old.
    std::pair<CacheKind, std::optional<Date>> ageRule(const std::string& folder) const;
    // The application's name: the known names first, then the installed
    // bundle's folder name without ".app"; none when it is not installed.
    std::optional<std::string> appName(const std::string& bundleID) const;
    // An application that keeps the Linux data folder `folder` runs, by its
    // desktop id.
    bool ownerRuns(std::string_view folder) const;
    // FS::children of a folder the catalogue reads; one that is there but
    // cannot be listed goes to `unreadable`.
    std::vector<std::string> children(const std::string& folder) const;
    // Newest modification time of the folder and its first 300 entries.
    static std::optional<Date> touched(const std::string& folder);
    // FS::tilde against this scan's home folder.
    std::string tilde(const std::string& path) const;
    // The clock's moment now (notes say "changed 3 days ago" from it).
    Date currentTime() const;
};

// One catalogue source of the findings scan: the rows of what it finds, in
// its own order. Sources measure nothing; the scan sizes every row.
class CatalogueSource {
public:
    virtual ~CatalogueSource() = default;
    virtual std::vector<Candidate> rows(const SourceInput& input) const = 0;
};

}  // namespace kestrova
