#include "app/ModelServices.h"

#include "app/Monitor.h"
#include "core/FS.h"
#include "core/Support.h"
#include "engine/cleanup/Scanner.h"
#include "engine/monitor/RunningApp.h"
#include "engine/storage/Growth.h"
#include "engine/storage/StorageScan.h"
#include "platform/Heap.h"
#include "platform/PackageDatabase.h"
#include "platform/Trash.h"

namespace kestrova {

std::vector<RunningApp> LiveFindingsScanner::runningApps() { return RunningApps::live(); }

FindingsScanner::Result LiveFindingsScanner::run(std::vector<RunningApp> running, const ScanToken& token,
                                                 const std::function<void(const ScanProgress&)>& progress) {
    Scanner scanner(std::move(running), &token);
    Result result;
    result.findings = scanner.run(progress);
    result.checkedFolders = scanner.checkedFolders();
    result.homeUnreadable = scanner.homeUnreadable();
    result.unreadable = scanner.unreadableFolders();
    return result;
}

std::vector<CleanItem> LiveFindingsRemover::order(std::vector<CleanItem> items) {
    return Remover::order(std::move(items));
}

RemovalResult LiveFindingsRemover::run(const std::vector<CleanItem>& items,
                                       const Remover::Progress& progress) {
    return Remover::run(items, progress, options_);
}

std::optional<std::int64_t> LiveFindingsRemover::left(const std::string& path, std::uint64_t measuredOn) {
    return Remover::measureLeft(path, Remover::Measurement::findings, measuredOn, nullptr, nullptr, options_);
}

std::optional<std::int64_t> LiveFindingsRemover::leftThrough(const std::string& path,
                                                             std::uint64_t measuredOn,
                                                             const std::optional<MountsBelow>& through,
                                                             std::string* notMeasured) {
    return Remover::measureLeft(path, Remover::Measurement::findings, measuredOn,
                                through ? &*through : nullptr, notMeasured, options_);
}

TrashEmptied LiveFindingsRemover::emptyTrash(const std::map<std::string, TrashedEntry>& entries) {
    return Remover::emptyTrash(entries, options_);
}

std::uint64_t LiveFindingsRemover::takeHome(Remover::Measurement kind) {
    // Kestrova's own files follow the home the measurement takes.
    Support::retakeFolders();
    return Remover::takeHome(kind);
}

TrashOutcome LiveFindingsRemover::trash(const std::string& path, std::uint64_t measuredOn) {
    return Remover::trash(path, options_, measuredOn);
}

std::optional<MountsBelow> LiveFindingsRemover::measuredThrough(Remover::Measurement kind) {
    return Remover::measuredThrough(kind);
}

TrashOutcome LiveFindingsRemover::trashThrough(const std::string& path, std::uint64_t measuredOn,
                                               const std::optional<MountsBelow>& through) {
    return Remover::trash(path, options_, measuredOn, through ? &*through : nullptr);
}

std::optional<std::string> LiveFindingsRemover::putBack(const TrashedEntry& trashed, const std::string& to) {
    return Remover::putBack(trashed, to, options_);
}

std::optional<std::string> LiveFindingsRemover::homeRefused() { return Remover::rootRefused(FS::home()); }

std::optional<RefreshWork::Processes> LiveRefreshWork::processes() {
    if (!monitor_ || !monitor_->snapshot()) return std::nullopt;
    return Processes{*monitor_->snapshot(), monitor_->leftovers(), monitor_->runningApps()};
}

std::vector<ProjectCard> LiveRefreshWork::projects(const std::vector<CleanItem>& items,
                                                   const Processes& seen) {
    return Projects::build(items, seen.snapshot, seen.leftovers, ProjectFacts::live(seen.apps));
}

std::optional<SharedPackages> LiveRefreshWork::sharedPackages(const ProjectCard& card) {
    return Projects::sharedPackages(card);
}

std::optional<GrowthReport> LiveRefreshWork::growth(Date now) {
    // This week is kept with the history, so it is measured only on the
    // home Kestrova's own files follow: another tree at its path, or the
    // disk beneath a mount that went, is none of the user's growth. Not on
    // the remover's: a scan may have taken another tree at the home's path
    // for cleaning, and it keeps that one until the next scan, even once
    // the home is back.
    const auto own = Support::homeFolder(env_).open(false);
    if (!own) return std::nullopt;
    return Growth::scan(*own, env_.home, Trash::home(env_.xdgDataHome).folder(), now);
}

StorageReport LiveRefreshWork::measureStorage(const ScanToken& token,
                                              const std::function<void(const StorageReport&)>& partial) {
    auto options = StorageScan::Options::live();
    // The bar is drawn with the reading of the home held: none (no total)
    // while another tree stands at its path.
    options.disk = [](const std::string&) { return DiskInfo::current().value_or(DiskInfo{}); };
    StorageReport report = StorageScan(token, std::move(options)).run(partial);
    // Nothing of one measurement outlives it in a process that runs all
    // day: the package index and lists it read go, and the memory its
    // work freed goes back to the system.
    Support::packages().release();
    Heap::giveBack();
    return report;
}

}  // namespace kestrova
