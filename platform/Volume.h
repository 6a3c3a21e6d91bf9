#pragma once

#include <sys/statvfs.h>

#include <cstdint>
#include <optional>
#include <string>

// The file system that holds a folder.
namespace kestrova {
class MountTable;
}

namespace kestrova::Volume {

// Its statvfs reading, or none.
std::optional<struct statvfs> reading(const std::string& folder);

// Its file-system label (a link in `byLabelFolder` resolving to its device);
// none when it has none, or the folder cannot be resolved or no mount holds it.
// Never the mount point: "/" names nothing a person knows as a disk.
std::optional<std::string> label(const std::string& folder,
                                 const std::string& byLabelFolder = "/dev/disk/by-label");

// The disk a file system lies on, as the disk pictures tell disks apart.
struct Disk {
    // Its mount's device file (under /dev) where it has one, so that the
    // subvolumes of one btrfs, which share their space, are one disk; else
    // its device numbers.
    std::string id;
    std::string label;       // the file-system label; empty when it has none
    std::string mountPoint;  // the shortest of the disk's mount points
    bool operator==(const Disk&) const = default;

    // How a text names it: its label, else the place it is mounted, never a
    // bare mount point such as "/".
    std::string name() const;
};

// The disk holding `path`, a file whose device number is `device` (as
// makedev gives it), by the mounts of `mounts`; the path is resolved
// first where it can be. None when no mount holds it.
std::optional<Disk> diskOf(const std::string& path, std::uint64_t device, const MountTable& mounts,
                           const std::string& byLabelFolder = "/dev/disk/by-label");

}  // namespace kestrova::Volume
