#include "app/ModelServices.h"

#include "engine/cleanup/Scanner.h"
#include "engine/monitor/RunningApp.h"

namespace kestrova {

std::vector<RunningApp> LiveFindingsScanner::runningApps() { return RunningApps::live(); }

FindingsScanner::Result LiveFindingsScanner::run(std::vector<RunningApp> running, const ScanToken& token,
                                                 const std::function<void(const ScanProgress&)>& progress) {
    Scanner scanner(std::move(running), &token);
    Result result;
    result.findings = scanner.run(progress);
    result.checkedFolders = scanner.checkedFolders();
    return result;
}

std::vector<CleanItem> LiveFindingsRemover::order(std::vector<CleanItem> items) {
    return Remover::order(std::move(items));
}

RemovalResult LiveFindingsRemover::run(const std::vector<CleanItem>& items,
                                       const Remover::Progress& progress) {
    return Remover::run(items, progress, options_);
}

std::optional<std::string> LiveFindingsRemover::emptyTrash() { return Remover::emptyTrash(options_); }

}  // namespace kestrova
