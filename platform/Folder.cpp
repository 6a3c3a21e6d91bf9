/*
 * Opens, lists and queries folders through descriptors. A path enters by Folder::open, which asks
 * SilentMounts first; child, stat and the other lookups then work relative to the open handle.
 * maskFor picks the fields to ask statx for, and fromStatx turns its answer into an EntryStat.
 * FolderReader fetches raw records from the kernel, and list packs them into a FolderListing.
 * Descent holds the chain of folders a walk is in, so its caller must push on entering a folder
 * and pop on leaving it.
 */
#include "platform/Folder.h"

#include "platform/FileClone.h"
#include "platform/SilentMounts.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace kestrova {

namespace {

constexpr std::size_t kBufferBytes = 64 * 1024;
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// Laid over the raw bytes getdents64 writes, so field order and sizes must match the kernel's
// record. The name runs on past its one declared byte up to its null.
struct Dirent64 {
    std::uint64_t ino;
    std::int64_t off;
    unsigned short reclen;
    unsigned char type;
    char name[1];
};

unsigned maskFor(StatWant want) {
    const auto w = static_cast<unsigned>(want);
    unsigned mask = STATX_TYPE | STATX_MODE | STATX_INO;
    // The wants are bits: all (7) takes both branches, type (1) takes neither and still gets type,
    // mode and inode.
    if (w & static_cast<unsigned>(StatWant::sizes)) mask |= STATX_NLINK | STATX_BLOCKS;
    if (w & static_cast<unsigned>(StatWant::times)) mask |= STATX_MTIME | STATX_BTIME | STATX_CTIME;
    return mask;
}

// Copies fields whether or not the mask asked for them: after StatWant::type, the link count,
// allocated size and times must not be relied on.
EntryStat fromStatx(const struct statx& st) {
    EntryStat e;
    e.mode = st.stx_mode;
    if (S_ISDIR(st.stx_mode))
        e.type = EntryStat::Type::folder;
    else if (S_ISREG(st.stx_mode))
        e.type = EntryStat::Type::file;
    else if (S_ISLNK(st.stx_mode))
        e.type = EntryStat::Type::link;
    e.links = st.stx_nlink;
    e.device = makedev(st.stx_dev_major, st.stx_dev_minor);
    e.inode = st.stx_ino;
    e.allocated = static_cast<std::int64_t>(st.stx_blocks) * 512;
    e.modified = st.stx_mtime.tv_sec;
    e.birthKnown = (st.stx_mask & STATX_BTIME) != 0;
    e.born = e.birthKnown ? st.stx_btime.tv_sec : st.stx_ctime.tv_sec;
    e.changed = st.stx_ctime.tv_sec;
    e.mountRoot = isMountRoot(st);
    return e;
}

// statx of `name` in `at`, a mount point read from the kernel's cache: a
// FUSE or network server that stopped answering would hold the call until
// it answers again. Any other entry of such a file system is read again
// from the file system, as it stands now.
int statxCachedAtMountPoint(int at, const char* name, int flags, unsigned mask, struct statx* st) {
    if (::statx(at, name, flags | AT_STATX_DONT_SYNC, mask, st) != 0) return -1;
    // The cached answer is final for a mount point and for a file system not known to stall; only
    // what is left costs a second, synced call.
    if (isMountRoot(*st) || !onFileSystemThatMayStopAnswering(makedev(st->stx_dev_major, st->stx_dev_minor)))
        return 0;
    return ::statx(at, name, flags, mask, st);
}

}  // namespace

bool isMountRoot(const struct ::statx& st) {
    // The attributes mask tells whether the bit is reported at all; without it a clear bit would
    // mean nothing.
    return (st.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (st.stx_attributes & STATX_ATTR_MOUNT_ROOT);
}

// A deep walk holds one handle per level; the usual soft limit of 1,024
// would end it early, so walks raise it to the hard limit once.
void allowManyHandles() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct rlimit r {};
        if (::getrlimit(RLIMIT_NOFILE, &r) != 0 || r.rlim_cur >= r.rlim_max) return;
        r.rlim_cur = std::min<rlim_t>(r.rlim_max, 1 << 20);
        ::setrlimit(RLIMIT_NOFILE, &r);
    });
}

