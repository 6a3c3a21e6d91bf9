#include "platform/HomeMounts.h"

#include "platform/FileFacts.h"
#include "platform/Folder.h"
#include "platform/MountTable.h"
#include "platform/PathText.h"
#include "platform/SilentMounts.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <map>

namespace kestrova {

namespace {

using FileFacts::resolvedOr;
using PathText::joined;

// `path` within its mount's file system.
std::string inFileSystem(const MountEntry& mount, const std::string& path) {
    return joined(mount.root, PathText::below(path, mount.mountPoint));
}

// A folder looked into for mounts: the resolved home, or the folder a FUSE
// home shows it from, where that folder's own mounts show through.
struct Frame {
    std::string real;
    std::optional<MountEntry> mount;  // the mount holding it
    bool through = false;             // seen only through the home's FUSE mount
};

std::optional<MountEntry> mountHolding(const std::string& real, const MountTable& mounts) {
    struct stat st {};
    if (::stat(real.c_str(), &st) != 0) return std::nullopt;
    return mounts.mountOf(real, std::make_pair(major(st.st_dev), minor(st.st_dev)));
}

// An overlay's lowerdir as the kernel writes it (mountinfo's octal escapes
// already undone): layers parted by ':', the data-only ones after "::", and
// a ':', ',' or '\' inside a layer's path kept escaped by a '\', as given.
std::vector<std::string> layersOf(std::string_view value) {
    std::vector<std::string> layers(1);
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            layers.back().push_back(value[++i]);
        } else if (value[i] == ':') {
            if (!layers.back().empty()) layers.emplace_back();
        } else {
            layers.back().push_back(value[i]);
        }
    }
    if (layers.back().empty()) layers.pop_back();
    return layers;
}

// An entry as its folder lists it, no stat of its own.
struct Listed {
    std::string name;
    ino_t inode = 0;
    unsigned char type = DT_UNKNOWN;
};

// The entries of the open folder `fd`, up to `most`; none where it cannot
// be read.
std::optional<std::vector<Listed>> entriesOf(int fd, std::size_t most) {
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    DIR* dir = own < 0 ? nullptr : ::fdopendir(own);
    if (!dir) {
        if (own >= 0) ::close(own);
        return std::nullopt;
    }
    std::vector<Listed> out;
    errno = 0;
    while (out.size() < most) {
        const dirent* d = ::readdir(dir);
        if (!d) break;
        const std::string_view name = d->d_name;
        if (name != "." && name != "..") out.push_back({std::string(name), d->d_ino, d->d_type});
    }
    const bool failed = errno != 0;
    ::closedir(dir);
    if (failed) return std::nullopt;
    return out;
}

