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

DiskInfo DiskInfo::of(const std::string& folder) {
    DiskInfo info;
    struct statvfs vfs {};
    if (::statvfs(folder.c_str(), &vfs) == 0) {
        info.total = static_cast<std::int64_t>(vfs.f_blocks) * static_cast<std::int64_t>(vfs.f_frsize);
        info.available = static_cast<std::int64_t>(vfs.f_bavail) * static_cast<std::int64_t>(vfs.f_frsize);
    }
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