int openKeepingAccessTime(int folderFd, const char* path, int flags) {
    const int fd = ::openat(folderFd, path, flags | O_NOATIME);
    if (fd >= 0 || errno != EPERM) return fd;
    return ::openat(folderFd, path, flags);
}

std::vector<std::string> sortedNames(const std::string& folder) {
    std::vector<std::string> names;
    const Folder f = Folder::open(folder);
    FolderReader reader;
    FolderListing listing;
    // list() also returns true for a listing cut short, so complete() is checked as well; a
    // partial set of names is dropped.
    if (!f || !reader.list(f, listing, true) || !listing.complete()) return names;
    names.reserve(listing.entries().size());
    for (const auto& e : listing.entries()) names.emplace_back(listing.name(e));
    return names;
}

Folder::~Folder() {
    if (fd_ >= 0) ::close(fd_);
}

Folder& Folder::operator=(Folder&& other) noexcept {
    // Without this test, assigning a folder to itself would close the very handle it is to keep.
    // release() leaves the other at -1, so just one object closes the descriptor.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

namespace {
// A read by name asks the account of mounts first: one that did not answer
// holds every look that reaches it until it answers again.
bool passedOver(const std::string& path) {
    if (!SilentMounts::passesOver(path)) return false;
    // Makes a skipped look fail like a system call: open() then returns an empty Folder with
    // ETIMEDOUT in errno.
    errno = ETIMEDOUT;
    return true;
}
}  // namespace

Folder Folder::open(const std::string& path, bool followLink) {
    allowManyHandles();
    if (passedOver(path)) return Folder();
    return Folder(openKeepingAccessTime(AT_FDCWD, path.c_str(), kFolderFlags | (followLink ? 0 : O_NOFOLLOW)));
}

std::optional<EntryStat> Folder::statPath(const std::string& path, StatWant want) {
    struct statx st;
    // The order matters: the mount check must come before statx, which could hang on a silent
    // mount.
    if (path.empty() || passedOver(path) ||
        ::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, maskFor(want), &st) != 0)
        return std::nullopt;
    return fromStatx(st);
}

std::optional<EntryStat> Folder::statMountPoint(const std::string& path) {
    struct statx st;
    if (path.empty() || ::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC,
                                maskFor(StatWant::type), &st) != 0)
        return std::nullopt;
    return fromStatx(st);
}

Folder Folder::child(const char* name) const {
    if (fd_ < 0) return Folder();
    return Folder(openKeepingAccessTime(fd_, name, kFolderFlags | O_NOFOLLOW));
}

std::optional<EntryStat> Folder::stat(const char* name, StatWant want) const {
    if (fd_ < 0) return std::nullopt;
    struct statx st;
    // With AT_EMPTY_PATH an empty name means the descriptor itself; without the flag statx would
    // fail with ENOENT.
    const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (*name ? 0 : AT_EMPTY_PATH);
    if (::statx(fd_, name, flags, maskFor(want), &st) != 0) return std::nullopt;
    return fromStatx(st);
}

std::optional<EntryStat> Folder::statInWalk(const char* name, StatWant want) const {
    if (fd_ < 0 || !*name) return std::nullopt;
    struct statx st;
    if (statxCachedAtMountPoint(fd_, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, maskFor(want), &st) != 0)
        return std::nullopt;
    return fromStatx(st);
}

