#pragma once

#include "core/ScanProgress.h"
#include "core/UnreadableFolders.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

class Folder;

// The result of a tree measurement.
struct Measured {
    std::int64_t exclusive = 0;  // bytes clearing the paths would free
    std::int64_t shared = 0;     // hard-linked bytes that also live outside the paths
    // Bytes of the files counted in `exclusive` whose blocks a snapshot or a
    // reflink copy also holds: clearing the paths frees them only once that goes.
    std::int64_t kept = 0;
    // Of `exclusive`, the bytes of compressed extents (btrfs compress=):
    // counted up to where the next extent the measurement met starts, which
    // is all they can take on the disk, and may be more than they do.
    std::int64_t compressed = 0;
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
// Whether the folder (a link to one followed) can be opened to list its
// entries: false when it is missing, not a folder or not readable to us.
bool canList(const std::string& folder);
// Whether `path` itself (a link not followed) belongs to the user this
// program runs as; false when it cannot be looked at.
bool isOurs(const std::string& path);
// Entry names (never "." or ".."), hidden ones included, sorted by name;
// empty on any error.
std::vector<std::string> children(const std::string& folder);
// lstat modification time in whole seconds, or none.
std::optional<std::int64_t> mtime(const std::string& path);
// A small text file's content (links followed); none when it cannot be read,
// is not a regular file, holds more than 64 KiB or is not UTF-8.
std::optional<std::string> readUtf8(const std::string& path);

// A folder met by walk: its path, its name and its depth below the root
// (the root's own level is 0).
struct WalkFolder {
    const std::string& path;
    std::string_view name;
    int level;
};
// Walks the folders under `root`, every folder's entries in name order, a
// folder before its contents. The root is followed when it is a link (a home
// folder reached through one); nothing below it is, and the walk never goes
// into another file system or a mount point (it still meets their folders).
// Entries are numbered as an fts walk numbers them (files, and each folder's
// way out, too); `stop` is asked before every 256th and true ends the walk.
// `visit` gets every folder, the root included, and returns false to leave
// what it holds unvisited. A folder entered that cannot be listed goes to
// `unreadable` when one is given.
using WalkVisitor = std::function<bool(const WalkFolder& folder)>;
void walk(const std::string& root, const std::function<bool()>& stop, const WalkVisitor& visit,
          UnreadableLog* unreadable = nullptr);

// Bytes of the file not shared with clones (FIEMAP extents not marked
// shared) on file systems that can share extents; none elsewhere or on error.
std::optional<std::int64_t> privateSize(const char* path);

// Allocated bytes under the paths with the hard-link and clone rules (a
// file's blocks shared with a clone or snapshot go to `kept`); a
// cancelled token stops each path's walk at its next 256th entry.
Measured measure(const std::vector<std::string>& paths, const ScanToken* token = nullptr);
// measure() of the entry `name` of the open folder `parent`, reached through
// that handle alone, whatever its path (`path`) names by now.
Measured measureIn(const Folder& parent, const std::string& name, const std::string& path);
// measure() of each list, every list's trees walked together on one set of
// threads; `measured` runs on a worker thread as each list ends (in no set
// order), and once for every list before the call returns. The folders the
// walks could not list go to `unreadable` when one is given.
void measureEach(const std::vector<std::vector<std::string>>& pathLists, const ScanToken* token,
                 const std::function<void(std::size_t index, const Measured& measured)>& measured,
                 UnreadableLog* unreadable = nullptr);

}  // namespace FS

}  // namespace kestrova
