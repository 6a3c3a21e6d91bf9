#include "platform/Volume.h"

#include "platform/MountTable.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <climits>
#include <cstdlib>

namespace kestrova::Volume {

std::optional<struct statvfs> reading(const std::string& folder) {
    struct statvfs vfs {};
    if (::statvfs(folder.c_str(), &vfs) != 0) return std::nullopt;
    return vfs;
}

std::optional<std::string> label(const std::string& folder, const std::string& byLabelFolder) {
    char buf[PATH_MAX];
    struct stat st {};
    if (!::realpath(folder.c_str(), buf) || ::stat(buf, &st) != 0) return std::nullopt;
    const auto mount = MountTable::read().mountOf(buf, std::make_pair(major(st.st_dev), minor(st.st_dev)));
    if (!mount) return std::nullopt;
    if (auto label = volumeLabel(mount->source, byLabelFolder); label && !label->empty()) return *label;
    return std::nullopt;
}

}  // namespace kestrova::Volume
