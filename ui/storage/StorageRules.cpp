/*
 * Turns a storage report and the disk's figures into what the Storage tab shows: bar segments,
 * widths, row texts and whether a row may go to the Trash. For the bar, swap() and system() feed
 * slices(), whose result goes on to segmentWidths(), isSmall(), smallLine() and tooltip(); apart()
 * and elsewhereNote() cover the bytes that slices() leaves out because they lie on another disk.
 * The only state kept between calls is the cache in TrashVerdicts, which has to be cleared for a
 * new report. Sizes used as divisors are held to at least 1, so an empty report does not divide by
 * zero.
 */
#include "ui/storage/StorageRules.h"

#include "app/ModelRules.h"
#include "core/FS.h"
#include "core/Fmt.h"
#include "core/PlatformWords.h"
#include "core/Text.h"
#include "engine/storage/StorageScan.h"
#include "platform/PathText.h"
#include "ui/storage/StorageItemRow.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace kestrova::StorageRules {

// A vm figure in the report wins even when it is 0; the disk's figure stands in only when the
// report has none.
std::int64_t swap(const StorageReport& report, const DiskInfo& disk) {
    return std::max<std::int64_t>(report.vm ? *report.vm : disk.swapOnDisk, 0);
}

// Hands over the same swap() figure that slices() draws as its own segment, so the remainder and
// the bar work from one number.
std::int64_t system(const StorageReport& report, const DiskInfo& disk) {
    return report.systemAndRest(disk.used(), swap(report, disk));
}

// The categories are sorted before the fixed segments are added, so system, swap and free close
// the bar in that order whatever their size. Those three carry no kind, which keeps isSmall() from
// folding them away.
std::vector<Slice> slices(const StorageReport& report, const DiskInfo& disk) {
    std::vector<Slice> out;
    for (const auto& c : report.categories) {
        const std::int64_t here = c.onHomeDisk();
        if (here < 1) continue;
        out.push_back({std::string(StorageKinds::rawValue(c.kind)), std::string(StorageKinds::title(c.kind)), here,
                       StorageKinds::color(c.kind), false, c.kind});
    }
    // Largest first by what lies here: a category mostly on another disk moves down.
    std::stable_sort(out.begin(), out.end(), [](const Slice& a, const Slice& b) { return a.bytes > b.bytes; });
    if (report.complete)
        out.push_back({"system", "System data", system(report, disk), Color::hex(0x4A4D57), false, std::nullopt});
    else
        out.push_back({"system", "Not measured yet", system(report, disk), Color::hex(0x34363D), true, std::nullopt});
    // Swap is left out when there is none, while the system and free segments stay in even at
    // zero.
    if (const std::int64_t s = swap(report, disk); s >= 1)
        out.push_back({"swap", swapTitle(report), s, Palette::orange, true, std::nullopt});
    out.push_back({"free", "Free", disk.available, Palette::green, false, std::nullopt});
    return out;
}

// Regroups the categories' lists by disk. Applications with 31 GB on A and 4 GB on B, and projects
// with 10 GB on B, give A with 31 GB, then B with 14 GB, where projects come before applications.
std::vector<Apart> apart(const StorageReport& report) {
    std::vector<Apart> out;
    for (const auto& c : report.categories)
        for (const auto& [disk, bytes] : c.elsewhere) {
            // A disk's share is capped at the category's own total: 12 GB noted for a category of
            // 10 GB counts as 10.
            const std::int64_t there = std::min(bytes, c.bytes);
            if (there < 1) continue;
            auto it = std::find_if(out.begin(), out.end(), [&](const Apart& a) { return a.disk == disk; });
            // insert() returns the place of the new entry, so the iterator stays usable when the
            // vector has moved its storage.
            if (it == out.end()) it = out.insert(out.end(), Apart{disk, 0, {}});
            it->bytes += there;
            it->kinds.emplace_back(c.kind, there);
        }
    for (auto& a : out)
        std::stable_sort(a.kinds.begin(), a.kinds.end(), [](const auto& x, const auto& y) { return x.second > y.second; });
    std::stable_sort(out.begin(), out.end(), [](const Apart& a, const Apart& b) { return a.bytes > b.bytes; });
    return out;
}

