#pragma once

#include <sys/vfs.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kestrova {
struct MountEntry;
}

namespace kestrova::FileClone {

// True when `statfsMagic` names a file system whose files can share extents
// (XFS, btrfs); only there can a file be smaller than its allocated blocks.
bool sharesExtents(long statfsMagic);
// True when `statfsMagic` names a file system that frees an unlinked file's
// blocks later, in the background (XFS): until then a clone of it still
// reads the extents they shared as shared. Truncating gives them back at once.
bool freesUnlinkedLater(long statfsMagic);

// sharesExtents and freesUnlinkedLater for the files below the open `fd`
// (any kind of handle, O_PATH too), both false when statfs fails. On an
// overlay the layer that holds its files decides: the upper layer's file
// system, found by the mount's upperdir. Where that path leads elsewhere (a
// container sees the host's) the overlay is asked once, in a folder of the
// program's own on it (see probeOverlaysIn), whether a new file there
// clones; both are false where it cannot, else both are true, and FIEMAP,
// which answers through the overlay, tells file by file what is shared.
struct Extents {
    bool clones = false;
    bool freesLater = false;
};
Extents extentsBelow(int fd);
// The program's own folders where it writes its files anyway (its data
// folder), the only places where extentsBelow makes and unlinks its empty
// probe file, and only in one that exists and lies on the overlay asked:
// a folder that came with the lower layer is copied up, with the folders
// above it, by the first file made in it. Probe files that processes left
// there when they ended are removed then. With none there, that overlay's
// files are asked FIEMAP one by one.
void probeOverlaysIn(std::vector<std::string> folders);

// The statfs of the overlay `mount`'s upper layer, whose own statfs is
// `overlay`; none where its upperdir cannot be read or leads to another file
// system than the one the overlay reports (a container sees the host's path).
std::optional<struct statfs> upperLayer(const MountEntry& mount, const struct statfs& overlay);
// extentsBelow(path).clones; false when it cannot be opened.
bool canShareExtents(const char* path);
// Whether snapshots of the file system at `path` can hold its files' blocks
// (btrfs); false when it cannot be asked.
bool keepsSnapshots(const char* path);

// Bytes of the open file's extents that FIEMAP does not mark shared; none
// when the ioctl fails (not supported, not a regular file). A compressed
// extent counts what it may take on the disk (see FileBlocks::packed), not
// what it reads. `anyShared`, when given, says whether some extent is shared.
std::optional<std::int64_t> privateBytes(int fd, bool* anyShared = nullptr);
// The same for the file at `path`, opened without following a link and
// without blocking; none when it cannot be opened.
std::optional<std::int64_t> privateBytesAt(const char* path);

// A run of blocks on the disk as FIEMAP gives it: where it starts and its
// length in bytes. A compressed extent (btrfs with compress=) is `whole`: its
// length is what the file reads of it, not what it takes on the disk, so the
// next extent may start before that length ends; it is told by its start.
// FIEMAP gives no compressed length (and btrfs counts st_blocks uncompressed);
// extents never overlap on the disk, so one takes at most the bytes up to
// the next extent's start, which is what `packed` runs count.
struct BlockRun {
    std::uint64_t start = 0;
    std::uint64_t length = 0;
    bool whole = false;
};
// The open file's extents: the bytes FIEMAP does not mark shared, and where
// on the disk the shared ones lie, so that a caller can count each shared
// run once among the files it meets. None when the ioctl fails.
struct FileBlocks {
    std::int64_t own = 0;
    std::vector<BlockRun> shared;
    // Of `own`, its compressed extents: one whole run each, as long as it
    // reads or, where shorter, up to the file's next extent, so at least
    // what it takes on the disk; and the bytes they read, counted in `own`.
    std::vector<BlockRun> packed;
    std::int64_t packedReads = 0;
    // `own` with each compressed extent counted as its packed run.
    std::int64_t ownOnDisk() const;
};
std::optional<FileBlocks> blocksOf(int fd);
// blocksOf the file at `path`, opened as privateBytesAt opens it.
std::optional<FileBlocks> blocksAt(const char* path);

// Shared runs of blocks, each counted once among the files a count meets,
// for the file that claims it first. A compressed extent is claimed whole,
// by its start; where files read different lengths of it, the longest.
class BlockClaims {
public:
    // Claims for `owner` (a number of the caller's, one a file) the runs no
    // owner claimed before, giving their bytes. Where a run was claimed
    // already, both owners share blocks with a file the count meets.
    std::int64_t claim(const std::vector<BlockRun>& runs, int owner);
    // Where the runs of files the count met start. Once any are, a whole
    // run claimed counts no further than the next of them: a compressed
    // extent ends before the next extent on the disk begins.
    void wall(const std::vector<BlockRun>& runs);
    // Whether another owner claimed some of the blocks `owner` claimed.
    bool twinned(int owner) const;

private:
    struct Claim {
        std::uint64_t end = 0;
        int owner = -1;
    };
    void twin(int owner);
    std::map<std::uint64_t, Claim> plain_;  // by where the run starts
    std::map<std::uint64_t, Claim> whole_;  // compressed extents, by their start
    std::set<std::uint64_t> walls_;
    std::vector<bool> twinned_;
};

// Makes `to` (which must not exist) a clone of the regular file `from` with
// FICLONE, so both share every extent. False with `error` set when the file
// system cannot clone; a half-made `to` is removed. `code` gets the errno of
// a failure.
bool clone(const std::string& from, const std::string& to, std::string* error = nullptr, int* code = nullptr);
// Whether FICLONE failing with `code` means the file system makes no reflink
// clones here (ext4, tmpfs, an XFS made without reflink), not that
// something went wrong.
bool refused(int code);

}  // namespace kestrova::FileClone
