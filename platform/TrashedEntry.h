#pragma once

#include "platform/MountsBelow.h"

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// Which entry in the trash is the one a clean moved there, read afresh from
// the file system each time (a FUSE or network home's cached attributes
// may be a second old and miss another client's change). The rule: the
// inode number, where the file system keeps it (a FUSE server may number an
// inode anew once the kernel forgets it), on the same device (where that
// is an anonymous one, as on FUSE and network homes, whose number changes
// when they are mounted again: on the trash's device now), and then what a
// reused inode number does not repeat, taken right after the move: the
// birth time where the file system keeps one, else the file handle (it
// carries the inode's generation; not on FUSE, whose handles change when
// the kernel forgets the inode), else, last, the change time our move set,
// with the size and modification time (a change time may have whole
// seconds only). Our own renames inside the trash set the change time anew:
// an entry's set-aside is told by the rest, and where one comes back the
// trash notes it again. What cannot be read is not told apart from another
// entry: it counts as neither ours nor changed.

namespace kestrova {

// A birth or change time to the nanosecond, as statx gives it.
struct FileTime {
    std::int64_t seconds = 0;
    std::uint32_t nanoseconds = 0;

    bool operator==(const FileTime&) const = default;
};

// An entry as moved into the trash: where it went and which entry it was,
// so that putting it back or emptying it takes that very entry and never
// another one that got its name in the trash since (a freed inode number is
// given to the next new file at once: ext4 does).
struct TrashedEntry {
    std::string path;  // inside files/
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::optional<FileTime> born{};     // where the file system keeps one
    std::string record{};               // its .trashinfo as written, with its move's own mark; empty: only its Path= is known
    std::string handle{};               // no birth time: its file handle, where the file system gives one
    std::optional<FileTime> changed{};  // no birth time nor handle: its change time right after the move,
    std::optional<FileTime> modified{}; // its modification time
    std::int64_t size = 0;              // and its size
    std::uint32_t type = 0;             // S_IFMT of its mode; 0: nothing was noted
    bool numberKept = true;             // the file system keeps its inode numbers
    bool deviceKept = true;             // its device is a disk's, the same after a remount
    std::uint64_t holding = 0;          // of the home it was moved from (HeldRoot::holding)
    // The mounts on the way to the folder it was moved from, as measured
    // there: it goes back only through those, each still there. None: those
    // of the last measurement.
    std::optional<MountsBelow> through{};

    bool noted() const { return type != 0; }
    bool operator==(const TrashedEntry&) const = default;
};

// An entry of the trash as emptying and putting back look at it (statx, a
// link not followed: a mount point gives what is mounted there).
struct TrashFacts {
    dev_t dev = 0;
    ino_t inode = 0;
    mode_t mode = 0;
    uid_t uid = 0;
    nlink_t links = 0;
    std::int64_t allocated = 0;
    std::int64_t size = 0;
    std::optional<FileTime> born;
    FileTime changed;
    FileTime modified;
    bool mountRoot = false;
    std::optional<std::uint64_t> mountId;

    bool folder() const;
};

// `name` of the folder `fd`, or the folder itself for "". `fresh`: from the
// file system itself, never a cache of its attributes.
std::optional<TrashFacts> trashFactsOf(int fd, const char* name, bool fresh = false);

// The file handle of `name` of the folder `fd` (the folder itself for ""),
// its type first; empty where the file system gives none.
std::string fileHandleOf(int fd, const char* name);

// Takes down which entry `name` of the folder `fd` (files/, right after the
// move) is, into `moved`; again after a move of our own inside the trash.
void noteIdentity(TrashedEntry& moved, int fd, const char* name);

// Whether `f`, `name` of the folder `fd` (read fresh), is the very entry
// `trashed` names. `setAside`: our own set-aside has renamed it since, so its
// change time says nothing any more.
enum class Identity { same, other, unknown };
Identity identityOf(const TrashFacts& f, int fd, const char* name, const TrashedEntry& trashed,
                    bool setAside = false);

// What a test makes the two readers give instead of what the kernel said,
// to show a file system without birth times or file handles; empty ones
// undo it.
struct IdentityReaders {
    std::function<void(TrashFacts& facts)> facts;
    std::function<void(std::string& handle)> handle;
};
void setIdentityReaders(IdentityReaders readers);

}  // namespace kestrova