std::string apartLead(const std::string& disk) { return "On " + disk + ", not in this bar"; }

// One disk that holds everything gets the short sentence. Otherwise the disks follow one another,
// largest first, and only the first carries the full wording: "X of it lies on A, Y on B, not in
// the bar above."
std::string elsewhereNote(const StorageCategory& category) {
    std::vector<std::pair<std::string, std::int64_t>> parts;
    for (const auto& [disk, bytes] : category.elsewhere)
        if (const std::int64_t there = std::min(bytes, category.bytes); there >= 1) parts.emplace_back(disk, there);
    if (parts.empty()) return {};
    if (parts.size() == 1 && category.onHomeDisk() < 1)
        return "All of it lies on " + parts.front().first + ", not in the bar above.";
    std::stable_sort(parts.begin(), parts.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::string out;
    for (const auto& [disk, bytes] : parts) {
        out += out.empty() ? Fmt::bytes(bytes) + " of it lies on " : ", " + Fmt::bytes(bytes) + " on ";
        out += disk;
    }
    return out + ", not in the bar above.";
}

// The gaps come off first and the rest is shared by bytes: four slices in a width of 406 leave
// 400, so a slice with half of the bytes gets 200.
std::vector<double> segmentWidths(const std::vector<Slice>& slices, double width, bool grown) {
    double sum = 0;
    for (const auto& s : slices) sum += static_cast<double>(s.bytes);
    if (sum < 1) sum = 1;
    const double room = width - 2.0 * (static_cast<double>(slices.size()) - 1);
    std::vector<double> out;
    for (const auto& s : slices) {
        const double w = static_cast<double>(s.bytes) / sum * room;
        out.push_back(grown && std::isfinite(w) && w >= 2 ? w : 2.0);
    }
    return out;
}

// On a 500 GB disk the limit is 2 GB, so a category of 1.2 GB is small and one of 2.6 GB is not.
bool isSmall(const Slice& slice, std::int64_t total) {
    return slice.kind && static_cast<double>(slice.bytes) < static_cast<double>(total) * 0.004;
}

std::string smallLine(const std::vector<Slice>& slices, std::int64_t total) {
    std::string names;
    std::int64_t sum = 0;
    for (const auto& s : slices) {
        if (!isSmall(s, total)) continue;
        if (!names.empty()) names += ", ";
        names += s.title;
        sum += s.bytes;
    }
    if (names.empty()) return {};
    return "+ " + names + ", " + Fmt::bytes(sum) + " together";
}

std::string tooltip(const Slice& slice, std::int64_t total) {
    const double share = static_cast<double>(slice.bytes) / static_cast<double>(std::max<std::int64_t>(total, 1)) * 100;
    return slice.title + ": " + Fmt::bytes(slice.bytes) + ", " + Fmt::percent(share) + " of the disk";
}

bool freeIsLow(std::int64_t free) { return free < ModelRules::warnBelow; }

// Unlike slices(), this compares whole categories, with their bytes on other disks included.
std::int64_t listLargest(const StorageReport& report, std::int64_t system) {
    std::int64_t largest = std::max<std::int64_t>(1, system);
    for (const auto& c : report.categories) largest = std::max(largest, c.bytes);
    return largest;
}

// With a track of 100, 25 bytes of a largest 50 fill 50, and a value above the largest stops at
// 100. The minimum must not exceed the track, since std::clamp needs its bounds in order.
double fill(double bytes, double largest, double track, double minimum) {
    double ratio = bytes / std::max(largest, 1.0);
    if (!std::isfinite(ratio)) ratio = 0;
    return std::clamp(track * ratio, minimum, track);
}

std::string swapTitle(const StorageReport& report) { return report.vm ? "Swap and sleep image" : "Swap"; }

// The sentence on compression needs files that read as more than they take; equal figures, such as
// two zeros, leave the plain note.
std::string systemNote(const StorageReport& report) {
    std::string note = "The system's own files, logs and other users' folders.";
    if (report.compressed.reads > report.compressed.takes)
        note += " This disk compresses files: " + Fmt::bytes(report.compressed.reads) +
                " of them take at most " + Fmt::bytes(report.compressed.takes) +
                " on it, and count that much here.";
    return note;
}

// Has three wordings: none of the folders is the user's, all are, or some are. The mixed one is
// reached only with two folders or more, so its plural fits: 3 folders with 1 of the user's end in
// "2 belong".
std::string unreadableNote(int unreadable, int ours) {
    const bool one = unreadable == 1;
    const std::string others = Text::concat({" to another user or to ", PlatformWords::theSystem});
    // Nothing to grant here: file permissions keep another user's or the
    // system's folders closed, and the user's own closed ones stay theirs.
    if (ours < 1)
        return (one ? std::string("One folder here belongs") : std::to_string(unreadable) + " folders here belong") +
               others + ", so " + (one ? "its" : "their") + " permissions keep Kestrova from measuring " +
               (one ? "it" : "them") + ".";
    if (ours >= unreadable)
        return (one ? std::string("One folder here is yours, but its") :
                      std::to_string(unreadable) + " folders here are yours, but their") +
               " permissions keep Kestrova from measuring " + (one ? "it" : "them") + ".";
    const int theirs = unreadable - ours;
    return std::to_string(unreadable) + " folders here have permissions that keep Kestrova from measuring them; " +
           (theirs == 1 ? std::string("one belongs") : std::to_string(theirs) + " belong") + others + ".";
}

// A missing or empty part takes the dot between the two with it, so the line neither starts nor
// ends with one.
std::string detailLine(const std::optional<std::string>& detail, const std::optional<std::string>& date) {
    std::string out;
    for (const auto* part : {&detail, &date}) {
        if (!*part || (*part)->empty()) continue;
        if (!out.empty()) out += " \u00B7 ";
        out += **part;
    }
    return out;
}

// With 8 collapsed and a cap of 40, 11 entries show 8 and then all 11 when expanded, while 50 stop
// at 40.
std::size_t shownCount(std::size_t count, std::size_t collapsed, std::size_t cap, bool expanded) {
    return std::min(count, expanded ? cap : collapsed);
}

// The collapsed text is meant for lists longer than their collapsed length: the counts are
// unsigned, so a shorter one would wrap round to a huge number. 50 entries with 8 collapsed and a
// cap of 40 give "Show 32 more".
std::string moreText(std::size_t count, std::size_t collapsed, std::size_t cap, bool expanded) {
    if (expanded) return "Show fewer";
    return "Show " + std::to_string(std::min(count, cap) - collapsed) + " more";
}

bool canTrash(StorageKind kind, const std::string& path) {
    return StorageKinds::canTrash(kind) && FileKinds::trashable(path);
}

// The category and homeOff are checked ahead of the cache and not stored in it. A path's verdict
// therefore does not depend on the category it was first asked for, and a time without the home
// leaves no refusal behind.
bool TrashVerdicts::canTrash(StorageKind kind, const std::string& path, bool homeOff) {
    // While the home is away no row is offered (the tab says why).
    if (!StorageKinds::canTrash(kind) || homeOff) return false;
    // Looks the path up and adds it in one step; only a path not seen since clear() goes on to
    // trashable().
    const auto [at, fresh] = known_.try_emplace(path, false);
    if (fresh) at->second = FileKinds::trashable(path);
    return at->second;
}

std::string trashOffNote(const std::string& reason) { return "Move to Trash is not offered now: " + reason; }

// Groups the digits as the default locale does, 12,345 in US English.
std::string filesSoFar(std::int64_t files) {
    return QLocale().toString(static_cast<qlonglong>(files)).toStdString();
}

std::string measuringText(const std::optional<StorageReport>& live) {
    if (!live) return "Measuring";
    return "Measuring \u00B7 " + filesSoFar(live->files) + " files";
}

// Goes through allCases and not through the files, so the kinds keep one order however the files
// are sorted, and none comes twice.
std::vector<FileKind> kinds(const std::vector<BigFile>& biggest) {
    std::vector<FileKind> out;
    for (FileKind k : FileKinds::allCases)
        if (std::any_of(biggest.begin(), biggest.end(), [k](const BigFile& f) { return f.kind == k; }))
            out.push_back(k);
    return out;
}

std::vector<BigFile> filtered(const std::vector<BigFile>& biggest, std::optional<FileKind> filter) {
    std::vector<BigFile> out;
    for (const auto& f : biggest)
        if (!filter || f.kind == *filter) out.push_back(f);
    return out;
}

// The opening date wins even when the file was changed later.
std::optional<std::string> fileDate(const BigFile& file, Date now) {
    if (file.opened) return "opened " + Fmt::day(*file.opened, now);
    if (file.modified) return "changed " + Fmt::day(*file.modified, now);
    return std::nullopt;
}

std::string noBigFiles(bool complete) {
    if (!complete) return "Looking for big files\u2026";
    return "No single file over " + Fmt::bytes(StorageScan::bigFileFloor) + ".";
}

// /a/b gives /a, /etc gives "/", and a path without a slash gives an empty folder.
std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : slash == 0 ? "/" : path.substr(0, slash);
    return FS::tilde(folder);
}

