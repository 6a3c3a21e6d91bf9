#include "platform/NoReplaceRename.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <utility>

namespace kestrova {

namespace {

std::atomic<bool> flagsRefused{false};
std::atomic<bool> linksRefused{false};

std::function<void(RenameStep)>& stepHook() {
    static std::function<void(RenameStep)> hook;
    return hook;
}

void reach(RenameStep step) {
    if (const auto& hook = stepHook()) hook(step);
}

// `name` of the folder `fd` (the entry `fd` itself for ""), a link not
// followed, as the file system has it now: a FUSE home's cached attributes
// may be a second old.
bool look(int fd, const char* name, struct statx& sx) {
    const int flags =
        AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_FORCE_SYNC | (*name ? 0 : AT_EMPTY_PATH);
    const unsigned mask =
        STATX_TYPE | STATX_MODE | STATX_UID | STATX_NLINK | STATX_INO | STATX_SIZE | STATX_MTIME;
    return ::statx(fd, name, flags, mask, &sx) == 0;
}

bool sameEntry(const struct statx& a, const struct statx& b) {
    return a.stx_dev_major == b.stx_dev_major && a.stx_dev_minor == b.stx_dev_minor && a.stx_ino == b.stx_ino;
}

// An empty placeholder of the user's: a file of one link, or a folder
// (anything put in it moves its time on, and a rename over it fails).
bool emptyPlaceholder(const struct statx& sx) {
    if (sx.stx_uid != ::geteuid()) return false;
    return S_ISDIR(sx.stx_mode) || (S_ISREG(sx.stx_mode) && sx.stx_size == 0 && sx.stx_nlink == 1);
}

// A FUSE server may keep no modes (exfat-fuse gives every file the mount's).
bool keepsModes(int fd) {
    constexpr long kFuseMagic = 0x65735546;
    struct statfs fs {};
    return ::fstatfs(fd, &fs) != 0 || fs.f_type != kFuseMagic;
}

// One a stopped move left in `fd`: dated so, and of mode 0 wherever the file
// system keeps modes, so an empty file of the user's that merely carries
// that date is never taken for one.
bool leftoverPlaceholder(const struct statx& sx, int fd) {
    return emptyPlaceholder(sx) && sx.stx_mtime.tv_sec == kPlaceholderTime && sx.stx_mtime.tv_nsec == 0 &&
           ((sx.stx_mode & 07777) == 0 || !keepsModes(fd));
}

// The very placeholder `made`, as it was made.
bool untouched(const struct statx& now, const struct statx& made) {
    return sameEntry(now, made) && emptyPlaceholder(now) && now.stx_mtime.tv_sec == made.stx_mtime.tv_sec &&
           now.stx_mtime.tv_nsec == made.stx_mtime.tv_nsec;
}

// Removes `name` of `fd` while it is the untouched placeholder `made`, or
// without `made` any left by a stopped move.
bool removePlaceholder(int fd, const char* name, const struct statx* made) {
    struct statx now {};
    if (!look(fd, name, now) || !(made ? untouched(now, *made) : leftoverPlaceholder(now, fd))) return false;
    return ::unlinkat(fd, name, S_ISDIR(now.stx_mode) ? AT_REMOVEDIR : 0) == 0;
}

// Errors of a link where the file system keeps no hard links.
bool noHardLinks(int err) { return err == EPERM || err == EMLINK || err == ENOSYS || err == EOPNOTSUPP; }

// The entry `source` (`fromName` of `fromFd`) linked at `toName` of `toFd`,
// then its old name removed while it is still that entry. 0 or the errno.
int linkOver(int fromFd, const char* fromName, int toFd, const char* toName, const struct statx& source) {
    if (linksRefused) return EPERM;
    reach(RenameStep::linking);
    if (::linkat(fromFd, fromName, toFd, toName, 0) != 0) return errno;
    reach(RenameStep::linked);
    struct statx old {};
    struct statx linked {};
    if (!look(fromFd, fromName, old)) return 0;  // ours is at the new name
    if (!sameEntry(old, source)) {
        // What took the old name before the link is what it linked (where
        // both names show one inode number): not the entry meant, which is gone.
        if (!look(toFd, toName, linked) || !sameEntry(linked, old)) return 0;
        ::unlinkat(toFd, toName, 0);
        return ENOENT;
    }
    if (::unlinkat(fromFd, fromName, 0) == 0 || errno == ENOENT) {
        // A FUSE home may give each name a node of its own, whose cached
        // times the unlink left as they were: read afresh, they say it.
        look(toFd, toName, linked);
        return 0;
    }
    // Not moved after all: the new name goes again while it holds it.
    const int err = errno;
    if (look(toFd, toName, linked) && sameEntry(linked, source)) ::unlinkat(toFd, toName, 0);
    return err;
}

// Holds `name` of `fd` with a new placeholder, given in `made`: a folder
// for a folder, else a file. 0 or the errno (EEXIST: taken).
int hold(int fd, const char* name, bool folder, struct statx& made) {
    int opened = -1;
    if (!folder) {
        opened = ::openat(fd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0);
        if (opened < 0) return errno;
    } else if (::mkdirat(fd, name, 0700) != 0) {
        return errno;
    } else if ((opened = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)) < 0) {
        const int err = errno;
        ::unlinkat(fd, name, AT_REMOVEDIR);
        return err;
    }
    // Through the handle: the name may hold something else by now. Its
    // time makes it known after a stop; where it cannot be set it is still
    // a placeholder, only not known as one then.
    const struct timespec times[2] = {{kPlaceholderTime, 0}, {kPlaceholderTime, 0}};
    // Mode 0 first: a stop between the two never leaves a dated one that
    // may be written into.
    static_cast<void>(::fchmod(opened, 0));
    static_cast<void>(::futimens(opened, times));
    const bool seen = look(opened, "", made);
    const int err = seen ? 0 : errno;
    ::close(opened);
    if (!seen) removePlaceholder(fd, name, nullptr);
    return err;
}

// The move over a placeholder. 0, the errno, or EAGAIN when the placeholder
// went meanwhile and nothing took its place.
int renameOver(int fromFd, const char* fromName, int toFd, const char* toName, const struct statx& source) {
    struct statx made {};
    if (const int err = hold(toFd, toName, S_ISDIR(source.stx_mode), made); err != 0) return err;
    reach(RenameStep::held);
    // Only over that very placeholder as it was made: another entry in its
    // place, or ours written into, is not ours to replace. And only the
    // entry looked at moves: what took its old name meanwhile is not the
    // one meant, which is gone.
    struct statx now {};
    if (!look(toFd, toName, now)) return errno == ENOENT ? EAGAIN : errno;
    if (!untouched(now, made)) return EEXIST;
    if (!look(fromFd, fromName, now) || !sameEntry(now, source)) {
        removePlaceholder(toFd, toName, &made);
        return ENOENT;
    }
    if (::renameat(fromFd, fromName, toFd, toName) == 0) return 0;
    const int err = errno;
    // Not moved. The placeholder goes while it is still ours and empty;
    // another entry there by now, or ours filled meanwhile, is not ours to
    // remove, and the name is taken.
    if (err == ENOTEMPTY) return EEXIST;
    if (look(toFd, toName, now) && !removePlaceholder(toFd, toName, &made)) return EEXIST;
    return err;
}

// One try at the move: 0, the errno, or EAGAIN to try again.
int moveOnce(int fromFd, const char* fromName, int toFd, const char* toName) {
    if (!flagsRefused) {
        if (::renameat2(fromFd, fromName, toFd, toName, RENAME_NOREPLACE) == 0) return 0;
        if (errno != EINVAL) return errno;
    }
    struct statx source {};
    if (!look(fromFd, fromName, source)) return errno;
    if (!S_ISDIR(source.stx_mode)) {
        const int err = linkOver(fromFd, fromName, toFd, toName, source);
        if (!noHardLinks(err)) return err;
    }
    return renameOver(fromFd, fromName, toFd, toName, source);
}

}  // namespace

int renameNoReplaceAt(int fromFd, const char* fromName, int toFd, const char* toName) {
    // A placeholder a stopped move left is no one's entry: it goes, and the
    // move goes on. Ours removed by another program is made again, a few times.
    bool cleared = false;
    for (int tries = 0;; ++tries) {
        const int err = moveOnce(fromFd, fromName, toFd, toName);
        if (err == 0) return 0;
        if (err == EEXIST && !cleared && removeLeftoverPlaceholder(toFd, toName)) {
            cleared = true;
            continue;
        }
        if (err == EAGAIN && tries < 3) continue;
        errno = err;
        return -1;
    }
}

bool isLeftoverPlaceholder(int fd, const char* name) {
    struct statx sx {};
    return look(fd, name, sx) && leftoverPlaceholder(sx, fd);
}

bool removeLeftoverPlaceholder(int fd, const char* name) { return removePlaceholder(fd, name, nullptr); }

void refuseRenameFlagsForTests(bool flags) { flagsRefused = flags; }

void refuseHardLinksForTests(bool links) { linksRefused = links; }

void setRenameStepHook(std::function<void(RenameStep)> hook) { stepHook() = std::move(hook); }

}  // namespace kestrova
