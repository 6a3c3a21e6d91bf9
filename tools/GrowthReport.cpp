/*
 * Runs a growth scan from the command line: checks the home folder, scans, prints the report and
 * then stores it. growthLines turns a report into text without printing it, and storeGrowth turns
 * the outcome of a save into either nothing or a message, so growthReport is left with the order
 * of the steps. Printing comes before storing, so a failed save still leaves the report on the
 * screen while the result is false.
 */
#include "tools/GrowthReport.h"

#include "core/FS.h"
#include "core/Fmt.h"
#include "engine/storage/Growth.h"
#include "engine/storage/History.h"
#include "tools/Report.h"

#include <chrono>
#include <cstdio>

namespace kestrova::Tools {

namespace {
using Report::kDot;

// Another writer's save takes an instant; a lock held longer belongs to a
// stopped program, not worth waiting for.
constexpr double kLockWaitSeconds = 10;
}  // namespace

std::vector<std::string> growthLines(const GrowthReport& report) {
    std::vector<std::string> lines;
    for (const auto& day : report.days) {
        std::string line = Fmt::dayMonth(day.date) + " " + Report::pad(Fmt::bytes(day.total()), 8) + " ";
        bool first = true;
        for (auto bucket : GrowthBucketInfo::allCases) {
            // A bucket's raw value is its index into the day's totals. A day with fewer totals
            // than there are buckets shows the missing ones as 0 bytes, so each line keeps the
            // same columns.
            const auto index = static_cast<std::size_t>(GrowthBucketInfo::raw(bucket));
            const std::int64_t bytes = index < day.buckets.size() ? day.buckets[index] : 0;
            if (!first) line += kDot;
            first = false;
            line += std::string(GrowthBucketInfo::title(bucket).substr(0, 5)) + " " + Fmt::bytes(bytes);
        }
        lines.push_back(std::move(line));
        // At most three places, in the order the report holds them: nothing is sorted here, and a
        // day with one place gets one line.
        for (std::size_t i = 0; i < day.top.size() && i < 3; ++i) {
            const auto& p = day.top[i];
            lines.push_back("        " + Report::pad(Fmt::bytes(p.bytes), 8) + " " + Report::visible(p.name) +
                            "  " + Report::visible(p.location));
        }
    }
    lines.push_back("\nBiggest in 14 days (" + Fmt::bytes(report.total()) + " in all):");
    for (const auto& p : report.biggest)
        lines.push_back("  " + Report::pad(Fmt::bytes(p.bytes), 8) + " " + Report::pad(p.name, 40) + " " +
                        Report::visible(p.location));
    return lines;
}

bool growthReport() {
    const auto start = std::chrono::steady_clock::now();
    // An empty scan of a missing home must not replace the stored report.
    if (!Report::homeIsFolder(FS::home())) return false;
    const auto silent = Report::silentMounts(FS::home());
    const GrowthReport report = Growth::scan();
    for (const auto& line : growthLines(report)) Report::line(line);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Report::line("\ntook " + Report::seconds(took) + " s");
    Report::leftOut(silent, FS::home());
    // The save below may wait for the lock, so the report is pushed out first; it also lands ahead
    // of a message on standard error.
    std::fflush(stdout);
    History& history = History::shared();
    LockWait wait;
    wait.seconds = kLockWaitSeconds;
    history.setLockWait(wait);
    const auto problem = storeGrowth(history, report);
    if (!problem) return true;
    std::fprintf(stderr, "%s\n", problem->c_str());
    return false;
}

std::optional<std::string> storeGrowth(History& history, const GrowthReport& report) {
    switch (history.setGrowth(report)) {
        case Saved::written: return std::nullopt;
        case Saved::busy:
            return "kestrova: the growth report was not stored in " + Report::visible(history.url()) +
                   ": another program holds " + Report::visible(history.lockPath()) +
                   "; run --growth again once it has finished";
        case Saved::away:
            return "kestrova: the growth report was not stored: another folder stands where your home folder "
                   "was when this run started; run --growth again once your home folder is back";
        // Leaves the switch for the general message below, which names the stored file but gives
        // no cause.
        case Saved::failed: break;
    }
    return "kestrova: the growth report was not stored in " + Report::visible(history.url());
}

}  // namespace kestrova::Tools
