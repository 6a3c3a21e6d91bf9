/*
 * Helpers that show the Trash tests what is on disk and prepare inode flags and file systems for
 * them. contentsOf builds on names to set trashed entries beside their records, and InodeFlag uses
 * changeFlag both to set a flag and to undo it.
 */
#include "tests/platform/TrashFixtures.h"

#include "platform/Trash.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <algorithm>

namespace kestrova::test {

bool isEmptyFolder(const std::string& folder) {
    DIR* d = ::opendir(folder.c_str());
    // A missing or unreadable folder answers false, the same as one with entries.
    if (!d) return false;
    int n = 0;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") ++n;
    }
    ::closedir(d);
    return n == 0;
}

bool present(const std::string& path) {
    struct stat st {};
    // lstat does not follow a link, so a dangling symlink is present.
    return ::lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> names(const std::string& folder) {
    std::vector<std::string> out;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d))
            if (std::string n = e->d_name; n != "." && n != "..") out.push_back(n);
        ::closedir(d);
    }
    // readdir promises no order.
    std::sort(out.begin(), out.end());
    return out;
}

Contents contentsOf(const Trash& trash) {
    Contents c;
    for (const auto& name : names(trash.filesFolder())) c.entries.insert(name);
    const std::string suffix = ".trashinfo";
    for (const auto& name : names(trash.infoFolder())) {
        EXPECT_TRUE(name.ends_with(suffix)) << name;
        // "a.txt.trashinfo" has 15 characters and the suffix 10, so the first 5 stay: "a.txt", the
        // entry's own name.
        c.records.insert(name.substr(0, name.size() - suffix.size()));
    }
    return c;
}

namespace {

bool changeFlag(const std::string& path, int flag, bool on) {
    // Read-only, since an immutable file cannot be opened for writing even to clear its flag.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    // The ioctl writes the whole set of flags, so the others are carried over.
    flags = on ? flags | flag : flags & ~flag;
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

InodeFlag::~InodeFlag() {
    for (const auto& path : paths_) changeFlag(path, flag_, false);
}

bool InodeFlag::set(const std::string& path) {
    if (!changeFlag(path, flag_, true)) return false;
    // Recorded only once set, so the destructor leaves paths that failed alone.
    paths_.push_back(path);
    return true;
}

struct statx statxOf(const std::string& path) {
    struct statx sx {};
    ::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx);
    return sx;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the type's namespace.
void PrintTo(const CloningFileSystem& fs, std::ostream* out) { *out << fs.name; }

CloningFileSystem reflinkedXfs() { return {"xfs", "/usr/sbin/mkfs.xfs", {"-q", "-f", "-m", "reflink=1"}, 512}; }

CloningFileSystem btrfs() { return {"btrfs", "/usr/sbin/mkfs.btrfs", {"-q", "-f"}, 200}; }

}  // namespace kestrova::test
