/*
 * Runs one cleanup scan and prints it as text. The findings are grouped by tier, sorted by size
 * and laid out in padded columns, followed by a closing line with the disk space and the time
 * taken; what was left out or could not be read goes to standard error last. Building the lines is
 * kept apart from scanning and printing, so they can be made from findings alone.
 */
#include "tools/ScanReport.h"

#include "core/Environment.h"
#include "core/FS.h"
#include "core/Fmt.h"
#include "engine/cleanup/Scanner.h"
#include "tools/Report.h"

#include <chrono>

namespace kestrova::Tools {

namespace {

const std::string dot = " \xC2\xB7 ";

// Empty when nothing is held, so callers append it unconditionally.
std::string held(std::int64_t kept) {
    return kept > 0 ? dot + "a copy or a snapshot still holds " + Fmt::bytes(kept) : std::string();
}

std::string row(const CleanItem& f) {
    // The three states are four characters wide, which keeps the later columns aligned. A lock
    // wins over the default choice.
    std::string state = f.isLocked() ? "LOCK" : f.defaultOn ? " on " : " off";
    std::string kind;
    if (f.cacheKind) {
        // Appended, not "[" + ...: GCC 12's -Wrestrict misreads that at -O3.
        kind = std::string("[").append(CacheKindInfo::raw(*f.cacheKind));
        if (f.lastUsed) kind.append(" ").append(Fmt::dayMonth(*f.lastUsed));
        kind += "] ";
    }
    // The size is what deleting frees now; what a copy or a snapshot keeps follows.
    return Report::pad(Fmt::bytes(f.size), 8) + " " + state + " " + Report::pad(f.name, 32) + " " +
           Report::pad(f.location, 56) + " " + kind +
           Report::visible(f.lockedReason ? *f.lockedReason : f.note) + held(f.kept);
}

}  // namespace

std::vector<std::string> scanReportLines(const std::vector<CleanItem>& findings) {
    std::vector<std::string> lines;
    for (Tier tier : TierInfo::allCases) {
        std::vector<CleanItem> items;
        for (const auto& f : findings)
            if (f.tier == tier) items.push_back(f);
        Report::sortBySize(items);
        // Locked findings are listed and counted as items but add nothing to the sums: 10 bytes
        // open and 5 locked give a total of 10 and "2 items".
        std::int64_t total = 0, kept = 0;
        for (const auto& f : items)
            if (!f.isLocked()) {
                total += f.size;
                kept += f.kept;
            }
        lines.push_back("\n== " + std::string(TierInfo::title(tier)) + dot + Fmt::bytes(total) + dot +
                        std::to_string(items.size()) + " items" + held(kept) + " ==");
        for (const auto& f : items) lines.push_back(row(f));
    }
    return lines;
}

std::string scanClosingLine(const DiskInfo& disk, double seconds) {
    // Appended, not "\n" + ...: GCC 12's -Wrestrict misreads that at -O3.
    std::string line = "\n";
    line.append(Report::visible(disk.nameAtStart())).append(": ").append(Fmt::bytes(disk.available)).append(" free of ");
    line.append(Fmt::bytes(disk.total)).append(dot).append("scan took ").append(Report::seconds(seconds)).append(" s");
    return line;
}

bool scanReport() {
    const auto start = std::chrono::steady_clock::now();
    if (!Report::homeIsFolder(FS::home())) return false;
    std::vector<std::string> silent;
    std::vector<CleanItem> findings;
    UnreadableFolders unreadable;
    {
        Scanner scanner;
        // The three results are taken out inside the block because the scanner ends with it.
        silent = scanner.input().machine.leftOut;
        findings = scanner.run([](const ScanProgress&) {});
        unreadable = scanner.unreadableFolders();
    }
    const DiskInfo disk = DiskInfo::of(Environment::read().home);
    for (const auto& l : scanReportLines(findings)) Report::line(l);
    // Taken after the rows are printed, so the time covers the home check, the scan, the disk
    // query and the printing.
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Report::line(scanClosingLine(disk, took));
    Report::leftOut(silent, FS::home());
    Report::unreadableFolders(unreadable);
    return true;
}

}  // namespace kestrova::Tools
