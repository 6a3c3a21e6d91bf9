#pragma once

namespace kestrova {

// renameat2(..., RENAME_NOREPLACE) on every home: moves `fromName` of the
// folder `fromFd` to `toName` of `toFd` unless that name is taken (EEXIST),
// and never loses the source. 0, or -1 with errno set.
//
// Where the file system refuses the flag (FUSE, NFS, CephFS and 9p answer
// EINVAL), the name is first held with an empty entry of our own (a folder
// for a folder, else a file), made only where nothing is, and the move is a
// plain rename over it: only one who removed that entry in between and put
// their own in its place could lose theirs. Not a hard link and an unlink:
// a FUSE server gives each name of a file a node of its own, with its own
// file handle and cached times, so the file would not read as the same
// entry under its new name.
int renameNoReplaceAt(int fromFd, const char* fromName, int toFd, const char* toName);

// Tests only: the file system refuses the flagged rename, as those homes do.
void refuseRenameFlagsForTests(bool flags);

}  // namespace kestrova
