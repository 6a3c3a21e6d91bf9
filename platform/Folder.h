#pragma once

#include "platform/FileClone.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct statx;

namespace kestrova {

// What a walk needs of one entry's status; read with one statx relative to
// the open folder, never following the entry if it is a link.
struct EntryStat {
    enum class Type : unsigned char { other, folder, file, link };
    Type type = Type::other;
    std::uint32_t mode = 0;   // st_mode, type bits included
    std::uint64_t links = 0;  // hard-link count
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t allocated = 0;  // bytes: 512-byte blocks x 512
    std::int64_t modified = 0;   // seconds since 1970
    std::int64_t born = 0;       // birth time, or the change time where none is kept
    bool birthKnown = false;     // `born` is the birth time, not the change time
    std::int64_t changed = 0;    // the change time, seconds since 1970
    bool mountRoot = false;      // the root of a mount (a bind mount on the same device too)

    bool isFolder() const { return type == Type::folder; }
    bool isFile() const { return type == Type::file; }
};

// Whether what `st` describes is the root of a mount (a bind mount on the
// same device too); false where the kernel does not say.
bool isMountRoot(const struct ::statx& st);

// Which fields a walk asks for; asking for less is cheaper on some file systems.
enum class StatWant : unsigned { type = 1, sizes = 2, times = 4, all = 7 };

// openat() that leaves the access time as it was: a file's or folder's last
// use is read from it, so nothing we read or list may look used. O_NOATIME
// where the kernel allows it (the owner's files, any for root), else, on
// EPERM, a plain open.
int openKeepingAccessTime(int folderFd, const char* path, int flags);

// A folder's entry names (never "." or ".."), sorted; empty when it cannot
// be listed in full. A link to a folder is followed.
std::vector<std::string> sortedNames(const std::string& folder);

// Raises the soft limit of open handles to the hard limit (at most 2^20),
// once per process; for readers that hold many handles at once.
void allowManyHandles();

// An open folder handle, closed when it goes. Children are opened relative
// to it, so a walk's depth is never limited by the length of a path.
class Folder {
public:
    Folder() = default;
    explicit Folder(int fd) : fd_(fd) {}
    ~Folder();
    Folder(Folder&& other) noexcept : fd_(other.release()) {}
    Folder& operator=(Folder&& other) noexcept;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    // A walk's root. With `followLink` the root itself is followed when it
    // is a link (a home folder reached through one); nothing below it ever is.
    static Folder open(const std::string& path, bool followLink = true);
    // The status of `path` itself (a link is not followed), without a walk.
    static std::optional<EntryStat> statPath(const std::string& path, StatWant want = StatWant::all);
    // The type and identity of the mount point `path` from the kernel's
    // cache, its server not asked: one that stopped answering would hold
    // the look until it answers again.
    static std::optional<EntryStat> statMountPoint(const std::string& path);
    // A folder entry of this one, never through a link.
    Folder child(const char* name) const;

    explicit operator bool() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

