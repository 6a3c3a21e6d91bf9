#pragma once

#include "app/Advisor.h"
#include "app/Rec.h"
#include "core/Clock.h"
#include "core/DiskInfo.h"
#include "core/Environment.h"
#include "core/Executor.h"
#include "core/Finding.h"
#include "core/ScanProgress.h"
#include "core/UnreadableFolders.h"
#include "core/Scheduler.h"
#include "engine/cleanup/ProjectNaming.h"
#include "engine/cleanup/Projects.h"
#include "engine/cleanup/Remover.h"
#include "engine/monitor/Leftover.h"
#include "engine/monitor/RunningApp.h"
#include "engine/monitor/Snapshot.h"
#include "engine/storage/GrowthRecords.h"
#include "engine/storage/StorageReport.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kestrova {

class AppModel;
class DefaultsStore;
class History;
class Monitor;
class Notifier;
class ProcessFixes;
class StorageStore;

// The findings scanner as the model drives it, off the main thread: first
// runningApps(), then run() with them.
class FindingsScanner {
public:
    struct Result {
        std::vector<CleanItem> findings;  // empty when the token was cancelled
        int checkedFolders = 0;
        bool homeUnreadable = false;  // the home folder could not be listed
        UnreadableFolders unreadable = {};  // folders inside it that could not be listed
    };
    virtual ~FindingsScanner() = default;
    virtual std::vector<RunningApp> runningApps() = 0;
    virtual Result run(std::vector<RunningApp> running, const ScanToken& token,
                       const std::function<void(const ScanProgress&)>& progress) = 0;
};

// The remover as the model drives it; run() and emptyTrash() off the main thread.
class FindingsRemover {
public:
    virtual ~FindingsRemover() = default;
    virtual std::vector<CleanItem> order(std::vector<CleanItem> items) = 0;
    // Takes the home as it stands for a measurement about to start (off the
    // main thread); gives the holding its findings and rows carry
    // (Remover::takeHome). 0 where nothing is held.
    virtual std::uint64_t takeHome(Remover::Measurement) { return 0; }
    virtual RemovalResult run(const std::vector<CleanItem>& items, const Remover::Progress& progress) = 0;
    // What is at a finding's `path` after a clean took part of it, reached
    // as the clean reached it (off the main thread); `measuredOn`: the
    // finding's holding. 0 where nothing is there; none where it cannot be
    // reached so now.
    virtual std::optional<std::int64_t> left(const std::string& /*path*/, std::uint64_t /*measuredOn*/) {
        return std::nullopt;
    }
    // left() through the mounts the finding's own scan went through
    // (CleanItem::through); none: those of the last scan. Where it is not
    // measured because a mount did not answer, the words why in `notMeasured`.
    virtual std::optional<std::int64_t> leftThrough(const std::string& path, std::uint64_t measuredOn,
                                                    const std::optional<MountsBelow>& /*through*/,
                                                    std::string* /*notMeasured*/) {
        return left(path, measuredOn);
    }
    // Removes from the Trash only `entries`, what a clean moved there
    // (RemovalResult::trashedTo): what went and what stayed, and the problem met.
    virtual TrashEmptied emptyTrash(const std::map<std::string, TrashedEntry>& entries) = 0;
    // One storage row to the Trash (off the main thread) and back (on it);
    // `measuredOn`: the holding of the home the row was measured on
    // (StorageReport::holding).
    virtual TrashOutcome trash(const std::string& path, std::uint64_t measuredOn) = 0;
    // The mounts inside the home the last measurement of `kind` went through
    // (Remover::measuredThrough), for a report kept longer than it; none
    // where nothing is held.
    virtual std::optional<MountsBelow> measuredThrough(Remover::Measurement) { return std::nullopt; }
    // trash() through the mounts the row's measurement went through
    // (StorageReport::through); none: those of the last measurement.
    virtual TrashOutcome trashThrough(const std::string& path, std::uint64_t measuredOn,
                                      const std::optional<MountsBelow>& /*through*/) {
        return trash(path, measuredOn);
    }
    virtual std::optional<std::string> putBack(const TrashedEntry& trashed, const std::string& to) = 0;
    // Why no Storage row may go to the Trash now (Remover::rootRefused of
    // the home); none when rows may. Off the main thread.
    virtual std::optional<std::string> homeRefused() { return std::nullopt; }
};

// The slow work behind the Projects, This week and Storage tabs. processes()
// is asked on the main thread, the rest runs off it.
class RefreshWork {
public:
    struct Processes {
        Snapshot snapshot;
        std::vector<Leftover> leftovers;
        std::map<std::int32_t, RunningApp> apps{};  // the probe's running applications, by main process
    };
    virtual ~RefreshWork() = default;
    // The monitor's latest probe, leftover trees and running applications;
    // none before its first sample.
    virtual std::optional<Processes> processes() = 0;
    virtual std::vector<ProjectCard> projects(const std::vector<CleanItem>& items, const Processes& seen) = 0;
    virtual std::optional<SharedPackages> sharedPackages(const ProjectCard& card) = 0;
    // This week's report; none while the home held is refused (another
    // tree at its path, its disk or connection gone).
    virtual std::optional<GrowthReport> growth(Date now) = 0;
    virtual StorageReport measureStorage(const ScanToken& token,
                                         const std::function<void(const StorageReport&)>& partial) = 0;
};

