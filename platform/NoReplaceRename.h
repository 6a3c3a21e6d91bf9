#pragma once

#include <functional>

namespace kestrova {

// renameat2(..., RENAME_NOREPLACE) on every home: moves `fromName` of the
// folder `fromFd` to `toName` of `toFd` unless that name is taken (EEXIST),
// and never loses the source. 0, or -1 with errno set.
//
// Where the file system refuses the flag (FUSE, NFS, CephFS and 9p answer
// EINVAL):
// - Anything but a folder is linked under the new name (a link fails on a
//   taken name, at once), then its old name goes, but only while it still
//   is that entry: another one there by then is left alone, and the move is
//   done. A stop in between leaves the entry under both names, never under
//   neither.
// - A folder, and anything where the file system keeps no hard links
//   (exfat-fuse), goes over a placeholder: an empty entry of our own (a
//   folder for a folder, else a file) made only where nothing is, and
//   renamed over only while the name still holds that very placeholder,
//   untouched, empty and of one link. Left open: a program that replaces the
//   placeholder between that look and the rename loses what it put there; a
//   rename only ever replaces an empty folder, so for folders that is
//   nothing. Its mode 0 keeps other programs of the user from writing into
//   it meanwhile.
// - A placeholder is dated kPlaceholderTime, which no program sets on its
//   own and any write into it moves on. One a stop left behind is known by
//   that date, being the user's own, empty and (a file) of one link: where
//   it stands in the way of a move it goes, only while it is still so, and
//   the move goes on. Also by its mode 0, where the file system keeps modes
//   (FAT and exFAT through FUSE keep none, but they keep that date: an even
//   second after 1980-01-01 in every time zone).
//   Left open: a stop between making one and dating it leaves an empty file
//   that reads as the user's.
// - Only the entry looked at first moves: one that took its old name
//   meanwhile is not the one meant (ENOENT; after a link, told where both
//   names show one inode number). Every look reads the file system afresh,
//   not a FUSE home's cached attributes.
int renameNoReplaceAt(int fromFd, const char* fromName, int toFd, const char* toName);

// 1980-01-02T00:00:00Z, in seconds since 1970.
inline constexpr long long kPlaceholderTime = 315619200;

// Whether `name` of the folder `fd` is a placeholder a stopped move left.
bool isLeftoverPlaceholder(int fd, const char* name);
// Removes `name` of the folder `fd` when it is such a placeholder; true
// when it went.
bool removeLeftoverPlaceholder(int fd, const char* name);

// Tests only: the file system refuses the flagged rename, as those homes do.
void refuseRenameFlagsForTests(bool flags);
// Tests only: the file system keeps no hard links, as exfat-fuse.
void refuseHardLinksForTests(bool links);

// The steps of a move without the flag, for a test to act between them:
// `linking`, the entry looked at and its new name not yet taken; `linked`,
// under both names, the old one not yet gone; `held`, the placeholder made
// and not yet looked at again and renamed over. An empty hook restores the
// plain run.
enum class RenameStep { linking, linked, held };
void setRenameStepHook(std::function<void(RenameStep)> hook);

}  // namespace kestrova
