#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// Which entry in the trash is the one a clean moved there. The rule: the
// device and inode number, and then what a reused inode number does not
// repeat, taken right after the move: the birth time where the file system
// keeps one, else the file handle (it carries the inode's generation; not
// on FUSE, whose handles change when the kernel forgets the inode), else,
// last, the change time our move set. The change time tells only until our
// own set-aside renames the entry and so sets it anew: from there on the
// entry is taken on its number. What cannot be told apart from another entry
// counts as changed, never as ours.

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
    std::string record{};               // its .trashinfo as written; empty: only its Path= is known
    std::string handle{};               // no birth time: its file handle, where the file system gives one
    std::optional<FileTime> changed{};  // no birth time nor handle: its change time right after the move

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
    std::optional<FileTime> born;
    FileTime changed;
    bool mountRoot = false;
    std::optional<std::uint64_t> mountId;

    bool folder() const;
};

// `name` of the folder `fd`, or the folder itself for "".
std::optional<TrashFacts> trashFactsOf(int fd, const char* name);

// The file handle of `name` of the folder `fd` (the folder itself for ""),
// its type first; empty where the file system gives none.
std::string fileHandleOf(int fd, const char* name);

// Takes down which entry `name` of the folder `fd` (files/, right after the
// move) is, into `moved`.
void noteIdentity(TrashedEntry& moved, int fd, const char* name);

// Whether `f`, `name` of the folder `fd`, is the very entry `trashed` names.
// `setAside`: our own set-aside has renamed it since, so its change time
// says nothing any more.
bool isTheEntry(const TrashFacts& f, int fd, const char* name, const TrashedEntry& trashed, bool setAside = false);

// What a test makes the two readers give instead of what the kernel said,
// to show a file system without birth times or file handles; empty ones
// undo it.
struct IdentityReaders {
    std::function<void(TrashFacts& facts)> facts;
    std::function<void(std::string& handle)> handle;
};
void setIdentityReaders(IdentityReaders readers);

}  // namespace kestrova
