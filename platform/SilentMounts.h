#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

struct MountEntry;
class MountTable;

// The FUSE and network mounts inside a folder that did not answer in time:
// a server that stopped (a dropped network leaves sshfs so) makes every
// call that reaches it wait until it comes back. A measurement leaves them
// out and says so instead of waiting on them.
//
// The process keeps one account of the mounts it asked, each by the
// kernel's id of that mount: every read by name asks it first (passesOver),
// and a mount found silent is passed over until a later asking, always in a
// child process, finds it answers. A mount made anew at the same place is
// another mount, asked for itself.
class SilentMounts {
public:
    // How long a mount has to answer a look at its free space and its root.
    static constexpr std::chrono::milliseconds kBound{2000};

    // Asks one mount; true when it answered within the bound.
    using Ask = std::function<bool(const MountEntry& mount)>;

    // None: nothing is left out.
    SilentMounts() = default;

    // The mounts strictly inside `folder` (resolved first) that must be
    // asked and did not answer `ask` (none: asked for real within kBound,
    // and the account told), as `folder`'s paths read, in the mount table's
    // order; one inside another that did not answer is not asked.
    static SilentMounts inside(const std::string& folder, const MountTable& mounts, const Ask& ask = {});

    // Whether reading `path` (absolute) by name would reach a mount the
    // account holds silent. Its way is followed from the kernel's cache, links
    // and all, up to the first such mount; a FUSE or network mount met on the
    // way that was never asked is asked first. Nothing of a silent mount is
    // looked up: its server would hold the look.
    static bool passesOver(const std::string& path);
    // Tells the account that the mount at `mountPoint` did not answer (work
    // inside it was given up): it is passed over until an asking finds it
    // answers.
    static void noteSilent(const std::string& mountPoint);

    // Whether `mount` reaches a server that may stop answering: FUSE and
    // network file systems. Local disks, tmpfs and the kernel's own need no
    // asking.
    static bool mayStopAnswering(const MountEntry& mount);

    // Each mount point answers a statfs and a look at its root within `bound`: asked
    // in child processes, together, so a server that does not answer holds
    // no thread of ours; a child still waiting at the bound is killed and
    // left for a reaper. True for each that answered. One whose last child
    // still waits on its server is not asked again: it has not answered.
    static std::vector<bool> answer(const std::vector<std::string>& mountPoints,
                                    std::chrono::milliseconds bound);

    const std::vector<std::string>& paths() const { return paths_; }
    bool empty() const { return paths_.empty(); }
    // Whether `path` is one of them or lies inside one.
    bool covers(std::string_view path) const;

    // What a report says of one: "~/remote did not answer; left out".
    static std::string leftOut(const std::string& tildePath);

private:
    std::vector<std::string> paths_;
};

// Whether the device `device` (st_dev) is a FUSE or network file system's,
// as this process's mount table says now; a device the table does not name
// (a btrfs subvolume) is taken as local. Remembered per device until the
// table changes: a device number is given again once its mount goes.
bool onFileSystemThatMayStopAnswering(std::uint64_t device);

}  // namespace kestrova
