#include "platform/SmallFile.h"

#include "platform/Folder.h"
#include "platform/SilentMounts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdint>

namespace kestrova::SmallFile {

namespace {

// The content of the open `fd` (closed here), none unless it is a regular
// file of at most `maxBytes`.
std::optional<std::string> readOpen(int fd, std::size_t maxBytes) {
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::optional<std::string> out;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) <= maxBytes) {
        // Read straight into text sized once: a file of many megabytes is
        // neither copied through a buffer nor moved as it grows. Past that
        // size (a file that grew, or one of /proc that says 0), through a
        // buffer; the cap holds all the same.
        std::string text(static_cast<std::size_t>(st.st_size), '\0');
        std::size_t have = 0;
        bool ok = true;
        while (true) {
            if (have < text.size()) {
                const ssize_t n = ::read(fd, text.data() + have, text.size() - have);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) ok = false;
                if (n <= 0) break;
                have += static_cast<std::size_t>(n);
                continue;
            }
            char more[4096];
            const ssize_t n = ::read(fd, more, sizeof more);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) ok = false;
            if (n <= 0) break;
            if (have + static_cast<std::size_t>(n) > maxBytes) {
                ok = false;
                break;
            }
            text.append(more, static_cast<std::size_t>(n));
            have = text.size();
        }
        text.resize(have);
        if (ok) out = std::move(text);
    }
    ::close(fd);
    return out;
}

}  // namespace

std::optional<std::string> read(const std::string& path, std::size_t maxBytes) {
    struct stat st {};
    // Refused before opening: opening a device can have effects of its own. A
    // mount that did not answer is passed over, as every read by name does.
    if (SilentMounts::passesOver(path) || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    // Non-blocking, so a FIFO swapped in after the check cannot hang the open.
    return readOpen(openKeepingAccessTime(AT_FDCWD, path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC),
                    maxBytes);
}

std::optional<std::string> readAt(int folderFd, const std::string& name, std::size_t maxBytes) {
    struct stat st {};
    if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return readOpen(
        openKeepingAccessTime(folderFd, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC),
        maxBytes);
}

}  // namespace kestrova::SmallFile
