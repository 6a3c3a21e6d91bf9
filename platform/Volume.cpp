#include "platform/Volume.h"

#include "platform/MountTable.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <climits>
#include <cstdlib>

namespace kestrova::Volume {

std::optional<struct statvfs> reading(const std::string& folder) {
    struct statvfs vfs {};
    if (::statvfs(folder.c_str(), &vfs) != 0) return std::nullopt;
    return vfs;
}

std::optional<std::string> label(const std::string& folder, const std::string& byLabelFolder) {
    char buf[PATH_MAX];
    struct stat st {};
    if (!::realpath(folder.c_str(), buf) || ::stat(buf, &st) != 0) return std::nullopt;
    const auto mount = MountTable::read().mountOf(buf, std::make_pair(major(st.st_dev), minor(st.st_dev)));
    if (!mount) return std::nullopt;
    if (auto label = volumeLabel(mount->source, byLabelFolder); label && !label->empty()) return *label;
    return std::nullopt;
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

}  // namespace kestrova::Volume
