#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

// The mounts inside a folder at one moment, each told by what it is: its
// place below the folder, the kernel's id of the mount, and the folder it
// shows there (device, inode, birth time and file-system id where kept).
// A walk down from the folder later enters only these: a mount made there
// since shows another folder or file system, or is another mount, even
// where the kernel gave it the id of one that went (ids are reused).
class MountsBelow {
public:
    // None: a walk enters no mount.
    MountsBelow() = default;

    // The mounts strictly inside `folder` (resolved first) now, as
    // `mountinfoPath` lists them; one covered by another mount at its place
    // is out of reach and left out.
    static MountsBelow now(const std::string& folder, const std::string& mountinfoPath = "/proc/self/mountinfo");

    // Whether the open folder `opened`, reached at `below` ("a/b") under the
    // folder, is the root of one of them.
    bool has(std::string_view below, int opened) const;
    // Whether one of them was mounted at `below`: a walk reaching it there
    // enters that mount or nothing.
    bool mountedAt(std::string_view below) const;
    // Those at `below` or at a folder above it: the mounts on the way there.
    MountsBelow onWay(std::string_view below) const;
    // The place ("a/b" below this folder) of the first of these that is not
    // one of `measured` at `at` ("x/y") below `measured`'s folder, where this
    // folder lies: a mount made there since.
    std::optional<std::string> madeSince(const MountsBelow& measured, std::string_view at) const;

    // What the kernel tells of a mount's folder, from its caches.
    // `fileSystem` is only read of a disk's own mounts: a network one may
    // not answer.
    struct Shown {
        std::uint64_t mountId = 0;
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::optional<std::pair<std::int64_t, std::uint32_t>> born;  // seconds, nanoseconds
        std::uint64_t fileSystem = 0;                                // f_fsid; 0 where it has none
        // A FUSE mount's inode and birth time, as the kernel caches them,
        // change once its server answers (0 or 1 before, the source's after):
        // such a mount is told by its source and type instead.
        std::string source, fsType;

        bool operator==(const Shown&) const = default;
    };

    struct Mount {
        std::string below;
        Shown shown;

        bool operator==(const Mount&) const = default;
    };
    // As kept in a stored record, and read back.
    const std::vector<Mount>& mounts() const { return mounts_; }
    explicit MountsBelow(std::vector<Mount> mounts) : mounts_(std::move(mounts)) {}

    bool operator==(const MountsBelow&) const = default;

private:
    std::vector<Mount> mounts_;
};

}  // namespace kestrova
