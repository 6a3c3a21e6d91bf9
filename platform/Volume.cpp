#include "platform/Volume.h"

#include "platform/Folder.h"
#include "platform/MountTable.h"
#include "platform/PathText.h"

#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <map>

namespace kestrova::Volume {

std::optional<struct statvfs> reading(const std::string& folder) {
    struct statvfs vfs {};
    if (::statvfs(folder.c_str(), &vfs) != 0) return std::nullopt;
    return vfs;
}

std::optional<std::string> label(const std::string& folder, const std::string& byLabelFolder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return std::nullopt;
    const auto disk = diskOf(folder, st.st_dev, MountTable::read(), byLabelFolder);
    if (!disk || disk->label.empty()) return std::nullopt;
    return disk->label;
}

std::string Disk::name() const { return label.empty() ? "the disk at " + mountPoint : label; }

std::optional<Disk> diskOf(const std::string& path, std::uint64_t device, const MountTable& mounts,
                           const std::string& byLabelFolder) {
    char buf[PATH_MAX];
    const std::string where = ::realpath(path.c_str(), buf) ? std::string(buf) : path;
    const auto mount = mounts.mountOf(where, std::make_pair(major(device), minor(device)));
    if (!mount) return std::nullopt;
    Disk disk;
    disk.mountPoint = mount->mountPoint;
    const bool file = mount->source.starts_with("/dev/");
    disk.id = file ? mount->source : std::to_string(mount->major) + ":" + std::to_string(mount->minor);
    // Named where a person finds all of it: its shortest mount point.
    for (const auto& e : mounts.entries())
        if ((file ? e.source == mount->source : e.major == mount->major && e.minor == mount->minor) &&
            e.mountPoint.size() < disk.mountPoint.size())
            disk.mountPoint = e.mountPoint;
    if (file) disk.label = volumeLabel(mount->source, byLabelFolder).value_or("");
    return disk;
}

namespace {

std::string resolvedOr(const std::string& path) {
    char buf[PATH_MAX];
    return ::realpath(path.c_str(), buf) ? std::string(buf) : path;
}

// Where a file's space is read, and the mount holding it.
struct Space {
    std::string path;
    std::uint64_t device = 0;
    std::optional<MountEntry> mount;
};

Space spaceOf(const std::string& path, std::uint64_t device, const MountTable& mounts) {
    Space s{resolvedOr(path), device, std::nullopt};
    s.mount = mounts.mountOf(s.path, std::make_pair(major(device), minor(device)));
    // An overlay's space is its upper layer's, though it may name itself
    // with an identity of its own.
    if (const auto upper = s.mount ? s.mount->option("upperdir") : std::nullopt) {
        struct stat st {};
        if (::stat(upper->c_str(), &st) == 0) {
            s.path = resolvedOr(*upper);
            s.device = st.st_dev;
            s.mount = mounts.mountOf(s.path, std::make_pair(major(st.st_dev), minor(st.st_dev)));
        }
    }
    return s;
}

std::uint64_t identity(const struct statfs& s) {
    std::uint64_t id = 0;
    static_assert(sizeof(s.f_fsid) == sizeof(id));
    std::memcpy(&id, &s.f_fsid, sizeof(id));
    return id;
}

bool between(std::uint64_t a, std::uint64_t value, std::uint64_t b) {
    return std::min(a, b) <= value && value <= std::max(a, b);
}

}  // namespace

bool sameSpace(const std::string& a, std::uint64_t aDevice, const std::string& b, std::uint64_t bDevice,
               const MountTable& mounts) {
    const Space x = spaceOf(a, aDevice, mounts), y = spaceOf(b, bDevice, mounts);
    if (x.device == y.device) return true;
    const bool xFile = x.mount && x.mount->source.starts_with("/dev/");
    const bool yFile = y.mount && y.mount->source.starts_with("/dev/");
    if (xFile && yFile) return x.mount->source == y.mount->source;
    // Free counts move while others write: `b`'s must lie between two
    // readings of `a`, taken again a few times on a busy disk.
    for (int attempt = 0; attempt < 5; ++attempt) {
        struct statfs x1 {}, at {}, x2 {};
        if (::statfs(x.path.c_str(), &x1) != 0 || ::statfs(y.path.c_str(), &at) != 0 ||
            ::statfs(x.path.c_str(), &x2) != 0)
            return false;
        if (identity(x1) && identity(at)) return identity(x1) == identity(at);
        if (x1.f_frsize != at.f_frsize || x1.f_blocks != at.f_blocks || x1.f_files != at.f_files) return false;
        if (between(x1.f_bfree, at.f_bfree, x2.f_bfree) && between(x1.f_ffree, at.f_ffree, x2.f_ffree))
            return true;
    }
    return false;
}

std::vector<PlacesOfOneFolder> foldersMountedAgain(const std::string& home, const MountTable& mounts) {
    const std::string real = resolvedOr(home);
    const auto shown = [&](const std::string& path) { return home + path.substr(real.size()); };
    std::optional<MountEntry> homeMount;
    if (struct stat st {}; ::stat(real.c_str(), &st) == 0)
        homeMount = mounts.mountOf(real, std::make_pair(major(st.st_dev), minor(st.st_dev)));
    std::map<std::pair<std::uint64_t, std::uint64_t>, PlacesOfOneFolder> folders;
    for (const auto& e : mounts.entries()) {
        if (!PathText::isInside(e.mountPoint, real)) continue;
        const auto st = Folder::statPath(e.mountPoint, StatWant::type);
        if (!st || !st->isFolder()) continue;
        auto& places = folders[{st->device, st->inode}];
        const std::string at = shown(e.mountPoint);
        if (std::find(places.mounts.begin(), places.mounts.end(), at) == places.mounts.end())
            places.mounts.push_back(at);
        // Where the home's own mount shows the same folder of that file system.
        if (places.own || !homeMount || e.major != homeMount->major || e.minor != homeMount->minor ||
            !PathText::isSameOrInside(e.root, homeMount->root))
            continue;
        const std::string_view rest = PathText::below(e.root, homeMount->root);
        std::string own = homeMount->mountPoint;
        if (!rest.empty()) own.append(own == "/" ? "" : "/").append(rest);
        if (!PathText::isSameOrInside(own, real) || own == e.mountPoint) continue;
        const auto there = Folder::statPath(own, StatWant::type);
        if (there && there->device == st->device && there->inode == st->inode && (own == real || !there->mountRoot))
            places.own = shown(own);
    }
    std::vector<PlacesOfOneFolder> out;
    for (auto& [id, places] : folders)
        if (places.mounts.size() + (places.own ? 1 : 0) >= 2) out.push_back(std::move(places));
    return out;
}

}  // namespace kestrova::Volume
