#pragma once

#include "core/Clock.h"
#include "core/DiskInfo.h"
#include "core/Palette.h"
#include "engine/storage/StorageReport.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kestrova {

// One segment of the disk map's bar and one chip of its legend.
struct Slice {
    std::string id;  // a category's raw value, or "system", "swap", "free"
    std::string title;
    std::int64_t bytes = 0;
    Color color;
    bool striped = false;
    std::optional<StorageKind> kind;
    bool operator==(const Slice&) const = default;
};

// The pure rules of the Storage tab: figures, texts and widths.
namespace StorageRules {

// Swap on the disk: the report's own figure when it has one, else the swap
// files on the home file system. Partitions and zram take no room there.
std::int64_t swap(const StorageReport& report, const DiskInfo& disk);
// What the measurement could not reach on this disk, by the report's one
// rule (StorageReport::systemAndRest) with this disk's used space and swap.
std::int64_t system(const StorageReport& report, const DiskInfo& disk);
// The bar of the home folder's disk: each category as far as it lies there.
std::vector<Slice> slices(const StorageReport& report, const DiskInfo& disk);

// What the measurement counted on another disk than the home folder's (the
// applications on / beside a /home of its own): never in its bar, shown
// apart. One per disk, the most first, with its categories, the most first.
struct Apart {
    std::string disk;
    std::int64_t bytes = 0;
    std::vector<std::pair<StorageKind, std::int64_t>> kinds;
    bool operator==(const Apart&) const = default;
};
std::vector<Apart> apart(const StorageReport& report);
// The words before an apart row's chips: "On Data, not in this bar".
std::string apartLead(const std::string& disk);
// What a category row says of its bytes on other disks; empty when none.
std::string elsewhereNote(const StorageCategory& category);

// Segment widths for a bar `width` wide, 2 points between segments; every
// segment at least 2 points, all exactly 2 until grown.
std::vector<double> segmentWidths(const std::vector<Slice>& slices, double width, bool grown);
// A category below 0.4 % of the disk gets no chip of its own.
bool isSmall(const Slice& slice, std::int64_t total);
// "+ A, B, 12 MB together", or empty when nothing is small.
std::string smallLine(const std::vector<Slice>& slices, std::int64_t total);
std::string tooltip(const Slice& slice, std::int64_t total);
bool freeIsLow(std::int64_t free);

// The common scale of the list's bars: 1, system and every category; not swap.
std::int64_t listLargest(const StorageReport& report, std::int64_t system);
// A fill `track` wide at most, `minimum` at least; non-finite ratios count as 0.
double fill(double bytes, double largest, double track, double minimum);
std::string swapTitle(const StorageReport& report);
// The swap row's note: swap files take their whole size, and a restart
// empties them without making them smaller.
inline constexpr const char* swapNote = "Swap files on this disk keep their size after a restart.";
// The System data row's note; on a disk that compresses files it says,
// once, that their figures are the most they take.
std::string systemNote(const StorageReport& report);
// The note of a category with `unreadable` folders it could not measure,
// `ours` of them the user's own: only the others belong to someone else.
std::string unreadableNote(int unreadable, int ours = 0);
std::string detailLine(const std::optional<std::string>& detail, const std::optional<std::string>& date);
// "Show 12 more" (capped), "Show fewer" when expanded.
std::string moreText(std::size_t count, std::size_t collapsed, std::size_t cap, bool expanded);
std::size_t shownCount(std::size_t count, std::size_t collapsed, std::size_t cap, bool expanded);

// Whether a row may offer the Trash, for a category and a path.
bool canTrash(StorageKind kind, const std::string& path);
// The same, read from the file system once per path until cleared (with
// each new report): a list asks for every row on every paint, and the
// removal judges the path again anyway. `homeOff`: no row may go now
// (AppModel::trashOff).
class TrashVerdicts {
public:
    bool canTrash(StorageKind kind, const std::string& path, bool homeOff);
    void clear() { known_.clear(); }

private:
    std::map<std::string, bool> known_;
};
// What the tab says while no row may go to the Trash, with the reason the
// remover gives.
std::string trashOffNote(const std::string& reason);
std::string measuringText(const std::optional<StorageReport>& live);
std::string filesSoFar(std::int64_t files);

// The biggest-files panel.
std::vector<FileKind> kinds(const std::vector<BigFile>& biggest);
std::vector<BigFile> filtered(const std::vector<BigFile>& biggest, std::optional<FileKind> filter);
std::optional<std::string> fileDate(const BigFile& file, Date now);
std::string noBigFiles(bool complete);
std::string folderOf(const std::string& path);
// Where a big file is, as a person finds it: a file in the Trash as the
// Trash shows it ("Trash", "Trash › Photos" inside a folder moved there),
// any other by its folder.
std::string bigFileFolder(const StorageReport& report, const BigFile& file);

// The apps panel: no text when the platform keeps no last-use date.
inline constexpr double staleSeconds = 7'776'000;
bool stale(const AppSize& app, Date now);
std::optional<std::string> usage(const AppSize& app, Date now);
std::int64_t appsLargest(const StorageReport& report);

}  // namespace StorageRules

}  // namespace kestrova
