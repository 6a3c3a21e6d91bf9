#include "platform/HomeMounts.h"

#include "platform/Folder.h"
#include "platform/MountTable.h"
#include "platform/PathText.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <climits>
#include <cstdlib>
#include <algorithm>
#include <map>

namespace kestrova {

namespace {

std::string resolvedOr(const std::string& path) {
    char buf[PATH_MAX];
    return ::realpath(path.c_str(), buf) ? std::string(buf) : path;
}

std::string joined(const std::string& folder, std::string_view rest) {
    if (rest.empty()) return folder;
    return (folder == "/" ? folder : folder + "/") + std::string(rest);
}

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

}  // namespace

std::vector<std::string> HomeMounts::sourceFolders(const MountEntry& mount) {
    std::vector<std::string> named;
    if (mount.fsType == "overlay") {
        if (const auto lower = mount.option("lowerdir"))
            for (std::string_view rest = *lower; !rest.empty();) {
                const auto colon = rest.find(':');
                named.emplace_back(rest.substr(0, colon));
                if (colon == std::string_view::npos) break;
                rest.remove_prefix(colon + 1);
            }
        if (const auto upper = mount.option("upperdir")) named.push_back(*upper);
    } else if (mount.fuse() || mount.fsType == "ecryptfs") {
        // CryFS names its folder "cryfs@/path"; sshfs's "user@host:/path" names none here.
        std::string source = mount.source;
        if (const auto at = source.find("@/"); !source.starts_with("/") && at != std::string::npos &&
                                               source.find_first_of("/:") == at + 1)
            source.erase(0, at + 1);
        if (source.starts_with("/")) named.push_back(source);
    }
    std::vector<std::string> folders;
    for (const auto& name : named) {
        struct stat st {};
        // One out of sight leaves what it shows unknown.
        if (::stat(name.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
        folders.push_back(resolvedOr(name));
    }
    return folders;
}

std::string HomeMounts::asHomeReads(const std::string& path) const {
    return path == real_ ? home_ : joined(home_, PathText::below(path, real_));
}

HomeMounts HomeMounts::read(const std::string& home, const MountTable& mounts) {
    HomeMounts h;
    h.home_ = PathText::withoutTrailingSlashes(home);
    h.real_ = resolvedOr(h.home_);
    std::vector<Frame> frames{{h.real_, mountHolding(h.real_, mounts), false}};
    // A FUSE home that shows a folder path by path shows the mounts below it too.
    if (const auto& own = frames.front().mount; own && own->fuse())
        if (const auto source = sourceFolders(*own); source.size() == 1) {
            const std::string shown = joined(source.front(), std::string_view(inFileSystem(*own, h.real_)).substr(1));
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
            const auto st = Folder::statMountPoint(e.mountPoint);
            if (!st) continue;
            const std::string at = asHome(e.mountPoint);
            if (const auto sources = sourceFolders(e); !sources.empty()) {
                const bool shown = std::all_of(sources.begin(), sources.end(), [&](const std::string& s) {
                    return PathText::isSameOrInside(s, frame.real) && !PathText::isSameOrInside(s, e.mountPoint);
                });
                if (shown) {
                    h.views_.push_back({at, std::nullopt});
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
                    if (own != e.mountPoint && there && there->device == st->device && there->inode == st->inode &&
                        !there->mountRoot) {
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
