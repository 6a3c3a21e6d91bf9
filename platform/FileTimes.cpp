/*
 * Reads file times through statx, which reports in stx_mask the fields it filled. That mask is
 * tested before a time is used, since the call can succeed without a field asked for. A null name
 * or path gives none without a system call.
 */
#include "platform/FileTimes.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace kestrova::FileTimes {

std::optional<std::int64_t> birthTimeAt(int dirFd, const char* name) {
    struct statx sx {};
    if (!name || ::statx(dirFd, name, AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT, STATX_BTIME | STATX_CTIME,
                         &sx) != 0)
        return std::nullopt;
    if (sx.stx_mask & STATX_BTIME) return static_cast<std::int64_t>(sx.stx_btime.tv_sec);
    if (sx.stx_mask & STATX_CTIME) return static_cast<std::int64_t>(sx.stx_ctime.tv_sec);
    return std::nullopt;
}

std::optional<std::int64_t> birthTime(const char* path) { return birthTimeAt(AT_FDCWD, path); }

std::optional<double> lastRead(const char* path) {
    struct statx sx {};
    if (!path || ::statx(AT_FDCWD, path, AT_STATX_SYNC_AS_STAT, STATX_ATIME | STATX_MTIME, &sx) != 0)
        return std::nullopt;
    if (!(sx.stx_mask & STATX_ATIME) || !(sx.stx_mask & STATX_MTIME)) return std::nullopt;
    const auto& a = sx.stx_atime;
    const auto& m = sx.stx_mtime;
    // Equal times count as unread: with both at 100 s, 5 ns there is none; an access at 6 ns
    // counts.
    if (a.tv_sec < m.tv_sec || (a.tv_sec == m.tv_sec && a.tv_nsec <= m.tv_nsec)) return std::nullopt;
    return static_cast<double>(a.tv_sec) + static_cast<double>(a.tv_nsec) / 1e9;
}

}  // namespace kestrova::FileTimes
