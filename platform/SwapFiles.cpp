/*
 * Turns the kernel's swap table into rows and adds up the swap files that share a file system with
 * a folder. Reading takes the whole text first and parses it after, and the rows then go to the
 * other functions, which keep no state between calls. The sum compares the device numbers stat
 * gives and turns to the mount table only where they differ.
 */
#include "platform/SwapFiles.h"

#include "platform/MountTable.h"
#include "platform/PathText.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <climits>
#include <cstdlib>
#include <optional>
#include <utility>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace kestrova::SwapFiles {

std::vector<SwapArea> parse(const std::string& text) {
    std::vector<SwapArea> out;
    std::istringstream in(text);
    std::string line;
    std::getline(in, line);  // the heading
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string path, type;
        long long sizeKiB = 0, usedKiB = 0;
        // Splitting at blanks keeps a path whole because the kernel writes a space in it as \040,
        // undone only below. A row with a missing field or a size that is no number is skipped.
        if (!(fields >> path >> type >> sizeKiB >> usedKiB)) continue;
        SwapArea a;
        a.path = PathText::undoOctalEscapes(path);
        a.type = type;
        // From KiB to bytes: 2048 becomes 2097152, and a negative count becomes 0.
        a.size = std::max(0LL, sizeKiB) * 1024;
        a.used = std::max(0LL, usedKiB) * 1024;
        out.push_back(std::move(a));
    }
    return out;
}

std::vector<SwapArea> read(const std::string& swapsPath) {
    std::ifstream in(swapsPath);
    // A table that cannot be opened reads the same as one without swap areas.
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return parse(text.str());
}

bool isZram(const SwapArea& area) { return area.type == "partition" && area.path.starts_with("/dev/zram"); }

namespace {

using Device = std::pair<unsigned, unsigned>;

// The device numbers of the file system holding `path`, as the mount table
// gives them: one for all the subvolumes of a btrfs file system, each of
// which stat gives a device number of its own.
std::optional<Device> fileSystemOf(const MountTable& mounts, const std::string& path, const struct stat& st) {
    char real[PATH_MAX];
    if (!::realpath(path.c_str(), real)) return std::nullopt;
    const auto mount = mounts.mountOf(real, Device{major(st.st_dev), minor(st.st_dev)});
    if (!mount) return std::nullopt;
    return Device{mount->major, mount->minor};
}

}  // namespace

std::int64_t filesOnFileSystemOf(const std::vector<SwapArea>& areas, const std::string& folder,
                                 const std::string& mountinfoPath) {
    struct stat home {};
    if (::stat(folder.c_str(), &home) != 0) return 0;
    // The mount table is read only when a device number differs.
    std::optional<MountTable> mounts;
    Device homeSystem{};
    bool homeKnown = false;
    std::int64_t total = 0;
    for (const auto& a : areas) {
        if (a.type != "file") continue;
        struct stat file {};
        if (::stat(a.path.c_str(), &file) != 0 || !S_ISREG(file.st_mode)) continue;
        bool same = file.st_dev == home.st_dev;
        if (!same) {
            if (!mounts) {
                mounts = MountTable::read(mountinfoPath);
                const auto system = fileSystemOf(*mounts, folder, home);
                // Looked up once, with the table. If the folder's file system cannot be told,
                // homeKnown stays false and only files with the folder's own device number count.
                homeKnown = system.has_value();
                if (system) homeSystem = *system;
            }
            const auto system = fileSystemOf(*mounts, a.path, file);
            same = homeKnown && system && *system == homeSystem;
        }
        if (same) total += a.size;
    }
    return total;
}

}  // namespace kestrova::SwapFiles
