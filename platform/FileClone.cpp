#include "platform/FileClone.h"

#include "platform/MountTable.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <string_view>
#include <tuple>
#include <vector>

namespace kestrova::FileClone {

namespace {
constexpr long xfsMagic = 0x58465342;
constexpr long btrfsMagic = 0x9123683e;
constexpr std::uint32_t overlayMagic = 0x794c7630;
constexpr unsigned extentBatch = 128;

constexpr std::size_t fiemapBytes = sizeof(struct fiemap) + extentBatch * sizeof(struct fiemap_extent);

bool isOverlay(long statfsMagic) { return static_cast<std::uint32_t>(statfsMagic) == overlayMagic; }

constexpr std::string_view probePrefix = ".clone-probe-";

// Removes the probe files in the open `folder` that processes left when they
// ended before unlinking them (killed while asking). A probe holds a lock on
// its file while the file exists, so one whose lock can be taken has no
// owner left, whatever process now has the number in its name.
void removeEndedProbes(int folder) {
    const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!dir) {
        if (listed >= 0) ::close(listed);
        return;
    }
    while (const dirent* e = ::readdir(dir)) {
        if (!std::string_view(e->d_name).starts_with(probePrefix)) continue;
        const int left = ::openat(folder, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (left < 0) continue;
        struct stat was {}, is {};
        if (::fstat(left, &was) == 0 && S_ISREG(was.st_mode) && ::flock(left, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(folder, e->d_name, &is, AT_SYMLINK_NOFOLLOW) == 0 && is.st_dev == was.st_dev &&
            is.st_ino == was.st_ino)
            ::unlinkat(folder, e->d_name, 0);
        ::close(left);
    }
    ::closedir(dir);
}

// Whether the file system that holds the open `folder`'s new files clones:
// an empty file made there under a name of this process's own is cloned onto
// itself, which writes nothing, and unlinked; it is locked meanwhile, so a
// later probe can tell it from one left by a process that ended. None when
// no such file can be made there (no right to write, read-only) or the
// answer says neither.
std::optional<bool> clonesNewFiles(int folder) {
    static std::atomic<unsigned> made{0};
    removeEndedProbes(folder);
    for (int tries = 0; tries < 8; ++tries) {
        const std::string name =
            std::string(probePrefix) + std::to_string(::getpid()) + "-" + std::to_string(made++);
        const int probe =
            ::openat(folder, name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (probe < 0 && errno == EEXIST) continue;  // kept: one of that number in another pid namespace still asks
        if (probe < 0) return std::nullopt;
        // A sweep that takes the lock first only unlinks the file early.
        ::flock(probe, LOCK_EX | LOCK_NB);
        const int answer = ::ioctl(probe, FICLONE, probe) == 0 ? 0 : errno;
        ::unlinkat(folder, name.c_str(), 0);
        ::close(probe);
        if (answer == 0) return true;
        if (answer == EOPNOTSUPP || answer == ENOTTY) return false;
        return std::nullopt;
    }
    return std::nullopt;
}

// Folders of the program's own, where alone an overlay is asked.
std::mutex probedLock;
std::vector<std::string> ownFolders;

// Whether the overlay `mount` keeps its files on a file system that clones,
// asked in the first of the program's own folders that lies on that overlay
// (a mount of the same file system: the same device numbers), where a new
// file goes to the upper layer. A folder of the user's is never written in:
// an overlay copies a lower folder up, metadata and all, before it holds a
// new file. None where no own folder there can tell.
std::optional<bool> upperClones(const MountEntry& mount, const MountTable& mounts) {
    std::vector<std::string> folders;
    {
        std::lock_guard hold(probedLock);
        folders = ownFolders;
    }
    for (const auto& path : folders) {
        const int folder = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0) continue;
        const auto at = mounts.holding(folder);
        std::optional<bool> clones;
        if (at && at->major == mount.major && at->minor == mount.minor) clones = clonesNewFiles(folder);
        ::close(folder);
        if (clones) return clones;
    }
    return std::nullopt;
}

// The answers of upperClones by the overlay they were asked of. Its plain
// mount id is taken again by a later mount once it goes, so the key also
// holds what tells that one apart: its mountinfo row and the statfs of its
// upper layer, which the overlay passes on.
using OverlayKey = std::tuple<std::uint64_t, unsigned, unsigned, std::string, std::string, std::string,
                              std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t>;
std::map<OverlayKey, bool> probed;

OverlayKey keyOf(const MountEntry& mount, const struct statfs& overlay) {
    std::uint64_t fsid = 0;
    std::memcpy(&fsid, &overlay.f_fsid, std::min(sizeof fsid, sizeof overlay.f_fsid));
    return {mount.id,
            mount.major,
            mount.minor,
            mount.mountPoint,
            mount.source,
            mount.superOptions,
            fsid,
            static_cast<std::uint64_t>(overlay.f_bsize),
            static_cast<std::uint64_t>(overlay.f_blocks),
            static_cast<std::uint64_t>(overlay.f_files)};
}

}  // namespace

bool sharesExtents(long statfsMagic) {
    // f_type is signed on some ABIs; compare the low 32 bits.
    auto magic = static_cast<std::uint32_t>(statfsMagic);
    return magic == static_cast<std::uint32_t>(xfsMagic) || magic == static_cast<std::uint32_t>(btrfsMagic);
}

// An overlay's statfs gives its upper layer's blocks.
std::optional<struct statfs> upperLayer(const MountEntry& mount, const struct statfs& overlay) {
    const auto upper = mount.folderOption("upperdir");
    struct statfs fs {};
    if (!upper || ::statfs(upper->c_str(), &fs) != 0 || isOverlay(static_cast<long>(fs.f_type)) ||
        fs.f_bsize != overlay.f_bsize || fs.f_blocks != overlay.f_blocks)
        return std::nullopt;
    return fs;
}

bool freesUnlinkedLater(long statfsMagic) {
    return static_cast<std::uint32_t>(statfsMagic) == static_cast<std::uint32_t>(xfsMagic);
}

Extents extentsBelow(int fd) {
    struct statfs fs {};
    if (fd < 0 || ::fstatfs(fd, &fs) != 0) return {};
    if (isOverlay(static_cast<long>(fs.f_type))) {
        const MountTable mounts = MountTable::read();
        const auto mount = mounts.holding(fd);
        const auto upper = mount ? upperLayer(*mount, fs) : std::nullopt;
        if (!upper) {
            // The upper layer lies out of sight (a container sees the host's
            // path). Where it clones, FIEMAP answers through the overlay,
            // file by file; truncating an unlinked clone early costs nothing
            // where its blocks go at once. Where it cannot be asked, every
            // file is.
            if (!mount) return {true, true};
            const auto key = keyOf(*mount, fs);
            std::optional<bool> clones;
            {
                std::lock_guard hold(probedLock);
                if (const auto it = probed.find(key); it != probed.end()) clones = it->second;
            }
            if (!clones) {
                clones = upperClones(*mount, mounts);
                if (clones) {
                    std::lock_guard hold(probedLock);
                    probed.emplace(key, *clones);
                }
            }
            if (!clones || *clones) return {true, true};
            return {};
        }
        fs = *upper;
    }
    const auto magic = static_cast<long>(fs.f_type);
    return {sharesExtents(magic), freesUnlinkedLater(magic)};
}

void probeOverlaysIn(std::vector<std::string> folders) {
    std::lock_guard hold(probedLock);
    ownFolders = std::move(folders);
}

bool canShareExtents(const char* path) {
    const int fd = path ? ::open(path, O_PATH | O_CLOEXEC) : -1;
    const bool clones = extentsBelow(fd).clones;
    if (fd >= 0) ::close(fd);
    return clones;
}

bool keepsSnapshots(const char* path) {
    struct statfs fs {};
    return path && ::statfs(path, &fs) == 0 &&
           static_cast<std::uint32_t>(fs.f_type) == static_cast<std::uint32_t>(btrfsMagic);
}

namespace {
// Hands each of the open file's extents to `each`, in file order; false when
// the ioctl fails.
template <class Each>
bool forEachExtent(int fd, Each&& each) {
    alignas(struct fiemap) unsigned char raw[fiemapBytes];
    auto* map = reinterpret_cast<struct fiemap*>(raw);
    std::uint64_t start = 0;
    for (;;) {
        std::memset(raw, 0, sizeof raw);
        map->fm_start = start;
        map->fm_length = FIEMAP_MAX_OFFSET - start;
        map->fm_extent_count = extentBatch;
        if (::ioctl(fd, FS_IOC_FIEMAP, map) != 0) return false;
        unsigned mapped = map->fm_mapped_extents;
        if (mapped == 0) break;
        bool last = false;
        for (unsigned i = 0; i < mapped && i < extentBatch; ++i) {
            const auto& e = map->fm_extents[i];
            each(e);
            start = e.fe_logical + e.fe_length;
            if (e.fe_flags & FIEMAP_EXTENT_LAST) last = true;
        }
        if (last || mapped < extentBatch) break;
    }
    return true;
}
}  // namespace

std::optional<std::int64_t> privateBytes(int fd, bool* anyShared) {
    if (anyShared) *anyShared = false;
    const auto blocks = blocksOf(fd);
    if (!blocks) return std::nullopt;
    if (anyShared) *anyShared = !blocks->shared.empty();
    return blocks->ownOnDisk();
}

std::int64_t FileBlocks::ownOnDisk() const {
    std::int64_t onDisk = own - packedReads;
    for (const auto& run : packed) onDisk += static_cast<std::int64_t>(run.length);
    return onDisk;
}

std::optional<FileBlocks> blocksOf(int fd) {
    FileBlocks blocks;
    std::vector<std::uint64_t> starts;  // of every extent on the disk, to bound the compressed ones
    const bool read = forEachExtent(fd, [&](const struct fiemap_extent& e) {
        const bool whole = (e.fe_flags & FIEMAP_EXTENT_ENCODED) != 0;
        // Inline data lies among the metadata, and one not yet written has no place yet.
        const bool placed =
            !(e.fe_flags & (FIEMAP_EXTENT_DATA_INLINE | FIEMAP_EXTENT_DELALLOC | FIEMAP_EXTENT_UNKNOWN));
        if (placed) starts.push_back(e.fe_physical);
        if (e.fe_flags & FIEMAP_EXTENT_SHARED) {
            blocks.shared.push_back({e.fe_physical, e.fe_length, whole});
            return;
        }
        blocks.own += static_cast<std::int64_t>(e.fe_length);
        if (whole && placed) {
            blocks.packed.push_back({e.fe_physical, e.fe_length, true});
            blocks.packedReads += static_cast<std::int64_t>(e.fe_length);
        }
    });
    if (!read) return std::nullopt;
    if (!blocks.packed.empty()) {
        std::sort(starts.begin(), starts.end());
        for (auto& run : blocks.packed)
            if (const auto next = std::upper_bound(starts.begin(), starts.end(), run.start);
                next != starts.end())
                run.length = std::min(run.length, *next - run.start);
    }
    return blocks;
}

std::optional<FileBlocks> blocksAt(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    auto blocks = blocksOf(fd);
    ::close(fd);
    return blocks;
}

std::optional<std::int64_t> privateBytesAt(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    auto bytes = privateBytes(fd);
    ::close(fd);
    return bytes;
}

void BlockClaims::twin(int owner) {
    if (owner < 0) return;
    if (static_cast<std::size_t>(owner) >= twinned_.size())
        twinned_.resize(static_cast<std::size_t>(owner) + 1);
    twinned_[static_cast<std::size_t>(owner)] = true;
}

bool BlockClaims::twinned(int owner) const {
    return owner >= 0 && static_cast<std::size_t>(owner) < twinned_.size() &&
           twinned_[static_cast<std::size_t>(owner)];
}

void BlockClaims::wall(const std::vector<BlockRun>& runs) {
    for (const auto& run : runs) walls_.insert(run.start);
}

std::int64_t BlockClaims::claim(const std::vector<BlockRun>& runs, int owner) {
    std::int64_t fresh = 0;
    for (const auto& given : runs) {
        BlockRun run = given;
        if (run.whole)
            if (const auto next = walls_.upper_bound(run.start); next != walls_.end())
                run.length = std::min(run.length, *next - run.start);
        if (run.whole) {
            auto [at, first] = whole_.try_emplace(run.start, Claim{run.length, owner});
            if (first) {
                fresh += static_cast<std::int64_t>(run.length);
                continue;
            }
            if (at->second.owner != owner) {
                twin(owner);
                twin(at->second.owner);
            }
            if (run.length > at->second.end) {
                fresh += static_cast<std::int64_t>(run.length - at->second.end);
                at->second.end = run.length;
            }
            continue;
        }
        std::uint64_t from = run.start;
        const std::uint64_t to = run.start + std::min(run.length, ~std::uint64_t{0} - run.start);
        auto at = plain_.upper_bound(from);
        if (at != plain_.begin() && std::prev(at)->second.end > from) --at;
        while (from < to) {
            if (at == plain_.end() || at->first >= to) {
                plain_.emplace_hint(at, from, Claim{to, owner});
                fresh += static_cast<std::int64_t>(to - from);
                break;
            }
            if (at->first > from) {
                plain_.emplace_hint(at, from, Claim{at->first, owner});
                fresh += static_cast<std::int64_t>(at->first - from);
            }
            if (at->second.owner != owner) {
                twin(owner);
                twin(at->second.owner);
            }
            from = std::max(from, at->second.end);
            ++at;
        }
    }
    return fresh;
}

bool clone(const std::string& from, const std::string& to, std::string* error, int* code) {
    auto fail = [&](const std::string& what, int err) {
        if (error) *error = what + ": " + std::strerror(err);
        if (code) *code = err;
        return false;
    };
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0) return fail(from, errno);
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        int err = errno ? errno : EINVAL;
        ::close(in);
        return fail(from, err);
    }
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
    if (out < 0) {
        int err = errno;
        ::close(in);
        return fail(to, err);
    }
    bool ok = ::ioctl(out, FICLONE, in) == 0;
    int err = errno;
    ::close(in);
    ::close(out);
    if (!ok) {
        ::unlink(to.c_str());
        return fail(to, err);
    }
    return true;
}

bool refused(int code) {
    // EOPNOTSUPP: no reflink support at all; EINVAL: the file system cannot
    // share these extents; EXDEV: the files lie on two mounts; ENOTTY: the
    // file system knows no FICLONE.
    return code == EOPNOTSUPP || code == EINVAL || code == EXDEV || code == ENOTTY;
}

}  // namespace kestrova::FileClone
