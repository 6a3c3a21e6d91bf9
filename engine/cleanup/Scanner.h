#pragma once

#include "core/Finding.h"
#include "core/ScanProgress.h"
#include "engine/cleanup/CatalogueSource.h"
#include "engine/cleanup/ScanContext.h"

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kestrova {

// One findings scan: a snapshot of processes and applications, the catalogue
// sources in their fixed order, build folders grouped by project, the rows of
// one application merged, every row sized in parallel. Made for one run.
class Scanner final {
public:
    using App = ScanApp;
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
    // The last run could not list the home folder, so it found nothing there.
    bool homeUnreadable() const { return homeUnreadable_; }
    // The folders inside the home the run could not list.
    UnreadableFolders unreadableFolders() const { return unreadable_.folders(); }

    // Running applications that have a bundle identifier, in listing order.
    static std::vector<App> runningApps();
    static std::vector<Candidate> mergeSameApp(const std::vector<Candidate>& rows);
    // When the file, or the application (a bundle's program, else the
    // program at the path), was last used; none when the system cannot tell.
    static std::optional<Date> lastUsed(const std::string& path);

    // What the catalogue sources read.
    const SourceInput& input() const { return input_; }

    // The run's own stages, one at a time: the build-folder walk, whose
    // folders the later sources read, and the sizing of rows.
    const std::vector<std::string>& walkBuildFolders();
    std::vector<CleanItem> sizeRows(const std::vector<Candidate>& rows, Progress progress);

private:
    std::vector<std::string> findBuildDirs();
    std::vector<CleanItem> measureAll(const std::vector<Candidate>& rows);
    void publish(bool force, const std::function<void(ScanProgress&)>& update);
    bool cancelled() const { return cancel_ && cancel_->isCancelled(); }

    SourceInput input_;
    std::string home_;  // the walk's root: input_.home
    UnreadableLog unreadable_;
    const ScanToken* cancel_ = nullptr;
    Progress report_;
    mutable std::mutex progressLock_;
    ScanProgress current_;
    Date lastReport_ = -1e300;  // the distant past
    bool homeUnreadable_ = false;
};

}  // namespace kestrova
