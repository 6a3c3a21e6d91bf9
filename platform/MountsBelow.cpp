#include "platform/MountsBelow.h"

#include "platform/MountTable.h"
#include "platform/PathText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace kestrova {

namespace {

// What statx tells of `name` in `at`, from what the kernel has cached: a
// network mount that hangs, or an automount not mounted yet, is not woken.
std::optional<MountsBelow::Shown> statOf(int at, const char* name, int flags) {
    struct statx sx {};
    if (::statx(at, name, flags | AT_STATX_DONT_SYNC | AT_NO_AUTOMOUNT | AT_SYMLINK_NOFOLLOW,
                STATX_INO | STATX_MNT_ID | STATX_BTIME, &sx) != 0 ||
        !(sx.stx_mask & STATX_MNT_ID))
        return std::nullopt;
    MountsBelow::Shown s;
    s.mountId = sx.stx_mnt_id;
    s.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    s.inode = sx.stx_ino;
    if (sx.stx_mask & STATX_BTIME) s.born = std::pair{sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec};
    return s;
}

// f_fsid: ext4 and btrfs derive it from their own UUID, so another file
// system of the same shape on the same device number has another. XFS's is
// its device's number, which a reuse repeats: there the birth time tells.
std::uint64_t fileSystemOf(int at, const char* name) {
    struct statfs fs {};
    const int fd = *name ? ::openat(at, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : at;
    if (fd < 0) return 0;
    const bool read = ::fstatfs(fd, &fs) == 0;
    if (fd != at) ::close(fd);
    std::uint64_t id = 0;
    static_assert(sizeof(fs.f_fsid) == sizeof(id));
    if (read) std::memcpy(&id, &fs.f_fsid, sizeof(id));
    return id;
}

// What tells a FUSE mount: not what the kernel caches of its root.
void toldBySource(MountsBelow::Shown& s, const MountEntry& e) {
    s.inode = 0;
    s.born.reset();
    s.source = e.source;
    s.fsType = e.fsType;
}

}  // namespace

MountsBelow MountsBelow::now(const std::string& folder, const std::string& mountinfoPath) {
    MountsBelow out;
    char buf[PATH_MAX];
    if (!::realpath(folder.c_str(), buf)) return out;
    const std::string real(buf);
    const MountTable table = MountTable::read(mountinfoPath);
    for (const auto& e : table.entries()) {
        if (!PathText::isInside(e.mountPoint, real)) continue;
        auto s = statOf(AT_FDCWD, e.mountPoint.c_str(), 0);
        // Another mount on top shows at its place now.
        if (!s || s->mountId != e.id) continue;
        // Read only of a disk's own file system: a network one may not answer.
        if (e.source.starts_with("/dev/")) s->fileSystem = fileSystemOf(AT_FDCWD, e.mountPoint.c_str());
        if (e.fuse()) toldBySource(*s, e);
        out.mounts_.push_back(Mount{std::string(PathText::below(e.mountPoint, real)), *s});
    }
    return out;
}

bool MountsBelow::has(std::string_view below, int opened) const {
    auto s = statOf(opened, "", AT_EMPTY_PATH);
    if (!s) return false;
    for (const auto& m : mounts_) {
        if (m.below != below) continue;
        if (m.shown.fileSystem) s->fileSystem = fileSystemOf(opened, "");
        if (!m.shown.fsType.empty()) {
            const auto e = MountTable::read().withId(s->mountId);
            if (!e || !e->fuse()) continue;
            toldBySource(*s, *e);
        }
        if (m.shown == *s) return true;
    }
    return false;
}

bool MountsBelow::mountedAt(std::string_view below) const {
    return std::any_of(mounts_.begin(), mounts_.end(), [&](const Mount& m) { return m.below == below; });
}

MountsBelow MountsBelow::onWay(std::string_view below) const {
    MountsBelow out;
    for (const auto& m : mounts_)
        if (m.below == below || (below.starts_with(m.below) && below.size() > m.below.size() &&
                                 below[m.below.size()] == '/'))
            out.mounts_.push_back(m);
    return out;
}

std::optional<std::string> MountsBelow::madeSince(const MountsBelow& measured, std::string_view at) const {
    for (const auto& m : mounts_) {
        const Mount there{std::string(at).append(at.empty() ? "" : "/").append(m.below), m.shown};
        if (std::find(measured.mounts_.begin(), measured.mounts_.end(), there) == measured.mounts_.end())
            return m.below;
    }
    return std::nullopt;
}

}  // namespace kestrova
