#include "app/AppModel.h"

#include "core/Log.h"
#include "core/Rendering.h"
#include "engine/storage/History.h"
#include "platform/DefaultsStore.h"

#include <algorithm>

namespace kestrova {

void AppModel::scan(std::function<void()> then) {
    // A render draws the model as it is; it never starts a scan.
    if (Tools::rendering) return;
    if (then) afterScan_.push_back(std::move(then));
    if (scanProgress() || cleanProgress()) return;

    auto token = std::make_shared<ScanToken>();
    scanToken_ = token;
    setScanProgress(ScanProgress{});
    scanStarted_ = now();

    Executor* executor = services_.executor;
    FindingsScanner* scanner = services_.scanner;
    FindingsRemover* remover = services_.remover;
    auto relay = guarded([this, token](const ScanProgress& progress) {
        // Only the scan the model still waits for may show its progress.
        if (scanToken_ == token && scanProgress()) setScanProgress(progress);
    });
    executor->submit<FindingsScanner::Result>(
        TaskPriority::utility,
        [scanner, remover, executor, token, relay]() {
            // What this scan finds belongs to the home as it stands now.
            const std::uint64_t holding = remover ? remover->takeHome(Remover::Measurement::findings) : 0;
            // Its list is cleared only through the mounts it goes through:
            // a newer scan never changes what this one is judged by.
            const auto through =
                remover ? remover->measuredThrough(Remover::Measurement::findings) : std::nullopt;
            // Off the main thread: finding the running applications reads the
            // desktop catalogue, which can take long.
            auto result = scanner->run(scanner->runningApps(), *token,
                                       [executor, relay](const ScanProgress& progress) {
                                           executor->toMain([relay, progress]() mutable { relay(progress); });
                                       });
            for (auto& finding : result.findings) {
                finding.holding = holding;
                finding.through = through;
            }
            return result;
        },
        guarded([this, token](std::optional<FindingsScanner::Result> result) {
            finishScan(std::move(result), token);
        }));
}

void AppModel::finishScan(std::optional<FindingsScanner::Result> result,
                          const std::shared_ptr<ScanToken>& token) {
    // A stopped or superseded scan's result is dropped without a trace.
    if (!scanToken_ || scanToken_ != token || token->isCancelled()) return;
    scanToken_.reset();
    if (!result) {
        // The scanner failed: the scan ends, the findings and the queued
        // completions stay for the next scan.
        setScanProgress(std::nullopt);
        return;
    }
    auto& findings = result->findings;
    if (result->checkedFolders > 0 && services_.defaults)
        services_.defaults->set("scanFolders", static_cast<std::int64_t>(result->checkedFolders));
    Log::note(ModelRules::scanDoneLine(findings), services_.env);
    setItems(findings);
    ++scansFinished_;
    setHomeUnreadable(result->homeUnreadable);
    setUnreadableFolders(result->unreadable);
    const Date finished = now();
    if (services_.history) services_.history->noteRefills(findings, finished);

    // The reading held now, before the re-read below, decides.
    const bool spaceLow = isLow();
    std::set<std::string> ticks;
    for (const auto& item : findings) {
        std::optional<bool> remembered;
        if (auto it = overrides_.find(item.id); it != overrides_.end()) remembered = it->second;
        const bool refills = services_.history && services_.history->refillsFast(item.id);
        if (ModelRules::startsTicked(item, remembered, refills, spaceLow)) ticks.insert(item.id);
    }
    setSelected(std::move(ticks));
    setLastScan(finished);
    setLastScanSeconds(std::max(1, static_cast<int>(finished - scanStarted_)));
    setScanProgress(std::nullopt);
    setFreedProjects({});
    refreshDisk();
    refreshProjects(true);

    auto queued = std::move(afterScan_);
    afterScan_.clear();
    for (auto& fn : queued) fn();
}

void AppModel::scanAgain() {
    if (isScanning()) {
        cancelScan();
        return;
    }
    scan();
    if (tab() == Tab::week) refreshGrowth();
}

void AppModel::cancelScan() {
    if (!scanToken_) return;
    scanToken_->cancel();
    scanToken_.reset();
    setScanProgress(std::nullopt);
    Log::note("scan stopped", services_.env);
}

}  // namespace kestrova
