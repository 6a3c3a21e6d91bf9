#pragma once

#include <sys/statvfs.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The file system that holds a folder.
namespace kestrova {
class MountTable;
}

namespace kestrova::Volume {

// Its statvfs reading, or none.
std::optional<struct statvfs> reading(const std::string& folder);

// Its disk's label (Disk::label); none when it has none, or the folder
// cannot be resolved or no mount holds it. Never the mount point: "/"
// names nothing a person knows as a disk.
std::optional<std::string> label(const std::string& folder,
                                 const std::string& byLabelFolder = "/dev/disk/by-label");

// The disk a file system lies on, as the disk pictures name disks.
struct Disk {
    // Its mount's device file (under /dev) where it has one; else its
    // device numbers. Two ids may still be one disk: see sameSpace.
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

// Whether the files `a` and `b` (devices as makedev gives them) lie in the
// same space, the one a statvfs of either reads: one device (a bind mount),
// one device file (the subvolumes of a btrfs), one file system seen through
// a FUSE or stacked one, which lies where the folder its mount names lies
// (bindfs's, a vault's cipher folder; an overlay's upper layer, where in
// sight). Only where no such folder is in sight, a file system of its own
// that reports no identity (FUSE, NFS, an overlay) is that space when its
// totals and free counts are those of the other, read around it; an NFS
// home so keeps its server's disk apart.
bool sameSpace(const std::string& a, std::uint64_t aDevice, const std::string& b, std::uint64_t bDevice,
               const MountTable& mounts);

}  // namespace kestrova::Volume