    // The status of the entry `name`, or of the folder itself for "".
    std::optional<EntryStat> stat(const char* name, StatWant want = StatWant::all) const;
    // stat() of an entry a walk meets, where it is a mount point from the
    // kernel's cache: a walk does not enter a mount, and a FUSE or network
    // one whose server stopped would hold a plain look until it answers.
    // Its inode and times may be those cached before its server answered.
    std::optional<EntryStat> statInWalk(const char* name, StatWant want = StatWant::all) const;
    // True when the folder holds an entry of that name (a link counts).
    bool has(const char* name) const;
    // The file's bytes not shared with clones, for file systems that share
    // extents; none elsewhere or when the file cannot be opened.
    std::optional<std::int64_t> privateBytes(const char* name) const;
    // The file's extents as FileClone::blocksOf gives them; none when it
    // cannot be opened or asked.
    std::optional<FileClone::FileBlocks> blocks(const char* name) const;
    // The generation the file system gave the inode of `name` when it made
    // the file in it (FS_IOC_GETVERSION), or of the folder itself for "": an
    // inode freed and given to a new file has another. None where the file
    // system keeps none (FUSE, NFS) or the file cannot be opened.
    std::optional<std::uint32_t> generation(const char* name) const;
    // True when files on this folder's file system (on an overlay, the layer
    // that holds them) can share extents; see FileClone::extentsBelow.
    bool sharesExtents() const;

private:
    int fd_ = -1;
};

// One folder's entries: names back to back, "." and ".." never among them.
class FolderListing {
public:
    struct Entry {
        std::uint32_t offset;  // of the name in names
        unsigned char type;    // DT_* hint from the folder, DT_UNKNOWN when none
    };
    const std::vector<Entry>& entries() const { return entries_; }
    const char* name(const Entry& e) const { return names_.data() + e.offset; }
    // The folder says the entry is a folder (it may not know: DT_UNKNOWN).
    static bool saysFolder(const Entry& e);
    // The entry is a folder or the folder does not say what it is.
    static bool mayBeFolder(const Entry& e);
    static bool hintsFileOrFolder(const Entry& e);
    // In a sorted listing: whether `wanted` is one of its names.
    bool contains(const char* wanted) const;
    // False when the listing stopped at a read error.
    bool complete() const { return complete_; }

private:
    friend class FolderReader;
    std::string names_;
    std::vector<Entry> entries_;
    bool complete_ = true;
};

// Reads folders with one reusable buffer, in the order the file system gives
// the entries or sorted by name.
class FolderReader {
public:
    FolderReader();
    ~FolderReader();
    FolderReader(const FolderReader&) = delete;
    FolderReader& operator=(const FolderReader&) = delete;

    // Lists the whole folder into `out`. False when it could not be read at
    // all; a read error part way keeps what was listed.
    bool list(const Folder& folder, FolderListing& out, bool sorted);

    // Streams the folder without keeping it: `each(name)` for every entry in
    // file-system order until it returns false. False when the folder could
    // not be read (as far as it got, everything was handed over).
    template <typename Each>
    bool forEach(const Folder& folder, Each&& each) {
        return forEachEntry(folder, [&](const char* name, unsigned char) { return each(name); });
    }

private:
    // forEach with each entry's DT_* hint too.
    template <typename Each>
    bool forEachEntry(const Folder& folder, Each&& each);

    // One getdents64 call into the buffer; bytes read, 0 at the end, -1 on error.
    long fill(const Folder& folder);
    const char* entryName(long at, long& next, unsigned char& type) const;

    std::unique_ptr<char[]> buffer_;
};

template <typename Each>
bool FolderReader::forEachEntry(const Folder& folder, Each&& each) {
    for (;;) {
        const long got = fill(folder);
        if (got < 0) return false;
        if (got == 0) return true;
        for (long at = 0; at < got;) {
            unsigned char type;
            long next;
            const char* n = entryName(at, next, type);
            at = next;
            if (!n) continue;
            if (!each(n, type)) return true;
        }
    }
}

// The folders from a walk's root down to the one being read, so a folder
// that is one of its own ancestors (a bind mount of a parent) is never
// entered; and the root's device, so the walk stays on one file system.
class Descent {
public:
    Descent() = default;
    explicit Descent(const EntryStat& root);

    // A folder met below the root that is one of the chain (a bind mount of
    // a parent) closes a cycle; one on another device or a mount point is
    // off the root's volume.
    bool closesCycle(const EntryStat& child) const;
    bool sameVolume(const EntryStat& child) const {
        return child.device == device_ && !child.mountRoot;
    }
    void push(const EntryStat& folder) { chain_.push_back({folder.device, folder.inode}); }
    void pop() { chain_.pop_back(); }

private:
    struct Id {
        std::uint64_t device, inode;
    };
    std::uint64_t device_ = 0;
    std::vector<Id> chain_;
};

}  // namespace kestrova
