/*
 * Measures the home folder once and prints the result as text. storageReport checks the home
 * folder, runs the scan to its end, reads the swap size and gives both to storageReportText, which
 * builds one string and prints nothing itself. The string is then written in one go, followed by
 * what the scan left out and the folders it could not read. Keeping the text apart from the scan
 * lets it be built from any finished report, with the time and home path passed in.
 */
#include "tools/StorageReport.h"

#include "core/FS.h"
#include "core/Fmt.h"
#include "core/PlatformWords.h"
#include "core/ScanProgress.h"
#include "engine/storage/StorageScan.h"
#include "platform/SwapFiles.h"
#include "tools/Report.h"
#include "ui/storage/StorageRules.h"

#include <algorithm>
#include <cstdio>

namespace kestrova::Tools {

std::int64_t swapFiles() { return SwapFiles::filesOnFileSystemOf(SwapFiles::read(), FS::home()); }

std::string storageReportText(const StorageReport& report, std::int64_t swap, Date now,
                              const std::string& home) {
    using Report::pad;
    std::string out;
    // Ends the text with a line end. Headings bring a "\n" of their own in front, which makes the
    // blank line between sections.
    auto line = [&](const std::string& text) { out += text + "\n"; };
    const std::int64_t measured = report.measured();

    line(Fmt::bytes(report.diskUsed) + " used of " + Fmt::bytes(report.diskTotal) + ", " +
         Fmt::bytes(measured) + " measured in " + std::to_string(report.files) + " files, swap files " +
         Fmt::bytes(swap));
    // The disk's own share leaves out what lies on other disks, as the Storage tab's bar does.
    line(std::string(PlatformWords::systemName) + " and the rest: " + Fmt::bytes(report.systemAndRest(report.diskUsed, swap)));
    // Space on other disks gets lines of its own, one per disk with its kinds joined by commas, so
    // it is not mistaken for part of the used space in the first line.
    for (const auto& apart : StorageRules::apart(report)) {
        std::string kinds;
        for (const auto& [kind, bytes] : apart.kinds)
            kinds += (kinds.empty() ? "" : ", ") + std::string(StorageKinds::title(kind)) + " " + Fmt::bytes(bytes);
        line("On " + apart.disk + ", apart from this disk: " + Fmt::bytes(apart.bytes) + " (" + kinds + ")");
    }

    for (const auto& cat : report.categories) {
        std::string header =
            "\n== " + std::string(StorageKinds::title(cat.kind)) + " \xC2\xB7 " + Fmt::bytes(cat.bytes);
        // The part on another disk is capped at the category's own total: with 5 GB in the
        // category and 7 GB noted elsewhere, it prints 5 GB. Entries below one byte are skipped.
        for (const auto& [disk, bytes] : cat.elsewhere)
            if (bytes >= 1) header += " \xC2\xB7 " + Fmt::bytes(std::min(bytes, cat.bytes)) + " on " + disk;
        if (cat.unreadable >= 1) header += " \xC2\xB7 " + std::to_string(cat.unreadable) + " unreadable";
        line(header + " ==");
        // The first 6 items are printed in the report's order. Nothing is sorted in this function,
        // here or in the lists of files and apps below, so the scan's order decides what is shown.
        const std::size_t rows = std::min<std::size_t>(cat.items.size(), 6);
        for (std::size_t i = 0; i < rows; ++i) {
            const auto& item = cat.items[i];
            line("  " + pad(Fmt::bytes(item.bytes), 8) + " " + pad(item.name, 40) + " " +
                 Report::visible(item.detail.value_or("")));
        }
    }

    line("\n== Biggest files ==");
    const std::size_t files = std::min<std::size_t>(report.biggest.size(), 15);
    for (std::size_t i = 0; i < files; ++i) {
        const auto& f = report.biggest[i];
        line("  " + pad(Fmt::bytes(f.bytes), 8) + " " + pad(FileKinds::rawValue(f.kind), 9) + " " +
             pad(f.name, 40) + " " + Report::visible(FS::tilde(f.path, home)));
    }

    line("\n== Apps ==");
    const std::size_t apps = std::min<std::size_t>(report.apps.size(), 12);
    for (std::size_t i = 0; i < apps; ++i) {
        const auto& a = report.apps[i];
        line("  " + pad(Fmt::bytes(a.total()), 8) + " app " + pad(Fmt::bytes(a.appBytes), 8) + " data " +
             pad(Fmt::bytes(a.dataBytes), 8) + " " + pad(a.name, 28) + " used " +
             (a.lastUsed ? Fmt::day(*a.lastUsed, now) : std::string("?")));
    }

    line("\ntook " + Report::seconds(report.seconds) + " s");
    return out;
}

bool storageReport() {
    // Checked before the scan, so a missing home gives a failure instead of a report full of
    // zeros.
    if (!Report::homeIsFolder(FS::home())) return false;
    ScanToken token;
    StorageScan scan(token);
    // The callback receives reports during the run and ignores them, since just the final one is
    // printed. Nothing in this function cancels the token.
    const StorageReport report = scan.run([](const StorageReport&) {});
    const std::int64_t swap = swapFiles();
    const std::string text = storageReportText(report, swap, SystemClock::shared().now(), FS::home());
    // Written by length and not as a format string, so a "%" in a file name comes out as it is. A
    // failed write sets the stream's error flag, which the check in Tools.cpp finds after the job.
    std::fwrite(text.data(), 1, text.size(), stdout);
    Report::leftOut(report.leftOut, FS::home());
    Report::unreadableFolders(report.unreadableFolders);
    return true;
}

}  // namespace kestrova::Tools
