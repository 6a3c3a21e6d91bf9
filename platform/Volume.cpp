#include "platform/Volume.h"

#include "platform/FileClone.h"
#include "platform/FileFacts.h"
#include "platform/HomeMounts.h"
#include "platform/MountTable.h"
#include "platform/PathText.h"
#include "platform/SilentMounts.h"

#include <sys/stat.h>
#include <linux/magic.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <algorithm>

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
    // Resolving reads every link on the way: none in a mount that did not answer.
    if (SilentMounts::passesOver(path)) return std::nullopt;
    const std::string where = FileFacts::resolvedOr(path);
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

using FileFacts::resolvedOr;

// Where a file's space is read, and the mount holding it.
struct Space {
    std::string path;
    std::uint64_t device = 0;
    std::optional<MountEntry> mount;
};

Space spaceOf(const std::string& path, std::uint64_t device, const MountTable& mounts) {
    Space s{resolvedOr(path), device, std::nullopt};
    s.mount = mounts.mountOf(s.path, std::make_pair(major(device), minor(device)));
    if (!s.mount) return s;
    // A FUSE or stacked file system over a folder lies where that folder
    // does; an overlay where its upper layer does, though it may name itself
    // with an identity of its own. Where the folder is out of sight, only
    // the figures are left.
    std::optional<std::string> source;
    if (s.mount->fsType == "overlay") {
        struct statfs overlay {};
        if (::statfs(s.path.c_str(), &overlay) == 0 && FileClone::upperLayer(*s.mount, overlay))
            source = s.mount->folderOption("upperdir");
    } else if (const auto folders = HomeMounts::sourceFolders(*s.mount); folders.size() == 1 &&
                                                                         !PathText::isSameOrInside(folders.front(), s.mount->mountPoint)) {
        source = folders.front();
    }
    struct stat st {};
    if (source && ::stat(source->c_str(), &st) == 0) {
        s.path = resolvedOr(*source);
        s.device = st.st_dev;
        s.mount = mounts.mountOf(s.path, std::make_pair(major(st.st_dev), minor(st.st_dev)));
    }
    return s;
}

// None (0) for an overlay: a fresh one reports an identity of its own,
// whatever its upper layer lies on.
std::uint64_t identity(const struct statfs& s) {
    if (static_cast<std::uint32_t>(s.f_type) == static_cast<std::uint32_t>(OVERLAYFS_SUPER_MAGIC)) return 0;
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

}  // namespace kestrova::Volume
