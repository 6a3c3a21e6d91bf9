#pragma once

#include "core/Clock.h"
#include "core/DiskInfo.h"
#include "core/UnreadableFolders.h"
#include "engine/storage/StorageKinds.h"
#include "platform/MountsBelow.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kestrova {

// One row under a category.
struct StorageItem {
    std::string name;
    std::string path;  // absolute path, or a key such as "volume:System"
    std::int64_t bytes = 0;
    bool isFolder = false;
    std::optional<std::string> detail;
    std::optional<std::string> reveal;

    const std::string& id() const { return path; }
    // `reveal`, else an absolute `path`, else none.
    std::optional<std::string> revealPath() const;
    bool operator==(const StorageItem&) const = default;
    std::size_t hash() const;
};

struct StorageCategory {
    StorageKind kind = StorageKind::other;
    std::int64_t bytes = 0;
    std::vector<StorageItem> items;  // largest first
    int unreadable = 0;
    // Of those, the folders of the user's own; 0 in a report stored before
    // they were told apart.
    int unreadableOurs = 0;
    // Of `bytes`, those lying on disks other than the home folder's (the
    // applications on / beside a /home of its own), by the disk's name.
    std::map<std::string, std::int64_t> elsewhere = {};

    // What lies on the home folder's disk: `bytes` less `elsewhere`, never below 0.
    std::int64_t onHomeDisk() const;

    std::string_view id() const { return StorageKinds::rawValue(kind); }
};

// A big file, or a package measured as one file.
struct BigFile {
    std::string name;
    std::string path;
    std::int64_t bytes = 0;
    FileKind kind = FileKind::other;
    StorageKind category = StorageKind::other;
    std::optional<Date> modified;
    std::optional<Date> opened;
    // In a Trash: its path below files/ as the Trash shows it, its entry by
    // the name it had before ("Photos/2019/a.raw" for files/Photos.2/...);
    // none elsewhere and in a report stored before it was kept.
    std::optional<std::string> inTrash = std::nullopt;
    // Another file the measurement met (a reflink copy) holds some of its
    // blocks, counted once for whichever came first.
    bool copied = false;

    const std::string& id() const { return path; }
    bool operator==(const BigFile&) const = default;
    std::size_t hash() const;
};

// An application with the data it keeps in the user's Library.
struct AppSize {
    std::string name;
    std::string path;
    std::optional<std::string> bundleID;
    std::int64_t appBytes = 0;
    std::int64_t dataBytes = 0;
    std::optional<Date> lastUsed;

    const std::string& id() const { return path; }
    std::int64_t total() const { return appBytes + dataBytes; }
    bool operator==(const AppSize&) const = default;
    std::size_t hash() const;
};

// The folders (or files) a measurement counted toward one category each: the
// roots its walk started from and the projects it found below them. A path
// counts toward the category of the deepest one holding it.
using CountedRoots = std::map<std::string, StorageKind, std::less<>>;

struct StorageReport {
    Date made = 0;
    double seconds = 0;
    std::int64_t diskTotal = 0;
    std::int64_t diskUsed = 0;
    // The reading of the home's disk taken in the same step as the figures
    // (diskTotal and diskUsed come from it), to draw them with: a disk
    // mounted at the home's path since the last periodic reading is the one
    // measured. Not stored: none in a report read back.
    std::optional<DiskInfo> disk;
    std::vector<StorageCategory> categories;  // largest first
    std::vector<BigFile> biggest;             // largest first
    std::vector<AppSize> apps;                // largest total first
    std::int64_t files = 0;
    bool complete = false;
    std::optional<std::int64_t> vm;
    // Empty in a report stored before they were kept.
    CountedRoots roots;
    // Files it met whose extents lie compressed (btrfs compress=): what
    // they have allocated as st_blocks counts it, which is what they read,
    // and the most they take on the disk, which is what the figures count.
    // Zeros in a report stored before they were kept.
    struct Compressed {
        std::int64_t reads = 0, takes = 0;
        bool operator==(const Compressed&) const = default;
    } compressed;
    // The home folder could not be listed, so nothing of it was measured.
    bool homeUnreadable = false;
    // The folders inside it the measurement could not list; none in a
    // report stored before they were kept.
    UnreadableFolders unreadableFolders;
    // Where the disks of the categories' `elsewhere` were met, by the folder
    // they are mounted at: what a clean takes from inside one comes off that
    // disk. None in a report stored before they were kept.
    std::map<std::string, std::string, std::less<>> disksAt;
    // The FUSE and network mounts in the home that did not answer, as the
    // home's paths read: left out, and nothing waited on them. Not stored.
    std::vector<std::string> leftOut;
    // Which holding of the home it was measured on (Remover::takeHome); not
    // stored: a report read back is of the home as first held.
    std::uint64_t holding = 0;
    // The mounts inside the home it was measured through (Remover::
    // measuredThrough): its rows move only through those on their way, each
    // still there. None in a report stored before they were kept.
    std::optional<MountsBelow> through;

