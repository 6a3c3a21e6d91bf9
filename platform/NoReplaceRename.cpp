#include "platform/NoReplaceRename.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>

namespace kestrova {

namespace {

std::atomic<bool> flagsRefused{false};

bool sameEntry(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Holds `name` of the folder `fd` with an empty entry of our own that a
// rename may replace: a folder for a folder, else a file. Gives 0 or the
// errno (EEXIST: taken), and the entry made in `made`.
int holdName(int fd, const char* name, bool folder, struct stat& made) {
    if (folder) {
        if (::mkdirat(fd, name, 0700) != 0) return errno;
        if (::fstatat(fd, name, &made, AT_SYMLINK_NOFOLLOW) == 0) return 0;
        const int err = errno;
        ::unlinkat(fd, name, AT_REMOVEDIR);
        return err;
    }
    const int file = ::openat(fd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file < 0) return errno;
    const int err = ::fstat(file, &made) == 0 ? 0 : errno;
    ::close(file);
    if (err) ::unlinkat(fd, name, 0);
    return err;
}

}  // namespace

int renameNoReplaceAt(int fromFd, const char* fromName, int toFd, const char* toName) {
    if (!flagsRefused) {
        if (::renameat2(fromFd, fromName, toFd, toName, RENAME_NOREPLACE) == 0) return 0;
        if (errno != EINVAL) return -1;
    }
    struct stat source {};
    struct stat made {};
    if (::fstatat(fromFd, fromName, &source, AT_SYMLINK_NOFOLLOW) != 0) return -1;
    const bool folder = S_ISDIR(source.st_mode);
    if (const int err = holdName(toFd, toName, folder, made); err != 0) {
        errno = err;
        return -1;
    }
    if (::renameat(fromFd, fromName, toFd, toName) == 0) return 0;
    const int err = errno;
    // Not moved. What holds the name goes again while it is still ours and
    // empty; another entry there by now, or ours filled meanwhile, is not ours
    // to remove, and the name is taken.
    struct stat now {};
    if (::fstatat(toFd, toName, &now, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!sameEntry(now, made) || err == ENOTEMPTY) {
            errno = EEXIST;
            return -1;
        }
        ::unlinkat(toFd, toName, folder ? AT_REMOVEDIR : 0);
    }
    errno = err;
    return -1;
}

void refuseRenameFlagsForTests(bool flags) { flagsRefused = flags; }

}  // namespace kestrova
