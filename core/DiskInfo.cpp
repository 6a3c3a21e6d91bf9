#include "core/DiskInfo.h"

#include "core/Environment.h"
#include "platform/SwapFiles.h"
#include "platform/Volume.h"

namespace kestrova {

DiskInfo DiskInfo::current() {
    // The home folder as the environment gives it now, not the cached one.
    return of(Environment::read().home);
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

}  // namespace kestrova
