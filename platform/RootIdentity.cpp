#include "platform/RootIdentity.h"

#include "platform/FileFacts.h"
#include "platform/Folder.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <cstdio>
#include <string_view>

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

// The source as one spelling: "server:/export//home/" and
// "server:/export/home", or "/data/./home/" and "/data/home", name the same
// folder, as a home mounted anew from fstab and by hand may spell it.
// Sources that are no path ("tmpfs", "encfs") stay as they are.
std::string oneSpelling(const std::string& source) {
    std::size_t pathAt = 0;
    if (source.empty()) return source;
    if (source.front() != '/') {
        // "host:path", "[fe80::1]:path"
        const std::size_t hostEnd = source.front() == '[' ? source.find("]:") : std::string::npos;
        const std::size_t colon = hostEnd != std::string::npos ? hostEnd + 1 : source.find(':');
        const std::size_t slash = source.find('/');
        if (colon == std::string::npos || (slash != std::string::npos && slash < colon)) return source;
        pathAt = colon + 1;
    }
    std::string out = source.substr(0, pathAt);
    if (pathAt < source.size() && source[pathAt] == '/') out += '/';
    const std::size_t rootEnd = out.size();
    std::size_t at = pathAt;
    while (at < source.size()) {
        std::size_t end = source.find('/', at);
        if (end == std::string::npos) end = source.size();
        const std::string_view part(source.data() + at, end - at);
        if (!part.empty() && part != ".") {
            if (out.size() > rootEnd) out += '/';
            out += part;
        }
        at = end + 1;
    }
    return out;
}

// One source, spelled alike or, for a local folder, reached through links
// to the same folder (a vault's cipher folder named by a link to it):
// resolved from the kernel's cache of this machine's folders. A host's
// aliases would need a name server, and stay apart.
bool sameSource(const std::string& a, const std::string& b) {
    const std::string one = oneSpelling(a), other = oneSpelling(b);
    if (one == other) return true;
    if (one.empty() || other.empty() || one.front() != '/' || other.front() != '/') return false;
    return FileFacts::resolvedOr(one) == FileFacts::resolvedOr(other);
}

// Where the path of a "host:path" source starts; none for a local path or
// a source that is no path.
std::optional<std::size_t> hostPathAt(const std::string& source) {
    if (source.empty() || source.front() == '/') return std::nullopt;
    const std::size_t hostEnd = source.front() == '[' ? source.find("]:") : std::string::npos;
    const std::size_t colon = hostEnd != std::string::npos ? hostEnd + 1 : source.find(':');
    const std::size_t slash = source.find('/');
    if (colon == std::string::npos || colon == 0 || (slash != std::string::npos && slash < colon))
        return std::nullopt;
    return colon + 1;
}

bool samePlaces(const std::optional<MountPlace>& a, const std::optional<MountPlace>& b) {
    if (!a || !b) return !a && !b;
    return sameSource(a->source, b->source) && a->fsType == b->fsType && a->folder == b->folder &&
           a->layers == b->layers;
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
    return samePlaces(place, now.place);
}

bool RootIdentity::sameFileSystem(const RootIdentity& now) const {
    if (!fileSystem.empty() && !now.fileSystem.empty()) return fileSystem == now.fileSystem;
    if (!place || !now.place) return !place && !now.place;
    return sameSource(place->source, now.place->source) && place->fsType == now.place->fsType &&
           place->layers == now.place->layers;
}

bool RootIdentity::samePlace(const RootIdentity& now) const {
    if (!sameFileSystem(now)) return false;
    if (!place || !now.place) return !place && !now.place;
    return place->folder == now.place->folder && place->layers == now.place->layers;
}

bool RootIdentity::samePathOnHostsNamedApart(const std::string& a, const std::string& b) {
    const auto atA = hostPathAt(a), atB = hostPathAt(b);
    if (!atA || !atB) return false;
    return a.substr(0, *atA) != b.substr(0, *atB) &&
           oneSpelling("h:" + a.substr(*atA)) == oneSpelling("h:" + b.substr(*atB));
}

}  // namespace kestrova
