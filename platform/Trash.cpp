#include "platform/Trash.h"

#include "platform/AtomicFile.h"
#include "platform/FileClone.h"
#include "platform/FileFacts.h"
#include "platform/Folder.h"
#include "platform/HomeMounts.h"
#include "platform/MountTable.h"
#include "platform/NoReplaceRename.h"
#include "platform/PathText.h"
#include "platform/PinnedEntry.h"
#include "platform/Quitting.h"
#include "platform/RootIdentity.h"
#include "platform/SmallFile.h"
#include "platform/TrashFreed.h"
#include "platform/TrashProblems.h"
#include "platform/TrashShown.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string_view>
#include <vector>

namespace kestrova {

// The trash folder held, and what the one first held was: once it is gone,
// a trash folder made again in its place on the same file system is the trash.
struct HeldTrash {
    Folder folder;
    bool once = false;
    RootIdentity place;
};

namespace {

std::string failedAt(const std::string& where, int err) { return TrashProblems::notEmptied(where, err); }

void setError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

// The trash's own folders (the trash itself, files/, info/) must be real
// folders: one that is a link is never followed.
enum class Own { open, missing, link, notFolder, replaced, covered, elsewhere, unreachable, failed };

Own openOwn(int atFd, const std::string& name, bool make, Folder& out) {
    if (make && ::mkdirat(atFd, name.c_str(), 0700) != 0 && errno != EEXIST) return Own::failed;
    out = Folder(openKeepingAccessTime(atFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (out) return Own::open;
    const int err = errno;
    struct stat st {};
    if (::fstatat(atFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
        return S_ISLNK(st.st_mode) ? Own::link : Own::notFolder;
    errno = err;
    return err == ENOENT ? Own::missing : Own::failed;
}

std::string linkProblem(const std::string& folder) {
    return "The Trash folder " + folder + " is a link; Kestrova will not follow it.";
}

std::string replacedProblem() {
    return "The Trash was replaced while Kestrova was running; Kestrova will not use the one in its place.";
}

// Whether the open `a` and `b` lie on one mount (one device where the
// kernel names no mount).
bool sameMount(int a, int b) {
    struct stat x {}, y {};
    if (::fstat(a, &x) != 0 || ::fstat(b, &y) != 0) return false;
    const auto mountA = mountIdOf(a), mountB = mountIdOf(b);
    if (mountA && mountB) return *mountA == *mountB;
    return x.st_dev == y.st_dev;
}

bool listNames(const Folder& folder, std::vector<std::string>& names);

using PathText::joined;

// What the upper layer of the overlay home holds of `entry`, a folder that
// came with its lower layer: deleting it frees that alone. Whiteouts and
// folders copied up hold nothing; any other entry below it in the upper
// layer is what was added (or changed) here. The upper layer is read where
// the mount names it, when that is the file system the overlay reports
// (a container sees the host's path); else, or where it cannot be read
// whole, Kestrova cannot tell.
TrashProblems::Added addedInUpperLayer(const PinnedEntry& entry) {
    using Added = TrashProblems::Added;
    const auto mount = MountTable::read().holding(entry.parent.fd());
    const auto upper = mount ? mount->folderOption("upperdir") : std::nullopt;
    const auto parent = pathOfOpen(entry.parent.fd());
    struct statfs overlay {};
    if (!upper || !parent || ::fstatfs(entry.parent.fd(), &overlay) != 0 ||
        !FileClone::upperLayer(*mount, overlay) || !PathText::isSameOrInside(*parent, mount->mountPoint))
        return Added::unknown;
    const std::string inLayer = joined(joined(joined(*upper, std::string_view(mount->root).substr(1)),
                                              PathText::below(*parent, mount->mountPoint)),
                                       entry.name);
    std::vector<Folder> folders;
    constexpr int kFolder = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    folders.emplace_back(openKeepingAccessTime(AT_FDCWD, inLayer.c_str(), kFolder));
    if (!folders.back()) return errno == ENOENT ? Added::nothing : Added::unknown;
    // Enough to tell a cache apart, not a walk of a whole home.
    constexpr std::size_t kMostLooked = 200000;
    std::size_t looked = 0;
    while (!folders.empty()) {
        const Folder folder = std::move(folders.back());
        folders.pop_back();
        std::vector<std::string> names;
        if (!listNames(folder, names)) return Added::unknown;
        for (const auto& name : names) {
            if (++looked > kMostLooked) return Added::unknown;
            struct stat st {};
            if (::fstatat(folder.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return Added::unknown;
            if (S_ISCHR(st.st_mode) && st.st_rdev == 0) continue;  // a whiteout
            if (!S_ISDIR(st.st_mode)) return Added::something;
            folders.emplace_back(openKeepingAccessTime(folder.fd(), name.c_str(), kFolder));
            if (!folders.back()) return Added::unknown;
        }
    }
    return Added::nothing;
}

// Where else `entry`, on a mount other than the Trash's, lies: a bind mount
// shows a folder or file of a file system mounted elsewhere too, and a FUSE
// or stacked mount the files of its source folders (bindfs's, an overlay's
// layers), so the entry is the file at that other path, and deleting it
// deletes that file. Preferred is the mount the Trash (`files`) is on. An
// entry that is itself a mount (a file bound at another name) is judged by
// its own mount. `same` is empty where the source holds it in another form
// (a vault's cipher folder). `lower`: `same` lies in an overlay's lower
// layer, which deleting through the overlay leaves as it is. A FUSE mount
// that names no folder is looked up in `home`. None where it lies nowhere
// else.
struct Mirrored {
    std::string same, view, shown;
    bool trashTakesIt = false;
    bool lower = false;
};
std::optional<Mirrored> mirroredElsewhere(const PinnedEntry& entry, int files, const std::string& home) {
    const MountTable mounts = MountTable::read();
    auto mount = mounts.holding(entry.parent.fd());
    const auto trash = mounts.holding(files);
    const auto parent = pathOfOpen(entry.parent.fd());
    if (!mount || !parent || !PathText::isSameOrInside(*parent, mount->mountPoint)) return std::nullopt;
    std::string path = joined(*parent, entry.name);
    const Folder itself(::openat(entry.parent.fd(), entry.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (const auto own = itself ? mounts.holding(itself.fd()) : std::nullopt;
        own && own->id != mount->id && own->mountPoint == path)
        mount = own;
    const std::string inFileSystem = joined(mount->root, PathText::below(path, mount->mountPoint));
    const MountEntry* best = nullptr;
    for (const auto& other : mounts.entries()) {
        if (other.id == mount->id || other.major != mount->major || other.minor != mount->minor ||
            !PathText::isSameOrInside(mount->root, other.root))
            continue;
        if (!best || (trash && other.id == trash->id)) best = &other;
    }
    if (best) {
        const auto at = [&](const std::string& inFs) {
            return joined(best->mountPoint, PathText::below(inFs, best->root));
        };
        return Mirrored{at(inFileSystem), mount->mountPoint, at(mount->root), trash && best->id == trash->id};
    }
    // Through a FUSE or stacked mount: the source's file of the same name,
    // known for the same file by its inode, which such a view passes on.
    auto sources = HomeMounts::sourceFolders(*mount, home);
    if (sources.empty()) return std::nullopt;
    const bool overlay = mount->fsType == "overlay";
    if (overlay) std::rotate(sources.rbegin(), sources.rbegin() + 1, sources.rend());
    struct stat seen {};
    if (::fstatat(entry.parent.fd(), entry.name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    const std::string_view rest = std::string_view(inFileSystem).substr(1);
    for (const auto& source : sources) {
        const std::string same = joined(source, rest);
        struct stat there {};
        if (::lstat(same.c_str(), &there) != 0 || there.st_ino != seen.st_ino) continue;
        const auto holding = mounts.mountOf(same, std::make_pair(major(there.st_dev), minor(there.st_dev)));
        return Mirrored{same, mount->mountPoint, joined(source, std::string_view(mount->root).substr(1)),
                        trash && holding && holding->id == trash->id, overlay && &source != &sources.front()};
    }
    return Mirrored{"", mount->mountPoint, sources.back(), false};
}

// Whether `entry` is a folder the user may not change in a folder they may:
// a folder moves to another parent only where it may be written itself.
bool lockedItself(const PinnedEntry& entry) {
    struct stat st {};
    return ::fstatat(entry.parent.fd(), entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
           ::faccessat(entry.parent.fd(), ".", W_OK | X_OK, AT_EACCESS) == 0 &&
           ::faccessat(entry.parent.fd(), entry.name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0 &&
           errno == EACCES;
}

// Why `entry` could not be moved into files/ (`files`), its move having
// failed with `err`. A move that meets another mount (EXDEV) is not always
// one whose entry deleting would free: a read-only mount refuses a deletion
// as well; an overlay moves no folder its lower layer holds, not even within
// its own mount, while deleting one frees only what was added to it there;
// and a bind mount shows files that lie elsewhere too, which deleting them
// deletes. A FUSE mount Kestrova cannot place (its files looked up in
// `home`) is never said to free space. A folder locked itself is refused
// (EACCES) in a folder the user may change.
std::string notMovedProblem(const PinnedEntry& entry, int files, int err, const std::string& home) {
    if (err == EXDEV) {
        struct statvfs vfs {};
        if (::fstatvfs(entry.parent.fd(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY))
            return TrashProblems::notMoved(entry.name, EROFS);
        struct statfs fs {};
        if (::fstatfs(entry.parent.fd(), &fs) == 0 &&
            static_cast<std::uint32_t>(fs.f_type) == static_cast<std::uint32_t>(OVERLAYFS_SUPER_MAGIC) &&
            sameMount(entry.parent.fd(), files))
            return TrashProblems::notMovedFromLowerLayer(entry.name, addedInUpperLayer(entry));
    }
    // A file bound at another name moves no more than a disk mounted there.
    const auto mountedItself = [&] {
        const auto st = entry.stat();
        return st && st->mountRoot;
    };
    if (err == EXDEV || (err == EBUSY && mountedItself()))
        if (const auto m = mirroredElsewhere(entry, files, home)) {
            if (m->same.empty()) return TrashProblems::notMovedFromVault(entry.name, m->view, m->shown);
            if (m->lower)
                return TrashProblems::notMovedFromOverlayLower(entry.name, m->same, m->view, m->trashTakesIt);
            return TrashProblems::notMovedMirrored(entry.name, m->same, m->view, m->shown, m->trashTakesIt);
        }
    if (err == EXDEV)
        if (const auto mount = MountTable::read().holding(entry.parent.fd());
            mount && !HomeMounts::placed(*mount, home))
            return TrashProblems::notMovedUnplaced(entry.name, mount->mountPoint);
    if (err == EACCES && lockedItself(entry)) return TrashProblems::notMovedLockedFolder(entry.name);
    return TrashProblems::notMoved(entry.name, err);
}

// The home a trash folder lies in, resolved, where its owner did not say:
// the one holding its .local/share, else the folder holding the trash.
std::string homeOfTrash(const std::string& folder) {
    constexpr std::string_view kDataHome = "/.local/share/Trash";
    return FileFacts::resolvedOr(folder.ends_with(kDataHome)
                                     ? folder.substr(0, folder.size() - kDataHome.size())
                                     : PathText::parent(folder));
}

std::string elsewhereProblem(const HeldTrash& held) {
    if (!held.place.place) return replacedProblem();
    return "The Trash found there now is not the one Kestrova used, which was on " + held.place.place->source +
           "; Kestrova will not use it until that one is back.";
}

// What the trash holds stays in it: its file system is only not there now.
std::string unreachableProblem(const HeldTrash& held) {
    const std::string was = held.place.place ? " (it was on " + held.place.place->source + ")" : "";
    return "The Trash is out of reach: its disk or its connection is gone" + was +
           ". What it holds stays in it; once that disk is mounted again, try again.";
}

// The nearest folder at or above `path` that is there now, opened by its
// path (links followed, as makeFolders follows them), and how many levels
// above `path` it is; none where the way up meets anything but a missing name.
struct Nearest {
    Folder folder;
    std::size_t levels = 0;
};
std::optional<Nearest> nearestThere(std::string path) {
    for (std::size_t levels = 0;; ++levels) {
        Folder at(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (at) return Nearest{std::move(at), levels};
        if (errno != ENOENT || path == "/") return std::nullopt;
        path = PathText::parent(path);
    }
}

// The folder `path`, its last `levels` folders made below `from` (the
// folder `levels` above it) where missing, without following a link.
Folder madeBelow(const Folder& from, const std::string& path, std::size_t levels) {
    std::vector<std::string> names;
    std::string at = path;
    for (std::size_t up = 0; up < levels; ++up, at = PathText::parent(at)) names.push_back(PathText::lastComponent(at));
    Folder here(::fcntl(from.fd(), F_DUPFD_CLOEXEC, 0));
    for (auto name = names.rbegin(); here && name != names.rend(); ++name) {
        here = AtomicFile::openFolderIn(here.fd(), *name, true, 0700, false);
    }
    return here;
}

// Whether the open folder `fd` is the folder `levels` above the trash first
// held, on its file system: where its trash was deleted with folders above
// it, not another tree nor the disk beneath a mount that went.
bool whereHeldLay(int fd, std::size_t levels, const HeldTrash& held) {
    const auto now = RootIdentity::of(fd);
    if (!held.place.sameFileSystem(now)) return false;
    const auto& place = now.place;
    if (!place || !held.place.place) return true;
    std::string folder = held.place.place->folder;
    for (std::size_t up = 0; up < levels; ++up) folder = PathText::parent(folder);
    return place->folder == folder;
}

// The held trash, still there on its mount, is not what its path leads to
// now. Where the kernel still names it by that very path and the path leads
// into another mount, a mount made since covers it or a folder above it;
// else it was moved away and another folder put in its place.
Own coveredOrReplaced(const HeldTrash& held, const std::string& folder) {
    const auto there = nearestThere(folder);
    const auto heldAt = pathOfOpen(held.folder.fd());
    const auto reached = there ? pathOfOpen(there->folder.fd()) : std::nullopt;
    const auto heldMount = mountIdOf(held.folder.fd());
    const auto reachedMount = there ? mountIdOf(there->folder.fd()) : std::nullopt;
    if (!heldAt || !reached || !heldMount || !reachedMount || *heldMount == *reachedMount) return Own::replaced;
    std::string top = folder;
    for (std::size_t up = 0; up < there->levels; ++up) top = PathText::parent(top);
    const std::string expected = joined(*reached, PathText::below(folder, top));
    return expected == *heldAt ? Own::covered : Own::replaced;
}

// What covers the trash at `folder`: the mount its path leads into now.
std::string coveredProblem(const std::string& folder) {
    const auto there = nearestThere(folder);
    const auto mount = there ? MountTable::read().holding(there->folder.fd()) : std::nullopt;
    const std::string by = mount ? "a mount on " + mount->mountPoint : "a mount";
    return "The Trash is covered by " + by +
           " made after Kestrova began to use it; Kestrova will not use the one it shows. Once that is unmounted, "
           "try again; to use the one it shows, quit Kestrova and open it again.";
}

// A mount over files/ or info/ hides what the Trash holds there: a move
// would go into what it shows, a put-back finds nothing.
std::string partCoveredProblem(int partFd, const std::string& shown) {
    const auto mount = MountTable::read().holding(partFd);
    return "The Trash is covered by a mount on " + (mount ? mount->mountPoint : shown) +
           "; Kestrova will not use the one it shows. Once that is unmounted, try again.";
}

// The trash folder itself: the one opened first for as long as it exists
// on a mount still there (`held`), else the one at its path, made when
// `make` and held from then on. While the held one exists, another folder at
// its path (the home exchanged with one of the same shape) is `replaced`, or
// `covered` where a mount made since shows it, and nothing is made there. A
// home mounted anew is the same trash only in the same folder of the same
// file system as the one first held: another tree mounted in the home's
// place, or the disk beneath a mount that went, is `elsewhere` where it has
// a trash there, else that file system is `unreachable`, and nothing is made
// there either. One deleted with folders above it on that file system is
// `missing`, and made again.
Own openTrash(std::mutex& lock, HeldTrash& held, const std::string& folder, bool make, Folder& out) {
    std::lock_guard guard(lock);
    struct stat then {};
    if (held.folder && ::fstat(held.folder.fd(), &then) == 0 && then.st_nlink > 0 &&
        stillMounted(held.folder.fd())) {
        const Own how = openOwn(AT_FDCWD, folder, false, out);
        if (how == Own::missing) return coveredOrReplaced(held, folder);
        if (how != Own::open) return how;
        struct stat now {};
        if (::fstat(out.fd(), &now) != 0 || now.st_dev != then.st_dev || now.st_ino != then.st_ino) {
            out = Folder();
            return coveredOrReplaced(held, folder);
        }
        return Own::open;  // the very folder held
    }
    Folder madeIn;  // the trash's parent, made again below the folder told to be where it lay
    if (held.once) {
        // Made again only in the folder that held the one first held.
        const Own how = openOwn(AT_FDCWD, folder, false, out);
        if (how == Own::missing) {
            const auto above = nearestThere(PathText::parent(folder));
            if (!above) return Own::failed;
            if (!whereHeldLay(above->folder.fd(), above->levels + 1, held)) return Own::unreachable;
            if (!make) return Own::missing;
            // From the folder told apart, not by path again: a tree mounted
            // at the path meanwhile gets no folder.
            madeIn = madeBelow(above->folder, PathText::parent(folder), above->levels);
            if (!madeIn) return Own::failed;
        } else if (how != Own::open) {
            return how;
        }
    }
    // A linked home or data folder above the trash is common and harmless:
    // links on the way are followed.
    if (make && !madeIn && !AtomicFile::makeFolders(PathText::parent(folder), 0700)) return Own::failed;
    const Own how = madeIn ? openOwn(madeIn.fd(), PathText::lastComponent(folder), true, out)
                           : openOwn(AT_FDCWD, folder, make, out);
    if (how != Own::open) return how;
    auto place = RootIdentity::of(out.fd());
    if (held.once && !held.place.samePlace(place)) {
        out = Folder();
        return Own::elsewhere;
    }
    if (!held.once) {
        held.place = std::move(place);
        held.once = true;
    }
    held.folder = Folder(::fcntl(out.fd(), F_DUPFD_CLOEXEC, 0));
    return how;
}

// The path a .trashinfo names.
std::optional<std::string> infoPath(const std::string& info) { return TrashShown::recordedPath(info); }

std::string localDeletionDate() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&now, &tm);
    char buf[64];
    // strftime: digits only, no locale-dependent text in this format.
    if (std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm) == 0) return "1970-01-01T00:00:00";
    return buf;
}

// A mark no other move's record carries, not even one another program or
// another Kestrova wrote for the same path in the same second: random,
// and where the kernel gives no random bytes, at least this process's own.
std::string moveMark() {
    unsigned char bytes[16] = {};
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got < sizeof bytes) {
        static std::atomic<std::uint64_t> moves{0};
        struct timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        const std::uint64_t parts[2] = {(static_cast<std::uint64_t>(::getpid()) << 32) ^ ++moves,
                                        static_cast<std::uint64_t>(now.tv_sec) * 1000000000u +
                                            static_cast<std::uint64_t>(now.tv_nsec)};
        std::memcpy(bytes, parts, sizeof bytes);
    }
    std::string hex;
    for (const unsigned char b : bytes) {
        hex += "0123456789abcdef"[b >> 4];
        hex += "0123456789abcdef"[b & 15];
    }
    return hex;
}

// The record of a move of `path` into the trash: its Path= and DeletionDate=
// as every program that uses the Trash reads them, and the mark of this very
// move under a key of Kestrova's own, which the others ignore.
std::string recordText(const std::string& path) {
    return "[Trash Info]\nPath=" + PathText::percentEncoded(path) + "\nDeletionDate=" + localDeletionDate() +
           "\nX-Kestrova-Move=" + moveMark() + "\n";
}

// At most `size` bytes of `text`, never ending inside a UTF-8 character.
std::string cutAtCharacter(const std::string& text, std::size_t size) {
    if (text.size() <= size) return text;
    while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80) --size;
    return text.substr(0, size);
}

constexpr std::string_view kInfoSuffix = ".trashinfo";

// The trash's folders held open, so what goes in or out lands where they
// were checked to be.
struct Opened {
    Folder trash, files, info;
};

}  // namespace

// Entries our own emptying brought back to files/: their change time (and
// their name, where another entry took it meanwhile) is not the one the
// clean noted, so each is noted again, and a clean's entry is looked up here
// before it is checked: Undo and a retried emptying still find it.
class TrashRenotes {
public:
    // The entry `was`, noted just before it was set aside, is `now`.
    void add(const TrashedEntry& was, const TrashedEntry& now) {
        std::lock_guard guard(lock_);
        std::erase_if(pairs_, [&](const auto& p) { return sameNoted(p.first, was); });
        if (pairs_.size() >= kMost) pairs_.erase(pairs_.begin());
        pairs_.emplace_back(was, now);
    }
    // `trashed` as it is now, its record kept.
    TrashedEntry current(const TrashedEntry& trashed) const {
        std::lock_guard guard(lock_);
        TrashedEntry now = trashed;
        for (std::size_t hops = 0; hops < pairs_.size(); ++hops) {
            const auto it =
                std::find_if(pairs_.begin(), pairs_.end(), [&](const auto& p) { return sameNoted(p.first, now); });
            if (it == pairs_.end()) break;
            now = it->second;
        }
        now.record = trashed.record;
        return now;
    }
    // Forgets what no longer stands in files/ (`files`, open).
    void prune(int files) {
        std::lock_guard guard(lock_);
        std::erase_if(pairs_, [&](const auto& p) {
            const std::string name = p.second.path.substr(p.second.path.rfind('/') + 1);
            struct stat st {};
            return ::fstatat(files, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
        });
    }

private:
    // The same entry, as noted: its record aside.
    static bool sameNoted(const TrashedEntry& a, const TrashedEntry& b) {
        TrashedEntry x = a, y = b;
        x.record.clear();
        y.record.clear();
        return x == y;
    }
    static constexpr std::size_t kMost = 4096;
    mutable std::mutex lock_;
    std::vector<std::pair<TrashedEntry, TrashedEntry>> pairs_;
};

namespace {

enum class Still { there, changed, gone, unknown };

// Removes the record `infoName` of info/ (`info`) when it still reads
// `text`: only our own, never one another program wrote since.
void dropOwnRecord(int info, const std::string& infoName, const std::string& text) {
    if (SmallFile::readAt(info, infoName, SmallFile::kShortTextCap) == text) ::unlinkat(info, infoName.c_str(), 0);
}

// Whether the record `infoName` of info/ (`info`) is still the one written
// for `trashed`'s move, its mark and all: any other record (another
// program's, of the same path and second, or another move's) or none says
// the entry is another's, whatever its size and times. Where only its Path=
// is known, a record that names `path`. What cannot be read is `unknown`.
Still recordStill(int info, const std::string& infoName, const TrashedEntry& trashed, const std::string& path) {
    const auto text = SmallFile::readAt(info, infoName, SmallFile::kShortTextCap);
    if (!text) {
        // None, or one that is not a record of ours (a link, a folder, too
        // long): not the entry's. Only one that could not be read is unknown.
        struct stat st {};
        if (::fstatat(info, infoName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT ? Still::changed : Still::unknown;
        const bool ours = S_ISREG(st.st_mode) && st.st_size <= static_cast<off_t>(SmallFile::kShortTextCap);
        return ours ? Still::unknown : Still::changed;
    }
    if (trashed.record.empty()) {
        const auto named = infoPath(*text);
        if (!named) return Still::unknown;  // no longer reads as a record
        return *named == PathText::withoutTrailingSlashes(path) ? Still::there : Still::changed;
    }
    if (*text == trashed.record) return Still::there;
    // Ours cut short (a program that rewrote it stopped, a full disk) may
    // still be the entry's own; a whole record that reads as ours without
    // our mark is another program's of the same path and second.
    const bool whole = text->ends_with('\n') && infoPath(*text) && text->find("\nDeletionDate=") != std::string::npos;
    if (!whole && text->size() < trashed.record.size() && trashed.record.starts_with(*text)) return Still::unknown;
    return Still::changed;
}

// Whether `name` in files/ is still the entry that was moved there with its
// own record: another program may have emptied the trash and given the name,
// and even the inode number, to something else since. What cannot be read
// is not told apart from another entry: `unknown`. `linkedSince`: a move of
// ours has linked it since, so its change time says nothing.
Still stillTrashed(const Opened& at, const std::string& name, const TrashedEntry& trashed, const std::string& path,
                   bool linkedSince = false) {
    const auto f = trashFactsOf(at.files.fd(), name.c_str(), true);
    if (!f) return errno == ENOENT ? Still::gone : Still::unknown;
    switch (identityOf(*f, at.files.fd(), name.c_str(), trashed, linkedSince)) {
        case Identity::same: break;
        case Identity::other: return Still::changed;
        case Identity::unknown: return Still::unknown;
    }
    return recordStill(at.info.fd(), name + std::string(kInfoSuffix), trashed, path);
}

bool openFolders(std::mutex& lock, HeldTrash& held, const std::string& folder, bool make, Opened& out,
                 std::string* error) {
    const auto refuse = [&](Own how, const std::string& shown) {
        const int err = errno;
        if (how == Own::link)
            setError(error, linkProblem(shown));
        else if (how == Own::notFolder)
            setError(error, "The Trash folder " + shown + " is not a folder.");
        else if (how == Own::replaced)
            setError(error, replacedProblem());
        else if (how == Own::covered)
            setError(error, coveredProblem(folder));
        else if (how == Own::elsewhere)
            setError(error, elsewhereProblem(held));
        else if (how == Own::unreachable)
            setError(error, unreachableProblem(held));
        else
            setError(error, TrashProblems::folderNotReady(shown, make, err));
        return false;
    };
    if (const Own how = openTrash(lock, held, folder, make, out.trash); how != Own::open) return refuse(how, folder);
    if (const Own how = openOwn(out.trash.fd(), "files", make, out.files); how != Own::open)
        return refuse(how, folder + "/files");
    if (const Own how = openOwn(out.trash.fd(), "info", make, out.info); how != Own::open)
        return refuse(how, folder + "/info");
    for (const auto& [part, name] : {std::pair{&out.files, "/files"}, std::pair{&out.info, "/info"}})
        if (!sameMount(out.trash.fd(), part->fd())) {
            setError(error, partCoveredProblem(part->fd(), folder + name));
            return false;
        }
    return true;
}

// The name an entry called `base` gets in files/ on the `n`th try: "a.pdf",
// "a.2.pdf", ...; a name that leaves no room for ".trashinfo" is cut (at a
// character boundary, the extension kept) and always numbered.
std::string trashName(const std::string& base, int n) {
    // The .trashinfo beside it must still be a legal name.
    constexpr std::size_t room = NAME_MAX - kInfoSuffix.size();
    // Appended, not `"." + to_string`: GCC 12 at -O3 warns falsely on that.
    const std::string counted = std::string(".").append(std::to_string(n));
    const std::string number = n == 1 ? std::string() : counted;
    auto dot = base.rfind('.');
    std::string stem = base, ext;
    if (dot != std::string::npos && dot != 0) {
        stem = base.substr(0, dot);
        ext = base.substr(dot);
    }
    if (stem.size() + number.size() + ext.size() <= room) return stem + number + ext;
    // A cut name always carries its number, so it never reads as the whole
    // name; an "extension" longer than half the room is just more name.
    if (ext.size() > room / 2) {
        stem = base;
        ext.clear();
    }
    return cutAtCharacter(stem, room - counted.size() - ext.size()) + counted + ext;
}

bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The trash's own mount. Emptying touches nothing on another one, nor
// anything mounted on it. The mount decides, not the device: a bind mount
// of the same disk shares its device, while one mount shows several where
// a btrfs subvolume has its own or an overlay's files show their layer's.
// Only where the kernel names no mount does the device stand in for it.
struct Place {
    dev_t dev = 0;
    std::optional<std::uint64_t> mountId;

    bool holds(const TrashFacts& f) const {
        if (f.mountRoot) return false;
        if (mountId && f.mountId) return *f.mountId == *mountId;
        return f.dev == dev;
    }
    // Whether `f`, not held, is mounted: else it lies on another file system
    // where no mount is named.
    bool mounted(const TrashFacts& f) const { return f.mountRoot || (mountId && f.mountId); }
};

std::string mountedProblem(const std::string& folder) {
    return folder + " is a mount point; Kestrova empties nothing mounted in the Trash.";
}

// Why `shown`, seen as `f`, is not the trash's to empty.
std::string foreignProblem(const std::string& shown, const TrashFacts& f, const Place& place) {
    if (place.mounted(f)) return mountedProblem(shown);
    return shown + " is on another file system than the Trash; Kestrova empties nothing outside the Trash's own.";
}

// One folder being emptied: its entries as listed, the next one to handle,
// and whether anything in it stayed.
struct Level {
    Folder folder;     // closed while the walk is far below it
    std::string name;  // in the folder above
    TrashFacts facts;       // the folder entered, to know it again through ".."
    std::vector<std::string> names;
    std::size_t next = 0;
    bool kept = false;
};

// How many of the deepest folders being emptied stay open. Those above are
// closed and opened again through ".." on the way back up, so the walk holds
// a bounded number of handles however deep the nesting (one per level would
// run into the limit of open files).
constexpr std::size_t kOpenLevels = 32;

// The folder above the open `below`, opened through "..", when it is still
// the folder `above` entered: a folder moved elsewhere meanwhile leads to
// another parent, which is refused (EBUSY).
bool reopenAbove(const Level& below, Level& above) {
    Folder up(openKeepingAccessTime(below.folder.fd(), "..", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!up) return false;
    const auto f = trashFactsOf(up.fd(), "");
    if (!f) return false;
    if (f->dev != above.facts.dev || f->inode != above.facts.inode) {
        errno = EBUSY;
        return false;
    }
    above.folder = std::move(up);
    return true;
}

bool listNames(const Folder& folder, std::vector<std::string>& names) {
    const int dupFd = ::fcntl(folder.fd(), F_DUPFD_CLOEXEC, 0);
    if (dupFd < 0) return false;
    DIR* dir = ::fdopendir(dupFd);
    if (!dir) {
        const int err = errno;
        ::close(dupFd);
        errno = err;
        return false;
    }
    while (dirent* e = ::readdir(dir)) {
        std::string_view n = e->d_name;
        if (n != "." && n != "..") names.emplace_back(n);
    }
    ::closedir(dir);
    return true;
}

// Opens the folder `name` of `at`, seen as `f`, to empty it, never through a
// link: a link swapped in for it is removed as a link, never entered. A
// folder not on the trash's own mount (another disk, or a bind mount of the
// same one, that moved into the trash with its parent) is not entered. Our
// own read-only folders (module caches make these) are made writable first.
// None with errno set when it is not to be entered.
std::optional<Folder> openToEmpty(const Folder& at, const char* name, const TrashFacts& f, const Place& place) {
    if (!place.holds(f)) {
        errno = EXDEV;
        return std::nullopt;
    }
    Folder sub(openKeepingAccessTime(at.fd(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!sub && errno == EACCES && f.uid == ::geteuid()) {
        // Never through a link swapped in since it was looked at.
        ::fchmodat(at.fd(), name, (f.mode & 07777) | S_IRWXU, AT_SYMLINK_NOFOLLOW);
        sub = Folder(openKeepingAccessTime(at.fd(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    if (!sub) return std::nullopt;
    const auto opened = trashFactsOf(sub.fd(), "");
    if (!opened || !place.holds(*opened)) {
        errno = EXDEV;
        return std::nullopt;
    }
    if (opened->uid == ::geteuid() && (opened->mode & S_IRWXU) != S_IRWXU)
        ::fchmod(sub.fd(), (opened->mode & 07777) | S_IRWXU);
    return sub;
}

// Removes every entry of the open folder `top` without following links or
// entering mounts (see openToEmpty), counting what went into `freed`. The
// walk keeps its own stack of the folders it is in, one per level, so no
// depth of nesting can exhaust the thread's stack, and holds only the
// deepest of them open (kOpenLevels). Gives the first error (0 when
// everything went), `problemAt` the path below `shown` where it was met, and
// `problem` what follows that place in the words that say it.
int clearFolder(const Folder& top, const Place& place, TrashFreed& freed, std::string& problem,
                std::string& problemAt, const std::string& shown) {
    int firstError = 0;
    std::vector<Level> stack;
    std::size_t firstOpen = 0;  // the levels above this one are closed
    const auto where = [&](const std::string& name) {
        std::string path = shown;
        for (std::size_t i = 1; i < stack.size(); ++i) path += stack[i].name + "/";
        return path + name;
    };
    // Every problem's words begin with where it was met, named by the caller.
    const auto noteText = [&](int err, const std::string& name, const std::string& text) {
        if (!stack.empty()) stack.back().kept = true;
        if (firstError) return;
        firstError = err;
        problemAt = where(name);
        problem = text;
    };
    const auto note = [&](int err, const std::string& name) { noteText(err, name, failedAt({}, err)); };
    // Something mounted there is never entered nor removed, and is named so.
    const auto refuse = [&](const TrashFacts& f, const std::string& name) {
        noteText(EXDEV, name, foreignProblem({}, f, place));
    };
    const auto enter = [&](Folder folder, const TrashFacts& facts, const std::string& name) {
        stack.push_back(Level{std::move(folder), name, facts, {}, 0, false});
        if (!listNames(stack.back().folder, stack.back().names)) {
            const int err = errno;
            stack.pop_back();
            note(err, name);
            return false;
        }
        if (stack.size() - firstOpen > kOpenLevels) stack[firstOpen++].folder = Folder();
        return true;
    };
    Folder dup(::fcntl(top.fd(), F_DUPFD_CLOEXEC, 0));
    const auto topFacts = dup ? trashFactsOf(dup.fd(), "") : std::nullopt;
    if (!topFacts) return errno;
    if (!enter(std::move(dup), *topFacts, "")) return firstError;
    while (!stack.empty()) {
        // On the way out the emptying stops at the next entry.
        if (Quitting::begun()) {
            note(ECANCELED, "");
            return firstError;
        }
        Level& level = stack.back();
        if (level.next == level.names.size()) {
            // Everything below is gone unless noted: the folder itself goes.
            Level done = std::move(level);
            stack.pop_back();
            if (stack.empty()) break;
            if (stack.size() - 1 < firstOpen) {
                if (!reopenAbove(done, stack.back())) {
                    // Where the walk came from is out of reach: it stops.
                    note(errno, done.name);
                    return firstError;
                }
                firstOpen = stack.size() - 1;
            }
            done.folder = Folder();
            if (done.kept)
                stack.back().kept = true;
            else if (::unlinkat(stack.back().folder.fd(), done.name.c_str(), AT_REMOVEDIR) == 0)
                freed.went(done.facts, done.facts.allocated);
            else if (errno != ENOENT)
                note(errno, done.name);
            continue;
        }
        const std::string name = level.names[level.next++];
        const auto f = trashFactsOf(level.folder.fd(), name.c_str());
        if (!f) {
            if (errno != ENOENT) note(errno, name);
            continue;
        }
        if (!f->folder()) {
            // A file mounted over one of the trash's is not the trash's to remove.
            if (!place.holds(*f)) {
                refuse(*f, name);
                continue;
            }
            if (const int err = freed.unlinkFile(level.folder, name.c_str(), *f); err && err != ENOENT) note(err, name);
            continue;
        }
        if (!place.holds(*f)) {
            refuse(*f, name);
            continue;
        }
        auto sub = openToEmpty(level.folder, name.c_str(), *f, place);
        if (!sub) {
            note(errno, name);
            continue;
        }
        enter(std::move(*sub), *f, name);
    }
    return firstError;
}

// Removes each .trashinfo in info/ whose entry in files/ is gone (all of
// them when there is no files/).
void dropOrphanRecords(const Opened& at) {
    std::vector<std::string> names;
    if (!at.info || !listNames(at.info, names)) return;
    const std::string_view suffix = kInfoSuffix;
    for (const auto& name : names) {
        if (name.size() <= suffix.size() || !name.ends_with(suffix)) continue;
        const std::string entry = name.substr(0, name.size() - suffix.size());
        struct stat st {};
        if (!at.files || (::fstatat(at.files.fd(), entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT))
            ::unlinkat(at.info.fd(), name.c_str(), 0);
    }
}

// Where an emptying sets each entry aside before removing it: a folder of
// the trash that file managers never show (GIO's trash uses it alike).
constexpr const char* kSetAside = "expunged";

std::string inTheWayProblem(const std::string& path, bool link) {
    const std::string what = link ? "link" : "file";
    return "The Trash cannot be emptied while a " + what + " is in the way at " + path + ". Removing that " + what +
           " lets the Trash be emptied.";
}

// An emptying under way: the trash's folders and the set-aside one, and the
// first problem met.
struct Emptying {
    Opened at;  // files/ or info/ not open when there is none
    Folder aside;
    Place place;         // the trash's own mount
    std::string folder;  // the trash's, as the user reads it
    TrashFreed::Extents extents;  // of the trash's file system
    TrashRenotes* renotes = nullptr;   // where what comes back is noted again
    int firstError = 0;
    std::string failed;  // the first problem, where it was met
    std::vector<std::string> alsoLeft;  // each entry left in the trash since, where it is

    // How taking one entry out of files/ ended.
    enum class Took { removed, gone, replaced, unknown, stayed };

    void noteText(int err, const std::string& text) {
        if (firstError) return;
        firstError = err;
        failed = text;
    }
    void note(int err, const std::string& where) { noteText(err, failedAt(spoken(where), err)); }
    // An entry left in the trash, now at `where`: the first problem says
    // why, and every entry left after it is named too.
    void left(int err, const std::string& where, const std::string& text) {
        if (firstError)
            alsoLeft.push_back(spoken(where, false));
        else
            noteText(err, text);
    }
    void left(int err, const std::string& where) { left(err, where, failedAt(spoken(where), err)); }

    // `path` as the user reads it: what lies in files/ as the Trash shows
    // it, by the name it had where it came from (its record's Path=, else
    // its name there), `inTrash` saying where; anything else by its path.
    std::string spoken(const std::string& path, bool inTrash = true) const {
        const std::string clean = PathText::withoutTrailingSlashes(path);
        const std::string_view rest = PathText::below(clean, folder + "/files");
        if (rest.empty()) return clean;
        const std::string top(rest.substr(0, rest.find('/')));
        const auto record =
            at.info ? SmallFile::readAt(at.info.fd(), top + std::string(kInfoSuffix), SmallFile::kShortTextCap)
                    : std::nullopt;
        return TrashProblems::inTheTrash(TrashShown::below(rest, record), inTrash);
    }

    // Writes `text` as the record `infoName`, made anew as a move to the
    // trash makes it; false when the name is taken or it cannot be written.
    bool writeRecord(const std::string& infoName, const std::string& text) {
        const int fd =
            ::openat(at.info.fd(), infoName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        bool written = writeAll(fd, text);
        written = (::close(fd) == 0) && written;
        if (!written) ::unlinkat(at.info.fd(), infoName.c_str(), 0);
        return written;
    }

    void dropRecord(const std::string& infoName, const std::optional<std::string>& text) {
        if (text) dropOwnRecord(at.info.fd(), infoName, *text);
    }

    // Brings what was set aside as `name` back into files/ with its record:
    // the one still in info/ (`ours`: the record under its name there is its
    // own), else `record` (as read before the emptying touched it) written
    // back. Where its name in files/ is taken meanwhile it comes back under
    // another one, with `record`. An entry that never had a record comes back
    // as it was, without one: hidden here it would only fail every later
    // emptying. One whose record is lost and cannot be written back stays set
    // aside, and a record of ours left behind goes. Gives where it is now, as
    // the user reads it, and its name in files/ in `as` when it came back.
    std::string comeBack(const std::string& name, const std::optional<std::string>& record,
                         std::string* as = nullptr, bool ours = true) {
        const std::string infoName = name + std::string(kInfoSuffix);
        const auto stays = [&] {
            dropRecord(infoName, record);
            return shownAside() + name;
        };
        if (!at.files || !at.info) return stays();
        struct stat st {};
        const bool hasRecord = ours && ::fstatat(at.info.fd(), infoName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        if (!hasRecord && !record) return comeBackBare(name, as);
        bool wrote = false;
        if (!hasRecord) {
            if (!writeRecord(infoName, *record)) return stays();
            wrote = true;
        }
        if (moveIntoReserved(aside.fd(), name.c_str(), at.files.fd(), name.c_str()) == 0) return cameBack(name, as);
        if (errno != EEXIST || !record) {
            if (wrote) ::unlinkat(at.info.fd(), infoName.c_str(), 0);
            return stays();
        }
        // Another entry holds the name now: ours never stood beside it.
        dropRecord(infoName, record);
        for (int n = 2; n < 100000; ++n) {
            const std::string other = trashName(name, n);
            const std::string otherInfo = other + std::string(kInfoSuffix);
            if (!writeRecord(otherInfo, *record)) {
                if (errno == EEXIST) continue;
                break;
            }
            if (moveIntoReserved(aside.fd(), name.c_str(), at.files.fd(), other.c_str()) == 0)
                return cameBack(other, as);
            const int err = errno;
            ::unlinkat(at.info.fd(), otherInfo.c_str(), 0);
            if (err != EEXIST) break;
        }
        return shownAside() + name;
    }

    // comeBack for an entry that never had a record: under its own name or
    // the next free numbered one. The name is reserved first by a record
    // made with O_EXCL, as for every move into files/, so no other program
    // trashing meanwhile is given it; once the entry is there, that record
    // goes (while it still reads as written) and the entry is as it was.
    std::string comeBackBare(const std::string& name, std::string* as) {
        const std::string reserved = "[Trash Info]\nX-Kestrova-Move=" + moveMark() + "\n";
        for (int n = 1; n < 100000; ++n) {
            const std::string other = n == 1 ? name : trashName(name, n);
            const std::string otherInfo = other + std::string(kInfoSuffix);
            if (!writeRecord(otherInfo, reserved)) {
                if (errno == EEXIST) continue;
                break;
            }
            const int moved = moveIntoReserved(aside.fd(), name.c_str(), at.files.fd(), other.c_str());
            const int err = errno;
            dropOwnRecord(at.info.fd(), otherInfo, reserved);
            if (moved == 0) return cameBack(other, as);
            if (err != EEXIST) break;
        }
        return shownAside() + name;
    }

    std::string cameBack(const std::string& now, std::string* as) const {
        if (as) *as = now;
        return shownFiles() + now;
    }

    // Removes what was set aside as `name` (`shown` to the user). Its record
    // stays in info/ until the entry's last step (a file's unlink, a
    // folder's own removal once all below it went), so the name stays taken
    // and a stop inside a folder keeps it (the record is ours unless another
    // entry holds its name in files/ by now; `justSetAside`: none can). With
    // `trashed`, only that very entry: another one that took its name goes
    // back, and so does one that cannot be told apart. What will not go comes
    // back to files/ with its record, and so does an entry that is not the
    // trash's own: hidden here it would only fail every later emptying. The
    // problem is named where the entry is then. What went is counted into
    // `freed`. `was`: the entry as noted before its set-aside, noted again
    // where it comes back.
    Took removeSetAside(const std::string& name, const std::string& shown, TrashFreed& freed, bool justSetAside = false,
                        const TrashedEntry* trashed = nullptr, const TrashedEntry* was = nullptr) {
        const auto f = trashFactsOf(aside.fd(), name.c_str(), trashed != nullptr);
        if (!f) {
            if (errno == ENOENT) return Took::gone;
            left(errno, shown);
            return Took::stayed;
        }
        const std::string infoName = name + std::string(kInfoSuffix);
        struct stat there {};
        const bool ours = justSetAside || !at.files ||
                          (::fstatat(at.files.fd(), name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT);
        std::optional<std::string> record;
        if (ours && at.info) record = SmallFile::readAt(at.info.fd(), infoName, SmallFile::kShortTextCap);
        const auto back = [&] {
            std::string as;
            std::string now = comeBack(name, record, &as, ours);
            if (!as.empty() && was && renotes) {
                TrashedEntry again{shownFiles() + as};
                noteIdentity(again, at.files.fd(), as.c_str());
                renotes->add(*was, again);
            }
            return now;
        };
        if (trashed) {
            switch (identityOf(*f, aside.fd(), name.c_str(), *trashed, true)) {
                case Identity::same: break;
                case Identity::other: back(); return Took::replaced;
                case Identity::unknown: back(); return Took::unknown;
            }
            // And its record, which another program may have replaced with
            // the entry since it was looked at.
            if (!trashed->record.empty() && at.info) {
                switch (recordStill(at.info.fd(), infoName, *trashed, {})) {
                    case Still::there: break;
                    case Still::changed:
                    case Still::gone: back(); return Took::replaced;
                    case Still::unknown: back(); return Took::unknown;
                }
            }
        }
        // Something mounted there is not the trash's: never entered nor removed.
        if (!place.holds(*f)) {
            const std::string now = back();
            left(EXDEV, now, foreignProblem(spoken(now), *f, place));
            return Took::stayed;
        }
        // Its record goes just before its last step, so a stop anywhere never
        // leaves a record whose entry is gone; it is written back when that
        // step fails.
        const auto lastStep = [&] {
            if (ours) dropRecord(infoName, record);
        };
        int err = 0;
        std::string problem, problemAt;  // what clearFolder met, and where below `shown`
        if (!f->folder()) {
            lastStep();
            err = freed.unlinkFile(aside, name.c_str(), *f);
            if (err == ENOENT) err = 0;
        } else if (auto sub = openToEmpty(aside, name.c_str(), *f, place)) {
            err = clearFolder(*sub, place, freed, problem, problemAt, shown + "/");
            sub.reset();
            if (!err) {
                lastStep();
                if (::unlinkat(aside.fd(), name.c_str(), AT_REMOVEDIR) == 0)
                    freed.went(*f, f->allocated);
                else if (errno != ENOENT)
                    err = errno;
            }
        } else {
            err = errno;
        }
        if (!err) return Took::removed;
        // Stopped on the way out too: what is left is in the trash, whole.
        const std::string now = back();
        if (problem.empty())
            problem = failedAt(spoken(now), err);
        else
            problem = spoken(now + problemAt.substr(std::min(shown.size(), problemAt.size()))) + problem;
        left(err, now, problem);
        return Took::stayed;
    }

    // Removes the entry `name` of files/ with its record: set aside, then
    // removed, its record just before the last step. Wherever the process
    // ends, the trash is whole: each entry in files/ with its record, each
    // record with its entry, but for the one entry set aside (with its
    // record or without), which the next emptying removes (finishSetAside).
    // With `trashed`, only that very entry.
    Took remove(const std::string& name, TrashFreed& freed, const TrashedEntry* trashed = nullptr) {
        // As it stands before our own renames change it, to know it again
        // where it comes back.
        TrashedEntry was{shownFiles() + name};
        noteIdentity(was, at.files.fd(), name.c_str());
        for (int tries = 0;; ++tries) {
            if (moveIntoReserved(at.files.fd(), name.c_str(), aside.fd(), name.c_str()) == 0) break;
            if (errno == ENOENT) return Took::gone;
            // What a stopped emptying left under this name goes first.
            if (errno == EEXIST && tries == 0) {
                TrashFreed leftover(extents);
                if (removeSetAside(name, shownAside() + name, leftover) == Took::stayed) return Took::stayed;
                continue;
            }
            left(errno, shownFiles() + name);
            return Took::stayed;
        }
        return removeSetAside(name, shownFiles() + name, freed, true, trashed, was.noted() ? &was : nullptr);
    }

    // Finishes what an emptying stopped part-way left set aside.
    void finishSetAside() {
        std::vector<std::string> names;
        if (!listNames(aside, names)) {
            noteText(errno, TrashProblems::trashNotEmptied(folder, errno));
            return;
        }
        TrashFreed leftover(extents);
        for (const auto& name : names) {
            if (Quitting::begun()) {
                noteText(ECANCELED, TrashProblems::trashNotEmptied(folder, ECANCELED));
                return;
            }
            removeSetAside(name, shownAside() + name, leftover);
        }
    }

    std::string shownFiles() const { return folder + "/files/"; }
    std::string shownAside() const { return folder + "/" + kSetAside + "/"; }

    // Opens the trash at `path` to empty it: false with `error` set when it
    // may not be emptied, `none` when there is no trash at all.
    bool start(std::mutex& lock, HeldTrash& held, const std::string& path, bool& none, std::string* error) {
        folder = path;
        switch (openTrash(lock, held, folder, false, at.trash)) {
            case Own::open: break;
            case Own::missing: none = true; return true;
            case Own::link: setError(error, linkProblem(folder)); return false;
            case Own::replaced: setError(error, replacedProblem()); return false;
            case Own::covered: setError(error, coveredProblem(folder)); return false;
            case Own::elsewhere: setError(error, elsewhereProblem(held)); return false;
            case Own::unreachable: setError(error, unreachableProblem(held)); return false;
            case Own::notFolder: errno = ENOTDIR; [[fallthrough]];
            case Own::failed: setError(error, TrashProblems::trashNotEmptied(folder, errno)); return false;
        }
        const auto trash = trashFactsOf(at.trash.fd(), "");
        if (!trash) {
            setError(error, TrashProblems::trashNotEmptied(folder, errno));
            return false;
        }
        place = Place{trash->dev, trash->mountId};
        extents = FileClone::extentsBelow(at.trash.fd());
        // No files/ or info/: nothing of that kind to empty. Each that is
        // there lies on the trash's own mount before anything in it is touched.
        const auto open = [&](const char* part, bool make, Folder& out) {
            const Own how = openOwn(at.trash.fd(), part, make, out);
            const int err = errno;
            const std::string shown = folder + "/" + part;
            if (how == Own::open) {
                const auto f = trashFactsOf(out.fd(), "");
                if (f && place.holds(*f)) return true;
                setError(error, f ? foreignProblem(shown, *f, place) : failedAt(shown, errno));
                return false;
            }
            if (how == Own::missing && !make) return true;
            // The set-aside folder is ours alone: what stands in its place only blocks the way.
            if (make && (how == Own::link || how == Own::notFolder))
                setError(error, inTheWayProblem(shown, how == Own::link));
            else if (how == Own::link)
                setError(error, linkProblem(shown));
            else if (make)  // the set-aside folder, which no file manager shows: the Trash's own failure
                setError(error, TrashProblems::trashNotEmptied(folder, err));
            else
                setError(error, failedAt(shown, how == Own::notFolder ? ENOTDIR : err));
            return false;
        };
        return open("files", false, at.files) && open("info", false, at.info) && open(kSetAside, true, aside);
    }

    // The outcome, with `error` set to the first problem.
    bool finish(std::string* error) {
        // Cached folder sizes describe entries that are gone now.
        ::unlinkat(at.trash.fd(), "directorysizes", 0);
        if (firstError) setError(error, failed + TrashProblems::alsoLeft(alsoLeft));
        return firstError == 0;
    }
};

}  // namespace

struct Trash::Held {
    std::mutex lock;
    HeldTrash folder;
    TrashRenotes renotes;
    std::uint64_t holding = 0;  // of the home `folder` was held in
};

void Trash::holdFor(std::uint64_t holding) {
    std::lock_guard guard(held_->lock);
    if (holding <= held_->holding) return;
    held_->holding = holding;
    held_->folder = HeldTrash{};
}

Trash::Trash(std::string trashFolder, std::string userHome)
    : folder_(PathText::withoutTrailingSlashes(std::move(trashFolder))),
      userHome_(std::move(userHome)),
      held_(std::make_shared<Held>()) {}

std::optional<TrashedEntry> Trash::moveToTrash(const std::string& path, std::string* error) {
    return moveToTrash(PinnedEntry::byPath(path), error);
}

std::optional<TrashedEntry> Trash::moveToTrash(const PinnedEntry& entry, std::string* error) {
    if (entry.path.empty() || entry.path.front() != '/') {
        setError(error, "Only absolute paths can be moved to the Trash.");
        return std::nullopt;
    }
    if (!entry.stat()) {
        setError(error, "It is not there any more.");
        return std::nullopt;
    }
    Opened at;
    if (!openFolders(held_->lock, held_->folder, folder_, true, at, error)) return std::nullopt;
    const std::string stored = PathText::withoutTrailingSlashes(entry.path);
    const std::string& base = entry.name;
    const std::string info = recordText(stored);
    for (int n = 1; n < 100000; ++n) {
        const std::string name = trashName(base, n);
        const std::string infoName = name + std::string(kInfoSuffix);
        // The .trashinfo made with O_EXCL reserves the name against other
        // programs trashing at the same time.
        int fd = ::openat(at.info.fd(), infoName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            const int err = errno;
            if (err == EEXIST) continue;
            setError(error, TrashProblems::recordNotWritten(base, infoFolder(), err));
            return std::nullopt;
        }
        bool written = writeAll(fd, info);
        written = (::close(fd) == 0) && written;
        if (!written) {
            int err = errno;
            ::unlinkat(at.info.fd(), infoName.c_str(), 0);
            setError(error, TrashProblems::recordNotWritten(base, infoFolder(), err));
            return std::nullopt;
        }
        // Its name reserved by the record: whatever stands at the old name
        // now moves whole, never deleted.
        if (moveIntoReserved(entry.parent.fd(), base.c_str(), at.files.fd(), name.c_str()) == 0) {
            TrashedEntry moved{filesFolder() + "/" + name};
            moved.record = info;
            // What the move took, as it lies in the trash: only this goes back.
            noteIdentity(moved, at.files.fd(), name.c_str());
            return moved;
        }
        int err = errno;
        // A record without its entry would put back nothing.
        ::unlinkat(at.info.fd(), infoName.c_str(), 0);
        if (err == EEXIST) continue;  // an entry without .trashinfo holds the name
        setError(error, notMovedProblem(
                            entry, at.files.fd(), err,
                            userHome_.empty() ? homeOfTrash(folder_) : FileFacts::resolvedOr(userHome_)));
        return std::nullopt;
    }
    setError(error, "The Trash has no free name for \xE2\x80\x9C" + base + "\xE2\x80\x9D.");
    return std::nullopt;
}

bool Trash::putBack(const TrashedEntry& trashed, const std::string& originalPath, std::string* error) {
    return putBack(trashed, PinnedEntry::byPath(originalPath), error);
}

bool Trash::putBack(const TrashedEntry& trashed, const PinnedEntry& original, std::string* error) {
    if (!original.parent || original.name.empty()) {
        setError(error, "The folder it was in is not there any more.");
        return false;
    }
    // A put-back stopped between its two steps left the entry itself there,
    // still linked in the Trash.
    const bool taken = original.stat().has_value();
    const auto somethingNew = [&] {
        setError(error, "Something new is already where it was.");
        return false;
    };
    if (taken) {
        const auto f = trashFactsOf(original.parent.fd(), original.name.c_str());
        if (!f || f->folder() || f->links < 2) return somethingNew();
    }
    const std::string name(PathText::below(trashed.path, filesFolder()));
    if (name.empty() || name.find('/') != std::string::npos) {
        setError(error, "It could not be put back: it is not in the Trash.");
        return false;
    }
    Opened at;
    if (!openFolders(held_->lock, held_->folder, folder_, false, at, error)) return false;
    const TrashedEntry now = held_->renotes.current(trashed);
    const std::string nowName(PathText::below(now.path, filesFolder()));
    const Still still = stillTrashed(at, nowName, now, original.path, taken);
    if (taken) {
        const auto inTrash = trashFactsOf(at.files.fd(), nowName.c_str(), true);
        const auto back = trashFactsOf(original.parent.fd(), original.name.c_str(), true);
        if (still != Still::there || !inTrash || !back || back->folder() || back->links < 2 ||
            back->dev != inTrash->dev || back->inode != inTrash->inode)
            return somethingNew();
        // Back already: what is left is its name in the Trash, and its record
        // while it still reads as written for this move.
        if (::unlinkat(at.files.fd(), nowName.c_str(), 0) != 0 && errno != ENOENT) {
            setError(error, TrashProblems::notPutBack(errno));
            return false;
        }
        const std::string infoName = nowName + std::string(kInfoSuffix);
        if (!trashed.record.empty())
            dropOwnRecord(at.info.fd(), infoName, trashed.record);
        else
            ::unlinkat(at.info.fd(), infoName.c_str(), 0);
        return true;
    }
    switch (still) {
        case Still::there: break;
        case Still::unknown: setError(error, TrashProblems::notToldApart()); return false;
        case Still::changed:
        case Still::gone: setError(error, "It is not in the Trash any more."); return false;
    }
    // Never over what took its place since the look above.
    if (moveOutToUserFolder(at.files.fd(), nowName.c_str(), original.parent.fd(), original.name.c_str()) != 0) {
        const int err = errno;
        const auto inTrash = trashFactsOf(at.files.fd(), nowName.c_str(), true);
        const auto back = trashFactsOf(original.parent.fd(), original.name.c_str(), true);
        // Stopped after its link: back in place, and still in the Trash.
        if (inTrash && back && !back->folder() && back->dev == inTrash->dev && back->inode == inTrash->inode)
            setError(error, TrashProblems::backButStillInTrash(err));
        // Without /proc the kernel let it be linked no other way.
        else if (err == ENOENT && inTrash && ::access("/proc/self/fd", F_OK) != 0)
            setError(error, TrashProblems::notPutBackWithoutProc());
        else
            setError(error, TrashProblems::notPutBack(err));
        return false;
    }
    // Its record goes while it still reads as written for this move (an
    // entry known without that text, by its name).
    const std::string infoName = nowName + std::string(kInfoSuffix);
    if (!trashed.record.empty())
        dropOwnRecord(at.info.fd(), infoName, trashed.record);
    else
        ::unlinkat(at.info.fd(), infoName.c_str(), 0);
    return true;
}

bool Trash::empty(std::string* error) {
    Emptying emptying;
    bool none = false;
    if (!emptying.start(held_->lock, held_->folder, folder_, none, error)) return false;
    if (none) return true;
    emptying.renotes = &held_->renotes;
    emptying.finishSetAside();
    std::vector<std::string> names;
    if (emptying.at.files && !listNames(emptying.at.files, names)) emptying.note(errno, folder_ + "/files");
    TrashFreed freed(emptying.extents);
    for (const auto& name : names) {
        // On the way out the emptying stops at the next entry.
        if (Quitting::begun()) {
            emptying.note(ECANCELED, folder_ + "/files");
            break;
        }
        emptying.remove(name, freed);
    }
    // Then the records of entries that are gone, whoever left them. This
    // never stops on the way out: it touches only records.
    dropOrphanRecords(emptying.at);
    if (emptying.at.files) held_->renotes.prune(emptying.at.files.fd());
    return emptying.finish(error);
}

bool Trash::expunge(const std::map<std::string, TrashedEntry>& entries, std::string* error, Expunged* done) {
    Expunged tally;
    const auto told = [&](bool ok) {
        if (done) *done = tally;
        return ok;
    };
    Emptying emptying;
    bool none = false;
    if (!emptying.start(held_->lock, held_->folder, folder_, none, error)) {
        tally.notReached = static_cast<int>(entries.size());
        return told(false);
    }
    if (none) {
        tally.gone = static_cast<int>(entries.size());
        return told(true);
    }
    emptying.renotes = &held_->renotes;
    emptying.finishSetAside();
    TrashFreed freed(emptying.extents);
    for (const auto& [original, given] : entries) {
        if (Quitting::begun()) {
            emptying.note(ECANCELED, folder_ + "/files");
            break;
        }
        const TrashedEntry trashed = held_->renotes.current(given);
        const std::string name(PathText::below(trashed.path, filesFolder()));
        if (name.empty() || name.find('/') != std::string::npos || !emptying.at.files || !emptying.at.info) {
            ++tally.gone;
            continue;
        }
        // Gone or another entry under its name by now: not this one to remove.
        switch (stillTrashed(emptying.at, name, trashed, original)) {
            case Still::gone: ++tally.gone; continue;
            case Still::changed: ++tally.changed; continue;
            case Still::unknown: ++tally.unsure; continue;
            case Still::there: break;
        }
        switch (emptying.remove(name, freed, &trashed)) {
            case Emptying::Took::removed: ++tally.removed; break;
            case Emptying::Took::gone: ++tally.gone; break;
            case Emptying::Took::replaced: ++tally.changed; break;
            case Emptying::Took::unknown: ++tally.unsure; break;
            case Emptying::Took::stayed: break;
        }
    }
    if (emptying.at.files) held_->renotes.prune(emptying.at.files.fd());
    tally.freed = freed.total();
    return told(emptying.finish(error));
}

}  // namespace kestrova
