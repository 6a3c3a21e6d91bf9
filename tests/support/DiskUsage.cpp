/*
 * Sizes come from lstat, so a symbolic link counts as itself and is not followed. st_blocks is in
 * units of 512 bytes: 8 blocks are 4096 bytes. A folder adds its own blocks to its entries'.
 */
#include "tests/support/DiskUsage.h"

#include <sys/stat.h>
#include <filesystem>

namespace kestrova::test {

std::int64_t du(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return 0;
    std::int64_t sum = static_cast<std::int64_t>(st.st_blocks) * 512;
    if (S_ISDIR(st.st_mode))
        for (const auto& e : std::filesystem::directory_iterator(path)) sum += du(e.path().string());
    return sum;
}

std::int64_t own(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_blocks) * 512 : 0;
}

}  // namespace kestrova::test