bool Folder::has(const char* name) const {
    struct stat st;
    return fd_ >= 0 && ::fstatat(fd_, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

std::optional<std::int64_t> Folder::privateBytes(const char* name) const {
    if (fd_ < 0) return std::nullopt;
    // The entry may be no regular file: O_NONBLOCK keeps a FIFO from waiting for a writer, and
    // O_NOCTTY keeps a terminal from becoming the controlling one. A link fails to open and gives
    // none.
    const int f = openKeepingAccessTime(fd_, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (f < 0) return std::nullopt;
    auto bytes = FileClone::privateBytes(f);
    ::close(f);
    return bytes;
}

std::optional<FileClone::FileBlocks> Folder::blocks(const char* name) const {
    if (fd_ < 0) return std::nullopt;
    const int f = openKeepingAccessTime(fd_, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (f < 0) return std::nullopt;
    auto blocks = FileClone::blocksOf(f);
    ::close(f);
    return blocks;
}

std::optional<std::uint32_t> Folder::generation(const char* name) const {
    if (fd_ < 0) return std::nullopt;
    const int f =
        *name ? openKeepingAccessTime(fd_, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)
              : fd_;
    if (f < 0) return std::nullopt;
    // The kernel writes an int through the long the request names.
    long value = 0;
    const bool read = ::ioctl(f, FS_IOC_GETVERSION, &value) == 0;
    // For "" the handle is the folder's own, borrowed and not opened here; closing it would leave
    // fd_ pointing at a closed descriptor.
    if (f != fd_) ::close(f);
    if (!read) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

bool Folder::sharesExtents() const { return FileClone::extentsBelow(fd_).clones; }

FolderReader::FolderReader() : buffer_(std::make_unique_for_overwrite<char[]>(kBufferBytes)) {}
FolderReader::~FolderReader() = default;

long FolderReader::fill(const Folder& folder) {
    // Each call goes on from the handle's own read position, so a handle already read to its end
    // yields no entries unless it is rewound or opened anew.
    return ::syscall(SYS_getdents64, folder.fd(), buffer_.get(), kBufferBytes);
}

const char* FolderReader::entryName(long at, long& next, unsigned char& type) const {
    const auto* e = reinterpret_cast<const Dirent64*>(buffer_.get() + at);
    // The record length includes padding, so the next record is found by it and not by the name's
    // length. The name returned points into the buffer and lasts until the next fill.
    next = at + e->reclen;
    type = e->type;
    const char* n = e->name;
    // Just the two exact names are skipped: ".config" passes at its second character, "..x" at its
    // third.
    if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'))) return nullptr;
    return n;
}

bool FolderReader::list(const Folder& folder, FolderListing& out, bool sorted) {
    out.names_.clear();
    out.entries_.clear();
    out.complete_ = forEachEntry(folder, [&](const char* n, unsigned char type) {
        // Offsets are kept, not pointers, because names_ may move as it grows. Names "ab" and "c"
        // get offsets 0 and 3, the null of each being stored too.
        out.entries_.push_back({static_cast<std::uint32_t>(out.names_.size()), type});
        out.names_.append(n, std::strlen(n) + 1);
        return true;
    });
    // An empty folder read to its end is a success. An error before the first entry returns false;
    // one after three entries returns true, with complete() false.
    if (!out.complete_ && out.entries_.empty()) return false;
    if (sorted) {
        const char* base = out.names_.data();
        // Byte order by strcmp, the same order contains() searches by; changing one without the
        // other would make its binary search miss names.
        std::sort(out.entries_.begin(), out.entries_.end(), [base](const auto& a, const auto& b) {
            return std::strcmp(base + a.offset, base + b.offset) < 0;
        });
    }
    return true;
}

bool FolderListing::saysFolder(const Entry& e) { return e.type == DT_DIR; }

bool FolderListing::mayBeFolder(const Entry& e) { return e.type == DT_DIR || e.type == DT_UNKNOWN; }

bool FolderListing::hintsFileOrFolder(const Entry& e) {
    // An unknown type is let through because it may still be either; a link or a socket is ruled
    // out without a statx.
    return e.type == DT_DIR || e.type == DT_REG || e.type == DT_UNKNOWN;
}

bool FolderListing::contains(const char* wanted) const {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), wanted,
                               [this](const Entry& e, const char* w) { return std::strcmp(name(e), w) < 0; });
    return it != entries_.end() && std::strcmp(name(*it), wanted) == 0;
}

// The root goes into the chain too, so a bind mount of the root met further down is found as a
// cycle.
Descent::Descent(const EntryStat& root) : device_(root.device) { push(root); }

bool Descent::closesCycle(const EntryStat& child) const {
    for (const auto& a : chain_)
        if (a.inode == child.inode && a.device == child.device) return true;
    return false;
}

}  // namespace kestrova
