#include "platform/NoReplaceRename.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <string>
#include <utility>

namespace kestrova {

namespace {

std::atomic<bool> flagsRefused{false};
std::atomic<bool> linksRefused{false};

std::function<int(MoveCall)>& callHook() {
    static std::function<int(MoveCall)> hook;
    return hook;
}

// Before each system call: a test may act, or make the call fail. True when
// the call is to be made.
bool going(MoveCall call) {
    if (const auto& hook = callHook()) {
        if (const int err = hook(call)) {
            errno = err;
            return false;
        }
    }
    return true;
}

// `name` of the folder `fd` (the entry `fd` itself for ""), a link not
// followed, as the file system has it now: a FUSE home's cached attributes
// may be a second old.
bool look(int fd, const char* name, struct statx& sx) {
    if (!going(MoveCall::statx)) return false;
    const int flags =
        AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_FORCE_SYNC | (*name ? 0 : AT_EMPTY_PATH);
    return ::statx(fd, name, flags, STATX_TYPE | STATX_INO | STATX_NLINK, &sx) == 0;
}

// 0 when `name` of `fd` is free, EEXIST when something holds it, else what
// kept the look from telling.
int freeOrWhy(int fd, const char* name) {
    struct statx sx {};
    if (look(fd, name, sx)) return EEXIST;
    return errno == ENOENT ? 0 : errno;
}

bool sameEntry(const struct statx& a, const struct statx& b) {
    return a.stx_dev_major == b.stx_dev_major && a.stx_dev_minor == b.stx_dev_minor && a.stx_ino == b.stx_ino;
}

// A plain rename, once a fresh look found the new name free. 0 or the errno.
int renameToFree(int fromFd, const char* fromName, int toFd, const char* toName) {
    if (const int err = freeOrWhy(toFd, toName)) return err;
    if (!going(MoveCall::renameat)) return errno;
    return ::renameat(fromFd, fromName, toFd, toName) == 0 ? 0 : errno;
}

// The kernel's own no-replace rename: 0, the errno, or EINVAL where the
// file system refuses the flag.
int renameNoReplace(int fromFd, const char* fromName, int toFd, const char* toName) {
    if (flagsRefused) return EINVAL;
    if (!going(MoveCall::renameat2)) return errno;
    return ::renameat2(fromFd, fromName, toFd, toName, RENAME_NOREPLACE) == 0 ? 0 : errno;
}

// Errors of a link where the file system keeps no hard links.
bool noHardLinks(int err) { return err == EPERM || err == EMLINK || err == ENOSYS || err == EOPNOTSUPP; }

// A folder out: the kernel's plain rename replaces an empty folder at most,
// and fails on anything else at the new name, which it then names taken.
int folderOut(int fromFd, const char* fromName, int toFd, const char* toName) {
    const int err = renameToFree(fromFd, fromName, toFd, toName);
    if (err != ENOTEMPTY && err != ENOTDIR && err != EISDIR) return err;
    const int there = freeOrWhy(toFd, toName);
    return there == 0 ? err : there;
}

// Anything but a folder out, the entry `source` open as `fd`: linked at its
// new name, then its old name left while it still is that entry. 0 or the
// errno.
int linkOut(int fd, const struct statx& source, int fromFd, const char* fromName, int toFd,
            const char* toName) {
    if (!going(MoveCall::linkat)) return errno;
    // Through the handle, so what is linked is the very entry looked at,
    // whatever took its old name meanwhile.
    const std::string handle = "/proc/self/fd/" + std::to_string(fd);
    int linked = linksRefused ? (errno = EPERM, -1)
                              : ::linkat(AT_FDCWD, handle.c_str(), toFd, toName, AT_SYMLINK_FOLLOW);
    // Without /proc (a chroot, a sandbox) the handle itself, where the kernel
    // lets this process link one; else ENOENT stands, and nothing moved.
    if (linked != 0 && errno == ENOENT && ::access("/proc/self/fd", F_OK) != 0 && errno == ENOENT)
        linked = ::linkat(fd, "", toFd, toName, AT_EMPTY_PATH);
    if (linked != 0) {
        const int err = errno;
        if (!noHardLinks(err)) return err;
        // No hard links here: a plain rename of the same entry, to a name a
        // fresh look just found free.
        struct statx old {};
        if (!look(fromFd, fromName, old)) return errno;
        if (!sameEntry(old, source)) return ENOENT;
        return renameToFree(fromFd, fromName, toFd, toName);
    }
    // Back in place. The old name goes only while it is that entry: another
    // one there by now stays, and the move is done.
    struct statx old {};
    if (!look(fromFd, fromName, old)) return errno == ENOENT ? 0 : errno;
    if (!sameEntry(old, source)) return 0;
    if (!going(MoveCall::unlinkat)) return errno;
    if (::unlinkat(fromFd, fromName, 0) == 0 || errno == ENOENT) return 0;
    return errno;
}

int outOnce(int fromFd, const char* fromName, int toFd, const char* toName) {
    if (const int err = renameNoReplace(fromFd, fromName, toFd, toName); err != EINVAL) return err;
    if (!going(MoveCall::openat)) return errno;
    const int fd = ::openat(fromFd, fromName, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno;
    struct statx source {};
    int err = look(fd, "", source) ? 0 : errno;
    if (err == 0)
        err = S_ISDIR(source.stx_mode) ? folderOut(fromFd, fromName, toFd, toName)
                                       : linkOut(fd, source, fromFd, fromName, toFd, toName);
    ::close(fd);
    return err;
}

int result(int err) {
    if (err == 0) return 0;
    errno = err;
    return -1;
}

}  // namespace

int moveIntoReserved(int fromFd, const char* fromName, int toFd, const char* toName) {
    int err = renameNoReplace(fromFd, fromName, toFd, toName);
    if (err == EINVAL) err = renameToFree(fromFd, fromName, toFd, toName);
    return result(err);
}

int moveOutToUserFolder(int fromFd, const char* fromName, int toFd, const char* toName) {
    return result(outOnce(fromFd, fromName, toFd, toName));
}

void refuseRenameFlagsForTests(bool flags) { flagsRefused = flags; }

void refuseHardLinksForTests(bool links) { linksRefused = links; }

void setMoveCallHook(std::function<int(MoveCall)> hook) { callHook() = std::move(hook); }

}  // namespace kestrova
