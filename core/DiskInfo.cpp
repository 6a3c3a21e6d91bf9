#include "core/DiskInfo.h"

#include "core/Support.h"
#include "platform/SwapFiles.h"
#include "platform/Volume.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

namespace kestrova {

std::optional<DiskInfo> DiskInfo::current() {
    const HeldFolder home = Support::homeFolder();
    const auto folder = home.open(false);
    if (!folder) return std::nullopt;
    return held(folder->fd(), home.path());
}

DiskInfo DiskInfo::capacity(const struct statvfs& vfs) {
    // As df counts them: blocks held back for the superuser are neither used
    // nor available to the user, so they are no part of the total either.
    const auto bytes = [&](std::uint64_t blocks) {
        return static_cast<std::int64_t>(blocks) * static_cast<std::int64_t>(vfs.f_frsize);
    };
    DiskInfo info;
    const std::int64_t used = vfs.f_blocks > vfs.f_bfree ? bytes(vfs.f_blocks - vfs.f_bfree) : 0;
    info.available = bytes(vfs.f_bavail);
    info.total = used + info.available;
    return info;
}

std::string DiskInfo::nameInSentence() const { return name.empty() ? "your disk" : name; }

std::string DiskInfo::nameAtStart() const { return name.empty() ? "Your disk" : name; }

DiskInfo DiskInfo::of(const std::string& folder, const std::string& swapsPath, const std::string& byLabelFolder) {
    DiskInfo info;
    if (const auto vfs = Volume::reading(folder)) info = capacity(*vfs);
    info.swapOnDisk = SwapFiles::filesOnFileSystemOf(SwapFiles::read(swapsPath), folder);
    info.name = Volume::label(folder, byLabelFolder).value_or("");
    return info;
}

std::optional<DiskInfo> DiskInfo::held(int fd, const std::string& folder, const std::string& swapsPath,
                                       const std::string& byLabelFolder) {
    struct statvfs vfs {};
    if (::fstatvfs(fd, &vfs) != 0) return std::nullopt;
    DiskInfo info = capacity(vfs);
    info.swapOnDisk = SwapFiles::filesOnFileSystemOf(SwapFiles::read(swapsPath), folder);
    info.name = Volume::label(folder, byLabelFolder).value_or("");
    // Read after the rest: a label or swap files of what came to stand at
    // the path meanwhile are no part of the reading.
    struct stat at {}, kept {};
    if (::fstat(fd, &kept) != 0 || ::stat(folder.c_str(), &at) != 0 || at.st_dev != kept.st_dev ||
        at.st_ino != kept.st_ino)
        return std::nullopt;
    return info;
}

}  // namespace kestrova
