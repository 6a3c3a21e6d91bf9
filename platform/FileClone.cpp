#include "platform/FileClone.h"

#include "platform/MountTable.h"

#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

namespace kestrova::FileClone {

namespace {
constexpr long xfsMagic = 0x58465342;
constexpr long btrfsMagic = 0x9123683e;
constexpr std::uint32_t overlayMagic = 0x794c7630;
constexpr unsigned extentBatch = 128;

constexpr std::size_t fiemapBytes = sizeof(struct fiemap) + extentBatch * sizeof(struct fiemap_extent);

bool isOverlay(long statfsMagic) { return static_cast<std::uint32_t>(statfsMagic) == overlayMagic; }

// The mount of the overlay `fd` is on; none where the kernel does not say.
std::optional<MountEntry> overlayMount(int fd) {
    const auto id = mountIdOf(fd);
    if (!id) return std::nullopt;
    return MountTable::read().withId(*id);
}

// The statfs of the overlay `mount`'s upper layer, whose own statfs is
// `overlay`; none where its upperdir cannot be read or leads to another file
// system than the one the overlay reports (an overlay's statfs gives its
// upper layer's blocks).
std::optional<struct statfs> upperLayer(const MountEntry& mount, const struct statfs& overlay) {
    const auto upper = mount.option("upperdir");
    struct statfs fs {};
    if (!upper || ::statfs(upper->c_str(), &fs) != 0 || isOverlay(static_cast<long>(fs.f_type)) ||
        fs.f_bsize != overlay.f_bsize || fs.f_blocks != overlay.f_blocks)
        return std::nullopt;
    return fs;
}

// Whether the file system that holds `folder`'s new files clones: an unnamed
// empty file made there is cloned onto itself, which writes nothing and goes
// when closed. None when no such file can be made there (no right to write,
// read-only) or the answer says neither.
std::optional<bool> clonesNewFiles(int folder) {
    const int probe = ::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (probe < 0) return std::nullopt;
    const int answer = ::ioctl(probe, FICLONE, probe) == 0 ? 0 : errno;
    ::close(probe);
    if (answer == 0) return true;
    if (answer == EOPNOTSUPP || answer == ENOTTY) return false;
    return std::nullopt;
}

// Whether the overlay `mount`, which `fd` is on, keeps files on a file system
// that clones, asked of the overlay itself, where new files go to the upper
// layer: in the mount's root, which lies in it already, else in the folder
// `fd` (where an overlay first copies a lower folder up). None where neither
// can tell.
std::optional<bool> upperClones(int fd, const MountEntry& mount) {
    const int root = ::open(mount.mountPoint.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    std::optional<bool> clones;
    // Another mount over the overlay's root would answer for itself.
    if (root >= 0 && mountIdOf(root) == mount.id)
        clones = clonesNewFiles(root);
    if (root >= 0) ::close(root);
    return clones ? clones : clonesNewFiles(fd);
}

// The answers of upperClones by the kernel's mount id that is never reused
// (an overlay's layers stay its own until it goes), so a folder where no file
// can be made learns what one where it could did.
constexpr unsigned uniqueMountId = 0x4000;  // STATX_MNT_ID_UNIQUE
std::mutex probedLock;
std::map<std::uint64_t, bool> probed;

std::optional<std::uint64_t> uniqueMount(int fd) {
    struct statx sx {};
    if (::statx(fd, "", AT_EMPTY_PATH, uniqueMountId, &sx) != 0 || !(sx.stx_mask & uniqueMountId))
        return std::nullopt;
    return sx.stx_mnt_id;
}

}  // namespace

bool sharesExtents(long statfsMagic) {
    // f_type is signed on some ABIs; compare the low 32 bits.
    auto magic = static_cast<std::uint32_t>(statfsMagic);
    return magic == static_cast<std::uint32_t>(xfsMagic) || magic == static_cast<std::uint32_t>(btrfsMagic);
}

bool freesUnlinkedLater(long statfsMagic) {
    return static_cast<std::uint32_t>(statfsMagic) == static_cast<std::uint32_t>(xfsMagic);
}

Extents extentsBelow(int fd) {
    struct statfs fs {};
    if (fd < 0 || ::fstatfs(fd, &fs) != 0) return {};
    if (isOverlay(static_cast<long>(fs.f_type))) {
        const auto mount = overlayMount(fd);
        const auto upper = mount ? upperLayer(*mount, fs) : std::nullopt;
        if (!upper) {
            // The upper layer lies out of sight (a container sees the host's
            // path). Where it clones, FIEMAP answers through the overlay,
            // file by file; truncating an unlinked clone early costs nothing
            // where its blocks go at once. Where it cannot be asked, every
            // file is.
            const auto id = uniqueMount(fd);
            std::optional<bool> clones;
            if (id) {
                std::lock_guard hold(probedLock);
                if (const auto it = probed.find(*id); it != probed.end()) clones = it->second;
            }
            if (!clones && mount) clones = upperClones(fd, *mount);
            if (clones && id) {
                std::lock_guard hold(probedLock);
                probed.emplace(*id, *clones);
            }
            if (!clones || *clones) return {true, true};
            return {};
        }
        fs = *upper;
    }
    const auto magic = static_cast<long>(fs.f_type);
    return {sharesExtents(magic), freesUnlinkedLater(magic)};
}

bool canShareExtents(const char* path) {
    const int fd = path ? ::open(path, O_PATH | O_CLOEXEC) : -1;
    const bool clones = extentsBelow(fd).clones;
    if (fd >= 0) ::close(fd);
    return clones;
}

std::optional<std::int64_t> privateBytes(int fd, bool* anyShared) {
    alignas(struct fiemap) unsigned char raw[fiemapBytes];
    auto* map = reinterpret_cast<struct fiemap*>(raw);
    std::uint64_t start = 0;
    std::int64_t total = 0;
    if (anyShared) *anyShared = false;
    for (;;) {
        std::memset(raw, 0, sizeof raw);
        map->fm_start = start;
        map->fm_length = FIEMAP_MAX_OFFSET - start;
        map->fm_extent_count = extentBatch;
        if (::ioctl(fd, FS_IOC_FIEMAP, map) != 0) return std::nullopt;
        unsigned mapped = map->fm_mapped_extents;
        if (mapped == 0) break;
        bool last = false;
        for (unsigned i = 0; i < mapped && i < extentBatch; ++i) {
            const auto& e = map->fm_extents[i];
            if (!(e.fe_flags & FIEMAP_EXTENT_SHARED))
                total += static_cast<std::int64_t>(e.fe_length);
            else if (anyShared)
                *anyShared = true;
            start = e.fe_logical + e.fe_length;
            if (e.fe_flags & FIEMAP_EXTENT_LAST) last = true;
        }
        if (last || mapped < extentBatch) break;
    }
    return total;
}

std::optional<std::int64_t> privateBytesAt(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    auto bytes = privateBytes(fd);
    ::close(fd);
    return bytes;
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