// For a file in the Trash, tries three sources in turn for its path below the Trash's files
// folder, then shows the folders on that path: Photos/2026/a.jpg becomes "Trash › Photos › 2026",
// and a.jpg alone just "Trash".
std::string bigFileFolder(const StorageReport& report, const BigFile& file) {
    if (file.category != StorageKind::trash) return folderOf(file.path);
    // As the measurement read the Trash's records, else by the Trash it
    // counted, else (a report stored without its roots) the folder a Trash
    // keeps its entries in.
    std::string_view entry;
    if (file.inTrash) entry = *file.inTrash;
    if (entry.empty())
        for (const auto& [root, kind] : report.roots)
            if (kind == StorageKind::trash && PathText::isInside(file.path, root + "/files")) {
                entry = PathText::below(file.path, root + "/files");
                break;
            }
    // Takes the last such folder in the path. The 13 is the length of "/Trash/files/", so the
    // entry starts without a slash, as the loop below needs.
    if (entry.empty())
        if (const auto at = file.path.rfind("/Trash/files/"); at != std::string::npos)
            entry = std::string_view(file.path).substr(at + 13);
    if (entry.empty()) return folderOf(file.path);
    std::string out = "Trash";
    // Each round moves the part before the first slash to the output. What is left at the end is
    // the file's own name, which is not shown.
    for (auto slash = entry.find('/'); slash != std::string_view::npos; slash = entry.find('/')) {
        out += " \u203A " + std::string(entry.substr(0, slash));
        entry.remove_prefix(slash + 1);
    }
    return out;
}

// The limit is 90 days in seconds; exactly 90 days is not stale yet, and an unknown last use is
// not either.
bool stale(const AppSize& app, Date now) { return app.lastUsed && now - *app.lastUsed > staleSeconds; }

std::optional<std::string> usage(const AppSize& app, Date now) {
    if (!app.lastUsed) return std::nullopt;
    return (stale(app, now) ? "Not opened since " : "Used ") + Fmt::day(*app.lastUsed, now);
}

// Looks at the first application alone, so report.apps must come sorted by total, largest first.
std::int64_t appsLargest(const StorageReport& report) {
    return report.apps.empty() ? 1 : std::max<std::int64_t>(report.apps.front().total(), 1);
}

}  // namespace kestrova::StorageRules
