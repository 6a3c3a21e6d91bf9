#pragma once

#include "platform/MountTable.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace kestrova {

// What a folder Kestrova holds (the home, the Trash's folder) is, to know it
// again once its mount went: its file system by what that is, and the folder
// by its inode with what a reused inode number does not repeat; where the
// file system tells nothing lasting (network and FUSE homes), where
// mountinfo lists it. Not the name of a device or export: /dev/loop0, tmpfs
// and server:/export each name another file system after a reuse.
struct RootIdentity {
    // "uuid:…" where the kernel tells the file system's UUID (ext4, XFS,
    // tmpfs: each mount its own), else "fsid:…" from statfs (btrfs: its UUID
    // with the subvolume); empty where it gives neither (FUSE, NFS). XFS's
    // f_fsid is its device's number, which a reuse repeats: its UUID comes first.
    std::string fileSystem;
    std::uint64_t inode = 0;
    std::optional<std::uint32_t> generation;                  // FS_IOC_GETVERSION; random on ext4 and XFS
    std::optional<std::pair<std::int64_t, std::uint32_t>> born;  // statx birth time, seconds and nanoseconds
    std::optional<MountPlace> place;

    // The open folder `fd` (O_PATH will do; it is opened again to read what
    // only an open folder gives).
    static RootIdentity of(int fd, const std::string& mountinfoPath = "/proc/self/mountinfo");

    // Whether `now` is this same folder on this same file system: by the
    // file system and the folder's inode with its generation or birth time
    // where both tell them, else by the source, type and folder mountinfo
    // lists (a network or FUSE home that reconnected names the same again,
    // its source's path spelled with slashes and "." as it may be).
    bool sameAs(const RootIdentity& now) const;
    // Whether `now` lies on the file system this lay on: by what it is where
    // both tell it (a home mounted anew is that file system, whatever else
    // stands at its path is not); else by the source, type and layers
    // mountinfo lists.
    bool sameFileSystem(const RootIdentity& now) const;
    // Whether `now` lies where this lay, itself or a folder made again in
    // its stead: on the same file system, in the same folder within it.
    bool samePlace(const RootIdentity& now) const;

    // Whether the sources `a` and `b` name one path on hosts named apart
    // ("nas.local:/vault", "nas:/vault"): maybe one host's aliases, which
    // only a name server could tell.
    static bool samePathOnHostsNamedApart(const std::string& a, const std::string& b);
};

}  // namespace kestrova
