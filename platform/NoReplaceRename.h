#pragma once

#include <functional>

namespace kestrova {

// Moves that never replace what holds the name they go to, on every home,
// but in the instants named below. Each is renameat2(..., RENAME_NOREPLACE)
// where the file system takes the flag: `fromName` of the folder `fromFd`
// goes to `toName` of `toFd` unless that name is taken (EEXIST). 0, or -1
// with errno set. Where the flag is refused (FUSE, NFS, CephFS and 9p answer
// EINVAL), the direction decides how, for what may happen meanwhile at the
// name other programs write:
// - Into a reserved name (the Trash's files/ once the entry's record is made
//   with O_EXCL, its set-aside folder and the way back from it, a file set
//   aside in Kestrova's own folder): a fresh look finds the new name free,
//   then a plain rename. Whatever stands at the old name by then moves whole:
//   nothing at it is ever unlinked. Left open is the instant between that
//   look and the rename: what a program that ignores the reservation (one
//   that writes its Trash record without O_EXCL, or none; another emptying
//   in the set-aside folder) puts at the new name then is replaced.
// - Out to a folder of the user's (a put-back): a file, a link or anything
//   else but a folder takes its new name as a hard link to the very entry
//   looked at (a link fails on a taken name), then leaves its old name, only
//   while a fresh look finds that still the same entry: what such a program
//   puts at the old name between that look and the unlink is unlinked. A stop
//   in between leaves it under both names, never neither. A folder goes by a
//   plain rename, which the kernel makes only over an empty folder: an empty
//   folder another program makes at the new name in the instant before is
//   replaced. An entry the kernel will not hard-link goes by a plain rename
//   right after a fresh look finds the new name free, and what another
//   program puts there in that instant is replaced while the move succeeds:
//   every file where the file system keeps no hard links (exfat-fuse,
//   vfat), and on any of these homes, under fs.protected_hardlinks (EPERM),
//   one of another owner that is setuid, setgid and executable, or not both
//   readable and writable by the caller, or one whose owner is not mapped;
//   and one at its file system's most links (EMLINK).
// Every look reads the file system afresh, not a FUSE home's cached
// attributes; one that fails other than with ENOENT stops the move with that
// errno, and what it did so far is as a stop leaves it.
int moveIntoReserved(int fromFd, const char* fromName, int toFd, const char* toName);
int moveOutToUserFolder(int fromFd, const char* fromName, int toFd, const char* toName);

// Tests only: the file system refuses the flagged rename, as those homes do.
void refuseRenameFlagsForTests(bool flags);
// Tests only: the file system keeps no hard links, as exfat-fuse.
void refuseHardLinksForTests(bool links);

// The system calls a move makes, for a test to act before each one.
enum class MoveCall { renameat2, openat, statx, linkat, renameat, unlinkat };
// Tests only: `hook` is called before each system call of a move, naming
// it; what it gives, unless 0, is an errno the call then fails with, not
// made. An empty hook restores the plain run.
void setMoveCallHook(std::function<int(MoveCall)> hook);

}  // namespace kestrova
