/*
 * Takes down what identifies an entry just moved into the trash, and later decides whether the
 * entry under that name is still the same one. noteIdentity() fills a TrashedEntry from fresh
 * statx facts, adding a weaker mark only where the stronger one is missing; identityOf() compares
 * new facts with those marks in the same order and stops at the first that settles it. Both read
 * through trashFactsOf() and fileHandleOf(), where replaceable readers may alter the result; those
 * readers are one unlocked object for the whole process.
 */
#include "platform/TrashedEntry.h"

#include "platform/Folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <utility>

namespace kestrova {

namespace {

std::optional<TrashFacts> realFactsOf(int fd, const char* name, bool fresh) {
    struct statx sx {};
    const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (*name ? 0 : AT_EMPTY_PATH) |
                      (fresh ? AT_STATX_FORCE_SYNC : AT_STATX_SYNC_AS_STAT);
    const unsigned mask = STATX_TYPE | STATX_MODE | STATX_UID | STATX_NLINK | STATX_INO | STATX_BLOCKS |
                          STATX_SIZE | STATX_BTIME | STATX_CTIME | STATX_MTIME | STATX_MNT_ID;
    if (::statx(fd, name, flags, mask, &sx) != 0) return std::nullopt;
    TrashFacts f;
    f.dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    f.inode = sx.stx_ino;
    f.mode = sx.stx_mode;
    f.uid = sx.stx_uid;
    f.links = sx.stx_nlink;
    // statx counts blocks of 512 bytes whatever the file system's own block size: 8 blocks are
    // 4096 bytes.
    f.allocated = static_cast<std::int64_t>(sx.stx_blocks) * 512;
    f.size = static_cast<std::int64_t>(sx.stx_size);
    // The bit is clear where the file system gives no birth time; taking the zero fields then
    // would give unrelated entries the same birth time.
    if (sx.stx_mask & STATX_BTIME) f.born = FileTime{sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec};
    f.changed = FileTime{sx.stx_ctime.tv_sec, sx.stx_ctime.tv_nsec};
    f.modified = FileTime{sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec};
    f.mountRoot = isMountRoot(sx);
    if (sx.stx_mask & STATX_MNT_ID) f.mountId = sx.stx_mnt_id;
    return f;
}

// ext4, XFS, btrfs and tmpfs put the inode's generation in the handle, which
// a reused inode number does not repeat.
std::string realHandleOf(int fd, const char* name) {
    struct {
        struct file_handle head;
        unsigned char bytes[MAX_HANDLE_SZ];
    } h{};
    // Goes in as the room available and comes back as the handle's real length, which is what gets
    // appended below.
    h.head.handle_bytes = MAX_HANDLE_SZ;
    int mountId = 0;
    if (::name_to_handle_at(fd, name, &h.head, &mountId, *name ? 0 : AT_EMPTY_PATH) != 0) return {};
    std::string out(reinterpret_cast<const char*>(&h.head.handle_type), sizeof h.head.handle_type);
    out.append(reinterpret_cast<const char*>(h.head.f_handle), h.head.handle_bytes);
    return out;
}

// A FUSE server names its handles after the node it gave the file, and
// may number an inode anew when the kernel has forgotten it (exfat-fuse
// does): there neither says anything of the file.
bool onFuse(int fd) {
    constexpr long kFuseMagic = 0x65735546;
    struct statfs fs {};
    return ::fstatfs(fd, &fs) == 0 && fs.f_type == kFuseMagic;
}

IdentityReaders& readers() {
    static IdentityReaders stand;
    return stand;
}

}  // namespace

bool TrashFacts::folder() const { return S_ISDIR(mode); }

std::optional<TrashFacts> trashFactsOf(int fd, const char* name, bool fresh) {
    auto facts = realFactsOf(fd, name, fresh);
    if (facts && readers().facts) readers().facts(*facts);
    return facts;
}

std::string fileHandleOf(int fd, const char* name) {
    auto handle = realHandleOf(fd, name);
    if (readers().handle) readers().handle(handle);
    return handle;
}

void setIdentityReaders(IdentityReaders stand) { readers() = std::move(stand); }

void noteIdentity(TrashedEntry& moved, int fd, const char* name) {
    // Marks of an earlier noting are dropped before the read, so if statx fails the type stays 0
    // and identityOf() answers unknown instead of comparing stale values.
    TrashedEntry noted{moved.path};
    noted.record = moved.record;
    noted.through = moved.through;
    moved = noted;
    const auto f = trashFactsOf(fd, name, true);
    if (!f) return;
    const bool fuse = onFuse(fd);
    moved.device = f->dev;
    moved.inode = f->inode;
    moved.type = f->mode & S_IFMT;
    moved.numberKept = !fuse;
    // Major 0 means an anonymous device number, which a remount may change: 0:45 can come back as
    // 0:52.
    moved.deviceKept = major(f->dev) != 0;
    moved.born = f->born;
    if (!f->born && !fuse) moved.handle = fileHandleOf(fd, name);
    if (!f->born && moved.handle.empty()) {
        moved.changed = f->changed;
        moved.modified = f->modified;
        moved.size = f->size;
    }
}

Identity identityOf(const TrashFacts& f, int fd, const char* name, const TrashedEntry& trashed, bool setAside) {
    if (!trashed.noted()) return Identity::unknown;
    if ((f.mode & S_IFMT) != trashed.type) return Identity::other;
    if (f.dev != trashed.device) {
        // Mounted anew, the home has another device number: the entry is then
        // on the mount of the folder holding it, not on something mounted.
        if (trashed.deviceKept || f.mountRoot) return Identity::other;
        const auto folder = trashFactsOf(fd, "");
        if (!folder) return Identity::unknown;
        // An entry on its folder's own mount passes despite the new device number; without a mount
        // ID that cannot be shown, and it counts as other.
        if (!f.mountId || f.mountId != folder->mountId) return Identity::other;
    }
    if (trashed.numberKept && f.inode != trashed.inode) return Identity::other;
    // A birth time that is missing now compares unequal too, so it gives other, not unknown.
    if (trashed.born) return f.born == trashed.born ? Identity::same : Identity::other;
    if (!trashed.handle.empty()) {
        const std::string now = fileHandleOf(fd, name);
        if (now.empty()) return Identity::unknown;
        return now == trashed.handle ? Identity::same : Identity::other;
    }
    if (!trashed.changed) return Identity::same;  // known by its number alone
    // A set-aside rename moves the change time, so then only the modification time and size are
    // left to tell.
    if (!setAside && f.changed != *trashed.changed) return Identity::other;
    if (f.modified != trashed.modified || f.size != trashed.size) return Identity::other;
    return Identity::same;
}

}  // namespace kestrova