    // Sum of the categories' bytes.
    std::int64_t measured() const;
    // Sum of what the categories measured on the home folder's disk.
    std::int64_t measuredOnHomeDisk() const;
    // "System and the rest": what the measurement could not reach on the
    // home folder's disk, `used` there less what it measured there and the
    // swap files, never below 0.
    std::int64_t systemAndRest(std::int64_t used, std::int64_t swap) const;
    // The disk of `disksAt` holding `path`, the deepest; none: the home's.
    std::optional<std::string> diskAt(const std::string& path) const;
    // The category of kind `kind`; null when the report has none.
    StorageCategory* category(StorageKind kind);
    const StorageCategory* category(StorageKind kind) const;
    // The category that counted `path`: that of the deepest root holding
    // it, else that of the roots inside it when they all share one; none
    // when the roots do not tell.
    std::optional<StorageKind> countedIn(const std::string& path) const;
    // The report after `path` with `bytes` left its place, moved to the
    // Trash or deleted: the category that counted it shrinks by them (never
    // below 0, and it goes when nothing is left), the Trash grows by what
    // that category gave, and rows and big files at or inside it are gone.
    // Without roots, the category is that of a row holding it or held by
    // it, else that of a big file inside it. With `trashedAs`, where it lies
    // in the Trash now, its big files go there, as the Trash's, instead.
    // What it takes lay on the disk holding `path` (`diskAt`): another
    // disk's share of the category loses it. This one is left unchanged.
    StorageReport without(const std::string& path, std::int64_t bytes, bool toTrash,
                          const std::optional<std::string>& trashedAs = std::nullopt) const;
    // The same where only `bytes` of what `path` holds were deleted and the
    // rest stays: rows at it or holding it shrink by them, and of the rows
    // and big files inside it only those in `gone` go.
    StorageReport withoutPart(const std::string& path, std::int64_t bytes, const std::set<std::string>& gone) const;
    StorageReport moving(const std::string& path, std::int64_t bytes,
                         const std::optional<std::string>& trashedAs = std::nullopt) const {
        return without(path, bytes, true, trashedAs);
    }
    // The report after the Trash was emptied with `left` bytes still in it:
    // its category and rows hold no more, and its big files are gone (with
    // something left, those no longer on disk).
    StorageReport trashEmptied(std::int64_t left) const;

    // "storage.json" text (compact), and its reading: none when a required key
    // is missing, a value has the wrong type or a kind names no case.
    std::string toJson() const;
    static std::optional<StorageReport> fromJson(std::string_view text);
};

}  // namespace kestrova

template <>
struct std::hash<kestrova::StorageItem> {
    std::size_t operator()(const kestrova::StorageItem& i) const noexcept { return i.hash(); }
};
template <>
struct std::hash<kestrova::BigFile> {
    std::size_t operator()(const kestrova::BigFile& f) const noexcept { return f.hash(); }
};
template <>
struct std::hash<kestrova::AppSize> {
    std::size_t operator()(const kestrova::AppSize& a) const noexcept { return a.hash(); }
};
