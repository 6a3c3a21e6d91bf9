#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

// One row of a mountinfo table (/proc/self/mountinfo), octal escapes undone.
struct MountEntry {
    unsigned major = 0;
    unsigned minor = 0;
    std::string mountPoint;
    std::string root;  // the folder of its file system shown at the mount point
    std::string fsType;
    std::string source;
    std::uint64_t id = 0;      // the kernel's mount id, as statx's STATX_MNT_ID gives it
    std::string superOptions;  // the file system's own, as the kernel writes them

    // The value of the file system's option `name` (an overlay's upperdir),
    // escapes undone; none when it has no such option.
    std::optional<std::string> option(std::string_view name) const;
    // The value of an overlay's option naming one folder (upperdir,
    // workdir): the '\\' escapes it was given with (before a ':', ',' or
    // '\\' in the path) undone as well.
    std::optional<std::string> folderOption(std::string_view name) const;
    // A FUSE file system ("fuse", "fuseblk", "fuse.bindfs", ...).
    bool fuse() const { return fsType == "fuse" || fsType == "fuseblk" || fsType.starts_with("fuse."); }
};

// The mounts the kernel shows this process. Paths are configurable so tests
// can point them at fixture files.
class MountTable {
public:
    static MountTable read(const std::string& mountinfoPath = "/proc/self/mountinfo");
    static MountTable parse(const std::string& text);

    // The mount holding `path` (an absolute, resolved path): the last-mounted
    // entry with the longest mount point that is `path` or an ancestor;
    // preferring one whose device numbers equal `major`:`minor` when given.
    std::optional<MountEntry> mountOf(const std::string& path,
                                      std::optional<std::pair<unsigned, unsigned>> device = {}) const;
    // The mount the kernel numbers `id` (as statx's STATX_MNT_ID gives it).
    std::optional<MountEntry> withId(std::uint64_t id) const;
    // The mount the open `fd` is on, by the id the kernel gives it; none
    // where the kernel names no mount or this table holds no such one.
    std::optional<MountEntry> holding(int fd) const;
    const std::vector<MountEntry>& entries() const { return entries_; }

private:
    std::vector<MountEntry> entries_;
};

// The kernel's id of the mount the open `fd` is on; none where it does not say.
std::optional<std::uint64_t> mountIdOf(int fd);

// The path the open `fd` has among this process's mounts, as the kernel
// names it; none without /proc.
std::optional<std::string> pathOfOpen(int fd);

// Where a folder lies, as mountinfo lists its mount: the file system's source
// and type, and the folder within that file system (the mount's root there,
// then the path below the mount point). A network or FUSE mount that
// reconnects names the same again; another tree mounted at the same path, or
// the disk beneath a mount that went, does not.
struct MountPlace {
    std::string source;  // "/dev/sdb1", "server:/export", a bindfs's own folder
    std::string fsType;
    std::string folder;  // "/alice" for /home/alice on a mount of the whole disk at /home
    std::string layers;  // an overlay's lower and upper folders, as every overlay's source reads "overlay"

    bool operator==(const MountPlace&) const = default;
};

// Where the open folder `fd` lies; none where the kernel or the table does
// not say.
std::optional<MountPlace> placeOf(int fd, const std::string& mountinfoPath = "/proc/self/mountinfo");

// Whether the mount holding the open `fd` is still one of this process's: a
// folder mounted anew (a network or FUSE home that reconnected) leaves the
// old mount detached, or gone. True where the kernel does not say.
bool stillMounted(int fd, const std::string& mountinfoPath = "/proc/self/mountinfo");

// The file-system label of the block device `source` (for example /dev/vda1):
// the name of the link in `byLabelFolder` that resolves to it, \xNN escapes
// undone; none when no link does.
std::optional<std::string> volumeLabel(const std::string& source,
                                       const std::string& byLabelFolder = "/dev/disk/by-label");

}  // namespace kestrova
