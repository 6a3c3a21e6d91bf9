#include "platform/MountsBelow.h"

#include "platform/MountTable.h"
#include "platform/PathText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace kestrova {

std::optional<MountsBelow::Shown> MountsBelow::shown(int fd) {
    struct statx sx {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_MNT_ID | STATX_BTIME, &sx) != 0 ||
        !(sx.stx_mask & STATX_MNT_ID))
        return std::nullopt;
    Shown s;
    s.mountId = sx.stx_mnt_id;
    s.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    s.inode = sx.stx_ino;
    if (sx.stx_mask & STATX_BTIME) s.born = std::pair{sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec};
    // Where the file system derives it from its own UUID (ext4, XFS, btrfs),
    // another one of the same shape on the same device number has another.
    struct statfs fs {};
    if (::fstatfs(fd, &fs) == 0) {
        static_assert(sizeof(fs.f_fsid) == sizeof(s.fileSystem));
        std::memcpy(&s.fileSystem, &fs.f_fsid, sizeof(s.fileSystem));
    }
    return s;
}

MountsBelow MountsBelow::now(const std::string& folder, const std::string& mountinfoPath) {
    MountsBelow out;
    char buf[PATH_MAX];
    if (!::realpath(folder.c_str(), buf)) return out;
    const std::string real(buf);
    const MountTable table = MountTable::read(mountinfoPath);
    for (const auto& e : table.entries()) {
        if (!PathText::isInside(e.mountPoint, real)) continue;
        const int fd = ::open(e.mountPoint.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        const auto s = shown(fd);
        ::close(fd);
        // Another mount on top shows at its place now.
        if (!s || s->mountId != e.id) continue;
        out.mounts_.push_back(Mount{std::string(PathText::below(e.mountPoint, real)), *s});
    }
    return out;
}

bool MountsBelow::has(std::string_view below, int opened) const {
    const auto s = shown(opened);
    if (!s) return false;
    for (const auto& m : mounts_)
        if (m.below == below && m.shown == *s) return true;
    return false;
}

}  // namespace kestrova
