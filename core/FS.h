#pragma once

#include "core/ScanProgress.h"

#include <fts.h>
#include <sys/statvfs.h>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestrova {

// The result of a tree measurement.
struct Measured {
    std::int64_t exclusive = 0;  // bytes clearing the paths would free
    std::int64_t shared = 0;     // hard-linked bytes that also live outside the paths
    bool operator==(const Measured&) const = default;
};

// File-system helpers every scanner shares. Nothing throws; failures give an
// empty or absent result. Paths are absolute UTF-8 texts.
namespace FS {

// The home folder (Environment::current().home), fixed for the process.
const std::string& home();
// "~" for the home folder, "~/rest" inside it, otherwise unchanged.
std::string tilde(const std::string& path);
std::string tilde(const std::string& path, const std::string& home);
// lstat-based: a dangling link exists; a link to a folder is not a folder.
bool exists(const std::string& path);
bool isDir(const std::string& path);
// Entry names (never "." or ".."), hidden ones included, sorted by name;
// empty on any error.
std::vector<std::string> children(const std::string& folder);
// lstat modification time in whole seconds, or none.
std::optional<std::int64_t> mtime(const std::string& path);
// A small text file's content (links followed); none when it cannot be read,
// is not a regular file, holds more than 64 KiB or is not UTF-8.
std::optional<std::string> readUtf8(const std::string& path);

// One fts walk over `root` with `options` (FTS_PHYSICAL, ...), meeting every
// folder's entries in name order. `stop` is asked before every 256th entry;
// true ends the walk. The visitor may call fts_set(fts, entry, FTS_SKIP).
using WalkVisitor = std::function<void(FTS* fts, FTSENT* entry)>;
void walk(const std::string& root, int options, const std::function<bool()>& stop, const WalkVisitor& visit);

// Bytes of the file not shared with clones (FIEMAP extents not marked
// shared) on file systems that can share extents; none elsewhere or on error.
std::optional<std::int64_t> privateSize(const char* path);

// Allocated bytes under the paths with the hard-link and clone rules; a
// cancelled token stops each path's walk at its next 256th entry.
Measured measure(const std::vector<std::string>& paths, const ScanToken* token = nullptr);

}  // namespace FS

// Capacity of the volume that holds the home folder.
struct DiskInfo {
    std::string name;
    std::int64_t total = 0;
    std::int64_t available = 0;

    std::int64_t used() const { return total > available ? total - available : 0; }
    bool operator==(const DiskInfo&) const = default;

    static DiskInfo current();
    // Total and available from one statvfs reading, as df counts them: used
    // is blocks less free blocks, and total is used plus available.
    static DiskInfo capacity(const struct statvfs& vfs);
    // statvfs of a given folder; the name is the file-system label, else the
    // mount point, else "Macintosh HD" when nothing can be read.
    static DiskInfo of(const std::string& folder);
};

}  // namespace kestrova
