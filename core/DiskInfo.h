#pragma once

#include <sys/statvfs.h>

#include <cstdint>
#include <optional>
#include <string>

namespace kestrova {

// Capacity of the volume that holds the home folder.
struct DiskInfo {
    // The file-system label; empty when it has none.
    std::string name;
    std::int64_t total = 0;
    std::int64_t available = 0;
    // Bytes the swap files on this volume take, at their full size whatever
    // they hold: a restart leaves them as they are. Swap on a partition or
    // in zram takes no room here, so the disk pictures count only this (the
    // Speed tab shows the machine's swap).
    std::int64_t swapOnDisk = 0;

    std::int64_t used() const { return total > available ? total - available : 0; }
    bool operator==(const DiskInfo&) const = default;
    // How texts name the disk: its label, else "your disk" inside a sentence
    // and "Your disk" where the text begins with it.
    std::string nameInSentence() const;
    std::string nameAtStart() const;

    // The reading of the home Kestrova's own files follow (Support::
    // homeFolder), taken through its handle; none while it is away: another
    // tree, a tmpfs or an empty mount point at its path is not the user's disk.
    static std::optional<DiskInfo> current();
    // Total and available from one statvfs reading, as df counts them: used
    // is blocks less free blocks, and total is used plus available.
    static DiskInfo capacity(const struct statvfs& vfs);
    // statvfs of a given folder; the name is the file-system label found in
    // `byLabelFolder`, if any; the swap files of `swapsPath` on the folder's
    // file system.
    static DiskInfo of(const std::string& folder, const std::string& swapsPath = "/proc/swaps",
                       const std::string& byLabelFolder = "/dev/disk/by-label");
    // fstatvfs of the open folder `fd`, which stands at `folder`; the label
    // and swap files as of() finds them by the path, only where the path
    // still leads to that folder: none where it does not, or it cannot be read.
    static std::optional<DiskInfo> held(int fd, const std::string& folder,
                                        const std::string& swapsPath = "/proc/swaps",
                                        const std::string& byLabelFolder = "/dev/disk/by-label");
};

}  // namespace kestrova