// The folder of `within`, on its own file system, that the FUSE `mount`
// shows: the one with its root's inode, which such a view passes on, and its
// modification time and link count (an inode number alone tells one folder
// within one file system only). The view itself is only looked at, never
// listed: its server would list its folder, moving that folder's access
// time. For EncFS, a folder holding its .encfs6.xml. Bounded: past that many
// folders, none. Listing them leaves their access times as they were. No
// mount root is entered: another file system is not searched, and one whose
// server stopped would hold the open.
std::optional<std::string> shownFolder(const MountEntry& mount, const std::string& within) {
    constexpr int kFolder = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    if (SilentMounts::passesOver(mount.mountPoint)) return std::nullopt;
    const Folder view(openKeepingAccessTime(AT_FDCWD, mount.mountPoint.c_str(), kFolder));
    struct stat root {};
    if (!view || ::fstat(view.fd(), &root) != 0 || major(root.st_dev) != mount.major ||
        minor(root.st_dev) != mount.minor)
        return std::nullopt;
    const bool encfs = mount.fsType == "fuse.encfs";
    struct stat base {};
    if (::stat(within.c_str(), &base) != 0 || !S_ISDIR(base.st_mode)) return std::nullopt;
    // Breadth first, so a home's own folders come before deep trees.
    constexpr std::size_t kMostFolders = 20000;
    std::deque<std::string> folders{within};
    for (std::size_t read = 0; !folders.empty() && read < kMostFolders; ++read) {
        const std::string folder = std::move(folders.front());
        folders.pop_front();
        if (folder != within) {
            const auto here = Folder::statMountPoint(folder);
            if (!here || here->mountRoot || here->device != base.st_dev) continue;
        }
        const Folder f(openKeepingAccessTime(AT_FDCWD, folder.c_str(), kFolder));
        struct stat st {};
        if (!f || ::fstat(f.fd(), &st) != 0 || st.st_dev != base.st_dev) continue;
        const auto entries = entriesOf(f.fd(), SIZE_MAX);
        if (!entries) continue;
        if (st.st_ino == root.st_ino && st.st_nlink == root.st_nlink &&
            st.st_mtim.tv_sec == root.st_mtim.tv_sec && st.st_mtim.tv_nsec == root.st_mtim.tv_nsec &&
            (!encfs || std::any_of(entries->begin(), entries->end(),
                                   [](const Listed& e) { return e.name == ".encfs6.xml"; })))
            return folder;
        for (const auto& e : *entries)
            if (e.type == DT_DIR || e.type == DT_UNKNOWN) folders.push_back(joined(folder, e.name));
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::string> HomeMounts::stackedOn(const MountEntry& mount) {
    std::vector<std::string> named;
    if (mount.fsType == "overlay") {
        if (const auto lower = mount.option("lowerdir")) named = layersOf(*lower);
        if (const auto upper = mount.folderOption("upperdir")) named.push_back(*upper);
    } else if (mount.fsType == "ecryptfs" && mount.source.starts_with("/")) {
        named.push_back(mount.source);
    }
    return named;
}

std::vector<std::string> HomeMounts::sourceFolders(const MountEntry& mount, const std::string& within) {
    std::vector<std::string> named;
    if (mount.fsType == "overlay") {
        named = stackedOn(mount);
    } else if (mount.fuse() || mount.fsType == "ecryptfs") {
        // CryFS names its folder "cryfs@/path"; sshfs's "user@host:/path" names none here.
        std::string source = mount.source;
        if (const auto at = source.find("@/");
            !source.starts_with("/") && at != std::string::npos && source.find_first_of("/:") == at + 1)
            source.erase(0, at + 1);
        const bool searched = mount.fuse() && !within.empty() &&
                              (source.starts_with("/") || source.find(':') == std::string::npos);
        struct stat st {};
        if (source.starts_with("/") && (!searched || SilentMounts::passesOver(source) ||
                                        ::stat(source.c_str(), &st) == 0 || errno != ENOENT)) {
            named.push_back(source);
        } else if (searched) {
            if (auto found = shownFolder(mount, within)) return {std::move(*found)};
            return {};
        }
    }
    std::vector<std::string> folders;
    for (const auto& name : named) {
        struct stat st {};
        // One out of sight, or in a mount that did not answer, leaves what it shows unknown.
        if (SilentMounts::passesOver(name) || ::stat(name.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return {};
        folders.push_back(resolvedOr(name));
    }
    return folders;
}

namespace {
// Whether `mount` is placed without its folders: not FUSE, a network place
// ("host:/path", "remote:"), or a disk a FUSE driver serves.
bool placedWithoutFolders(const MountEntry& mount) {
    if (!mount.fuse()) return true;
    if (!mount.source.starts_with("/") && mount.source.find(':') != std::string::npos) return true;
    struct stat st {};
    return mount.source.starts_with("/dev/") && ::stat(mount.source.c_str(), &st) == 0 && S_ISBLK(st.st_mode);
}
}  // namespace

bool HomeMounts::placed(const MountEntry& mount, const std::string& within) {
    return placedWithoutFolders(mount) || !sourceFolders(mount, within).empty();
}

bool HomeMounts::placed(const MountEntry& mount) const {
    if (const auto known = placedAt_.find(mount.mountPoint); known != placedAt_.end()) return known->second;
    return placed(mount, real_);
}

std::string HomeMounts::asHomeReads(const std::string& path) const {
    return path == real_ ? home_ : joined(home_, PathText::below(path, real_));
}

HomeMounts HomeMounts::read(const std::string& home, const MountTable& mounts, const SilentMounts* leftOut) {
    HomeMounts h;
    h.home_ = PathText::withoutTrailingSlashes(home);
    h.real_ = resolvedOr(h.home_);
    std::vector<Frame> frames{{h.real_, mountHolding(h.real_, mounts), false}};
    // A FUSE home that shows a folder path by path shows the mounts below it too.
    if (const auto& own = frames.front().mount; own && own->fuse())
        if (const auto source = sourceFolders(*own); source.size() == 1) {
            const std::string shown =
                joined(source.front(), std::string_view(inFileSystem(*own, h.real_)).substr(1));
            frames.push_back({shown, mountHolding(shown, mounts), true});
        }

    const auto& entries = mounts.entries();
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::size_t> twice;  // device, inode -> index in groups
    std::vector<ShownTwice> groups;
    for (const Frame& frame : frames) {
        twice.clear();
        const auto asHome = [&](const std::string& path) {
            return path == frame.real ? h.home_ : joined(h.home_, PathText::below(path, frame.real));
        };
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const MountEntry& e = entries[i];
            if (!PathText::isInside(e.mountPoint, frame.real)) continue;
            // Hidden by a later mount at the same place.
            if (std::any_of(entries.begin() + static_cast<std::ptrdiff_t>(i) + 1, entries.end(),
                            [&](const MountEntry& later) { return later.mountPoint == e.mountPoint; }))
                continue;
            const std::string at = asHome(e.mountPoint);
            if (leftOut && leftOut->covers(at)) continue;
            const auto st = Folder::statMountPoint(e.mountPoint);
            if (!st) continue;
            const auto sources = sourceFolders(e, frame.real);
            if (e.fuse() && frame.real == h.real_)
                h.placedAt_[e.mountPoint] = placedWithoutFolders(e) || !sources.empty();
            if (!sources.empty()) {
                const bool shown = std::all_of(sources.begin(), sources.end(), [&](const std::string& s) {
                    return PathText::isSameOrInside(s, frame.real) &&
                           !PathText::isSameOrInside(s, e.mountPoint);
                });
                if (shown) {
                    std::vector<std::string> shows;
                    for (const auto& s : sources) shows.push_back(asHome(s));
                    h.views_.push_back({at, std::nullopt, std::move(shows)});
                    continue;
                }
            }
            const auto& base = frame.mount;
            if (base && e.major == base->major && e.minor == base->minor) {
                // A kernel bind of the file system the frame lies on.
                const std::string frameInFs = inFileSystem(*base, frame.real);
                if (PathText::isSameOrInside(frameInFs, e.root)) {
                    h.views_.push_back({at, e.root == frameInFs ? std::optional(h.home_) : std::nullopt});
                    continue;
                }
                if (PathText::isInside(e.root, frameInFs)) {
                    // Its own place counts it, where the frame shows it there.
                    const std::string own = joined(frame.real, PathText::below(e.root, frameInFs));
                    const auto there = Folder::statPath(own, StatWant::type);
                    if (own != e.mountPoint && there && there->device == st->device &&
                        there->inode == st->inode && !there->mountRoot) {
                        h.views_.push_back({at, asHome(own)});
                        continue;
                    }
                }
            }
            auto [it, first] = twice.try_emplace({st->device, st->inode}, groups.size());
            if (first) groups.emplace_back();
            groups[it->second].push_back(at);
            if (frame.through && first && !(base && e.major == base->major && e.minor == base->minor))
                h.shownThrough_.push_back({at, e.mountPoint, st->device});
        }
        for (auto& group : groups)
            if (group.size() >= 2) h.shownTwice_.push_back(std::move(group));
        groups.clear();
    }
    return h;
}

}  // namespace kestrova
