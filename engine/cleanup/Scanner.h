#pragma once

#include "core/Finding.h"
#include "core/Processes.h"
#include "core/ScanProgress.h"
#include "engine/cleanup/ScanContext.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrova {

// One findings scan: a snapshot of processes and applications, the catalogue
// sources in their fixed order, build folders grouped by project, the rows of
// one application merged, every row sized in parallel. Made for one run.
class Scanner final {
public:
    struct App {
        std::string id;    // bundle identifier
        std::string name;  // display name, may be empty
        bool operator==(const App&) const = default;
    };
    using Progress = std::function<void(const ScanProgress&)>;

    // Everything fixed from `context`; `cancel` (may be null) must outlive run().
    explicit Scanner(ScanContext context, const ScanToken* cancel = nullptr);
    // The application's form: the running applications it read, its token.
    Scanner(std::vector<RunningApp> running, const ScanToken* cancel);
    // The tool form: the machine as it is now, no token.
    Scanner();

    Scanner(const Scanner&) = delete;
    Scanner& operator=(const Scanner&) = delete;

    // The findings in catalogue order; empty when cancelled. `progress` may be
    // called from any thread, never under a lock.
    std::vector<CleanItem> run(Progress progress);
    // Folders the build-folder walk checked.
    int checkedFolders() const;

    // Running applications that have a bundle identifier, in listing order.
    static std::vector<App> runningApps();
    static std::vector<App> appsOf(const std::vector<RunningApp>& running);
    // The system's last-opened date of a file or application (none here).
    static std::optional<Date> lastUsed(const std::string& path);
    // Newest modification time of the folder and its first 300 entries.
    static std::optional<Date> touched(const std::string& folder);
    // Bytes Homebrew's dry-run clean-up would free, read from its output.
    static std::optional<std::int64_t> brewDryRun(const std::string& brew);
    // The estimate in a dry run's output: the first "approximately N UNIT",
    // 1,024-based units; none without one; clamped to the 64-bit range.
    static std::optional<std::int64_t> brewEstimate(std::string_view output);

    // The kind rule shared by the application-cache sources.
    std::pair<CacheKind, std::optional<Date>> kind(const std::optional<std::string>& bundleID,
                                                   const std::string& folder) const;
    std::optional<std::string> appName(const std::string& bundleID) const;

    static std::vector<Candidate> mergeSameApp(const std::vector<Candidate>& rows);

    static const std::set<std::string>& shells();

    const std::string& home() const { return home_; }
    const std::vector<ProcInfo>& allProcs() const { return allProcs_; }
    const std::vector<ProcInfo>& procs() const { return procs_; }
    const std::vector<App>& running() const { return running_; }
    const std::set<std::string>& busyNpx() const { return busyNpx_; }
    const std::optional<std::string>& brew() const { return brew_; }
    Date now() const { return now_; }
    const std::vector<std::string>& buildDirs() const { return buildDirs_; }

private:
    friend struct ScanSources;  // lets the tests call the sources one by one

    struct CacheLabel {
        std::string title;
        std::string note;
        std::optional<std::string> bundleID;
        bool leftover = false;
    };

    // Catalogue sources, in the order the run calls them.
    std::vector<Candidate> userCaches() const;
    std::vector<Candidate> appCaches() const;
    std::vector<Candidate> toolCaches() const;
    std::vector<Candidate> developerData() const;
    std::vector<std::string> findBuildDirs();
    std::vector<Candidate> projects() const;
    std::vector<Candidate> bigItems() const;
    std::vector<Candidate> downloads() const;
    std::vector<Candidate> nodeVersions() const;

    CacheLabel cacheLabel(const std::string& name) const;
    std::optional<std::string> supportBundleID(const std::string& name, const std::string& pretty) const;
    static void collectChromium(const std::string& folder, int depth, std::vector<std::string>& into);
    std::optional<Date> lastActivity(const std::string& root, const std::vector<std::string>& dirs) const;
    std::pair<CacheKind, std::optional<Date>> ageRule(const std::string& folder) const;
    Candidate brewRow(const std::string& brew) const;
    std::string tilde(const std::string& path) const;
    Date currentTime() const;

    void publish(bool force, const std::function<void(ScanProgress&)>& update);
    std::vector<CleanItem> measureAll(const std::vector<Candidate>& rows);
    bool cancelled() const { return cancel_ && cancel_->isCancelled(); }

    ScanContext ctx_;
    std::string home_;
    std::vector<ProcInfo> allProcs_;
    std::vector<ProcInfo> procs_;
    std::vector<App> running_;
    std::optional<std::string> brew_;
    std::set<std::string> busyNpx_;
    const ScanToken* cancel_ = nullptr;
    std::vector<std::string> buildDirs_;
    Progress report_;
    mutable std::mutex progressLock_;
    ScanProgress current_;
    Date lastReport_ = -1e300;  // the distant past
    Date now_ = 0;
};

}  // namespace kestrova
