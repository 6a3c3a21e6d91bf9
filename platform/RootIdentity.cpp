#include "platform/RootIdentity.h"

#include "platform/Folder.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <cstdio>

namespace kestrova {

namespace {

// Linux 6.5's FS_IOC_GETFSUUID, for headers older than it.
struct FsUuid {
    std::uint8_t length;
    std::uint8_t uuid[16];
};
constexpr unsigned long kGetFsUuid = _IOR(0x15, 0, FsUuid);

std::string hex(const std::uint8_t* bytes, std::size_t n) {
    std::string out;
    char two[3];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(two, sizeof two, "%02x", bytes[i]);
        out += two;
    }
    return out;
}

}  // namespace

RootIdentity RootIdentity::of(int fd, const std::string& mountinfoPath) {
    RootIdentity id;
    id.place = placeOf(fd, mountinfoPath);
    struct statx sx {};
    if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_BTIME, &sx) == 0) {
        id.inode = sx.stx_ino;
        if (sx.stx_mask & STATX_BTIME) id.born = std::pair{std::int64_t{sx.stx_btime.tv_sec}, sx.stx_btime.tv_nsec};
    }
    // The ioctls want a folder open for reading; one the user may not list
    // tells by f_fsid and its birth time alone.
    const Folder open(::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    FsUuid uuid{};
    if (open && ::ioctl(open.fd(), kGetFsUuid, &uuid) == 0 && uuid.length > 0 && uuid.length <= sizeof uuid.uuid)
        id.fileSystem = "uuid:" + hex(uuid.uuid, uuid.length);
    int generation = 0;
    if (open && ::ioctl(open.fd(), FS_IOC_GETVERSION, &generation) == 0)
        id.generation = static_cast<std::uint32_t>(generation);
    struct statfs fs {};
    if (id.fileSystem.empty() && ::fstatfs(fd, &fs) == 0 && (fs.f_fsid.__val[0] != 0 || fs.f_fsid.__val[1] != 0)) {
        std::uint8_t bytes[sizeof fs.f_fsid];
        static_assert(sizeof bytes == 8);
        for (std::size_t i = 0; i < 2; ++i)
            for (std::size_t b = 0; b < 4; ++b)
                bytes[i * 4 + b] = static_cast<std::uint8_t>(static_cast<unsigned>(fs.f_fsid.__val[i]) >> (8 * b));
        id.fileSystem = "fsid:" + hex(bytes, sizeof bytes);
    }
    return id;
}

bool RootIdentity::sameAs(const RootIdentity& now) const {
    const bool fileSystemTells = !fileSystem.empty() && !now.fileSystem.empty();
    if (fileSystemTells) {
        if (fileSystem != now.fileSystem || inode != now.inode) return false;
        if (generation && now.generation && *generation != *now.generation) return false;
        if (born && now.born && *born != *now.born) return false;
        // The inode alone repeats on a file system of the same shape.
        if ((generation && now.generation) || (born && now.born)) return true;
    }
    // Nothing lasting tells: where mountinfo lists it decides.
    return place == now.place;
}

bool RootIdentity::sameFileSystem(const RootIdentity& now) const {
    if (!fileSystem.empty() && !now.fileSystem.empty()) return fileSystem == now.fileSystem;
    if (!place || !now.place) return !place && !now.place;
    return place->source == now.place->source && place->fsType == now.place->fsType &&
           place->layers == now.place->layers;
}

bool RootIdentity::samePlace(const RootIdentity& now) const {
    if (!sameFileSystem(now)) return false;
    if (!place || !now.place) return !place && !now.place;
    return place->folder == now.place->folder && place->layers == now.place->layers;
}

}  // namespace kestrova