// The cleanup scanner on the live machine.
class LiveFindingsScanner final : public FindingsScanner {
public:
    std::vector<RunningApp> runningApps() override;
    Result run(std::vector<RunningApp> running, const ScanToken& token,
               const std::function<void(const ScanProgress&)>& progress) override;
};

// The remover with the given options: the user's own home Trash and the
// process's dry-run setting unless told otherwise.
class LiveFindingsRemover final : public FindingsRemover {
public:
    explicit LiveFindingsRemover(Remover::Options options = {}) : options_(std::move(options)) {}
    std::vector<CleanItem> order(std::vector<CleanItem> items) override;
    std::uint64_t takeHome(Remover::Measurement kind) override;
    RemovalResult run(const std::vector<CleanItem>& items, const Remover::Progress& progress) override;
    std::optional<std::int64_t> left(const std::string& path, std::uint64_t measuredOn) override;
    std::optional<std::int64_t> leftThrough(const std::string& path, std::uint64_t measuredOn,
                                            const std::optional<MountsBelow>& through,
                                            std::string* notMeasured) override;
    TrashEmptied emptyTrash(const std::map<std::string, TrashedEntry>& entries) override;
    TrashOutcome trash(const std::string& path, std::uint64_t measuredOn) override;
    std::optional<MountsBelow> measuredThrough(Remover::Measurement kind) override;
    TrashOutcome trashThrough(const std::string& path, std::uint64_t measuredOn,
                              const std::optional<MountsBelow>& through) override;
    std::optional<std::string> putBack(const TrashedEntry& trashed, const std::string& to) override;
    std::optional<std::string> homeRefused() override;

private:
    Remover::Options options_;
};

// The engine on the live machine, with the process facts of `monitor`, on
// the home of `env` as Remover holds it.
class LiveRefreshWork final : public RefreshWork {
public:
    explicit LiveRefreshWork(const Monitor* monitor, Environment env = Environment::current())
        : monitor_(monitor), env_(std::move(env)) {}
    std::optional<Processes> processes() override;
    std::vector<ProjectCard> projects(const std::vector<CleanItem>& items, const Processes& seen) override;
    std::optional<SharedPackages> sharedPackages(const ProjectCard& card) override;
    std::optional<GrowthReport> growth(Date now) override;
    StorageReport measureStorage(const ScanToken& token,
                                 const std::function<void(const StorageReport&)>& partial) override;

private:
    const Monitor* monitor_;
    Environment env_;
};

// Everything the model works through, handed in once. Pointers are not
// owned and must outlive the model; `monitor` and `notifier` may be null
// (no swap figure, no notification).
struct ModelServices {
    const Clock* clock = nullptr;
    Scheduler* scheduler = nullptr;
    Executor* executor = nullptr;
    FindingsScanner* scanner = nullptr;
    FindingsRemover* remover = nullptr;
    History* history = nullptr;
    DefaultsStore* defaults = nullptr;      // the support defaults ("scanFolders")
    const StorageStore* storage = nullptr;  // read once at creation; may be null
    Monitor* monitor = nullptr;
    Notifier* notifier = nullptr;
    RefreshWork* work = nullptr;  // none: projects, growth and storage stay as they are
    // A reading of the home folder's volume, of the home held (DiskInfo::
    // current when empty); none while the home is away. Also called off the
    // main thread.
    std::function<std::optional<DiskInfo>()> readDisk;
    // While the home held is away, the sources it was and is mounted from
    // where only they differ (HeldFolder::respelledSource of
    // Support::homeFolder when empty and readDisk is too; none told
    // otherwise). Called off the main thread.
    std::function<std::optional<std::pair<std::string, std::string>>()> homeRespelled;
    // The log and the autostart folder are found through this.
    Environment env;
    // The program the autostart entry starts; LoginItem::executable when empty.
    std::function<std::string()> executable;
    // Pretend mode (DryRun::on): a clean counts the remover's pretended
    // total as freed, whatever the disk says.
    bool dryRun = false;

    // Recommendations. `fixes` may be null where no fix runs (a render):
    // an application then counts as gone.
    ProcessFixes* fixes = nullptr;
    std::function<std::int64_t()> cores;  // Probe::cores when empty
    Advisor::PendingUpdateLookup pendingUpdate;  // Browsers::pendingUpdate when empty
    // The list the memo keeps; the advisor when empty (tests script it).
    std::function<std::vector<Rec>(const AppModel&)> advise;
};

}  // namespace kestrova
