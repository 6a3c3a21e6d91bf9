#include "core/DiskInfo.h"

#include "core/Environment.h"
#include "platform/MountTable.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <climits>
#include <cstdlib>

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

DiskInfo DiskInfo::of(const std::string& folder) {
    DiskInfo info;
    struct statvfs vfs {};
    if (::statvfs(folder.c_str(), &vfs) == 0) info = capacity(vfs);
    char buf[PATH_MAX];
    struct stat st {};
    if (::realpath(folder.c_str(), buf) && ::stat(buf, &st) == 0) {
        auto mount = MountTable::read().mountOf(buf, std::make_pair(major(st.st_dev), minor(st.st_dev)));
        if (mount) {
            if (auto label = volumeLabel(mount->source); label && !label->empty())
                info.name = *label;
            else
                info.name = mount->mountPoint;
        }
    }
    if (info.name.empty()) info.name = "Macintosh HD";
    return info;
}

}  // namespace kestrova
