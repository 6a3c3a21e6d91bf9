#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>

namespace kestrova::test {

// Lets the file system on `home` finish freeing what was deleted: XFS frees
// a deleted file's blocks in the background, and statfs does not wait for
// that; a freeze waits for it.
inline void settle(const std::string& home) {
    ::sync();
    const int fd = ::open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    if (::ioctl(fd, FIFREEZE, 0) == 0) ::ioctl(fd, FITHAW, 0);
    ::close(fd);
}

// The bytes used on the file system of `folder`, as df counts them: its
// blocks less its free blocks; 0 where it cannot be read.
inline std::int64_t usedOn(const std::string& folder) {
    struct statvfs vfs {};
    if (::statvfs(folder.c_str(), &vfs) != 0) return 0;
    return static_cast<std::int64_t>(vfs.f_blocks - vfs.f_bfree) * static_cast<std::int64_t>(vfs.f_frsize);
}

// What the disk gives back as `act` runs, once the file system has
// committed it.
inline std::int64_t freedBy(const std::string& home, const std::function<void()>& act) {
    settle(home);
    const std::int64_t used = usedOn(home);
    act();
    settle(home);
    return used - usedOn(home);
}

// Text that compresses about fourfold, as logs and caches do: lines of a
// few words and numbers.
inline std::string text(std::int64_t bytes, unsigned seed) {
    static const char* const words[] = {"error",  "warning", "info",     "debug",  "request",
                                        "served", "user",    "session",  "token",  "cache",
                                        "miss",   "hit",     "upstream", "latency"};
    std::mt19937 random(seed);
    std::string out;
    out.reserve(static_cast<std::size_t>(bytes) + 128);
    for (std::uint64_t line = 0; static_cast<std::int64_t>(out.size()) < bytes; ++line)
        out += "2026-01-" + std::to_string(line % 28 + 10) + " " + words[random() % 14] + " " +
               words[random() % 14] + " id=" + std::to_string(line) + " took " +
               std::to_string(random() % 1000) + "ms\n";
    out.resize(static_cast<std::size_t>(bytes));
    return out;
}

}  // namespace kestrova::test
