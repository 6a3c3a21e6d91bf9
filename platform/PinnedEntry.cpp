#include "platform/PinnedEntry.h"

#include "platform/MountTable.h"
#include "platform/PathText.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

namespace kestrova {

namespace {
constexpr int kPathFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

Folder walkBelow(const Folder& root, std::string_view rest, const MountsBelow* crossable, std::string* coveredAt,
                 std::string* goneAt);
}  // namespace

PinnedEntry PinnedEntry::byPath(const std::string& path) {
    PinnedEntry e;
    e.path = PathText::withoutTrailingSlashes(path);
    e.name = PathText::lastComponent(e.path);
    const std::string parent = PathText::parent(e.path);
    if (!parent.empty()) e.parent = Folder(::open(parent.c_str(), kPathFlags));
    return e;
}

std::optional<EntryStat> PinnedEntry::stat() const {
    if (name.empty()) return std::nullopt;
    return parent.stat(name.c_str(), StatWant::type);
}

Folder openBelow(const std::string& root, std::string_view rest) {
    return openBelow(Folder(::open(root.c_str(), kPathFlags)), rest);
}

Folder openBelow(const Folder& root, std::string_view rest) {
    return walkBelow(root, rest, nullptr, nullptr, nullptr);
}

Folder openBelow(const Folder& root, std::string_view rest, const MountsBelow& crossable, std::string* coveredAt,
                 std::string* goneAt) {
    return walkBelow(root, rest, &crossable, coveredAt, goneAt);
}

namespace {

// Whether `child` lies on another mount than `parent`: by the kernel's mount
// ids, else by device and mount root where it gives none.
bool crosses(const Folder& parent, const Folder& child) {
    const auto a = mountIdOf(parent.fd()), b = mountIdOf(child.fd());
    if (a && b) return *a != *b;
    const auto p = parent.stat("", StatWant::type), c = child.stat("", StatWant::type);
    return !p || !c || p->device != c->device || c->mountRoot;
}

// openBelow, entering only the mounts of `crossable` where given, and each
// where it was.
Folder walkBelow(const Folder& root, std::string_view rest, const MountsBelow* crossable, std::string* coveredAt,
                 std::string* goneAt) {
    Folder at(root ? ::fcntl(root.fd(), F_DUPFD_CLOEXEC, 0) : -1);
    std::string below;
    while (at && !rest.empty()) {
        const auto slash = rest.find('/');
        const std::string part(rest.substr(0, slash));
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.empty()) continue;
        if (part == "." || part == "..") {
            errno = EINVAL;
            return Folder();
        }
        // With O_PATH, O_NOFOLLOW alone would open a link itself; O_DIRECTORY
        // turns that into ENOTDIR.
        Folder next(::openat(at.fd(), part.c_str(), kPathFlags | O_NOFOLLOW));
        below.append(below.empty() ? "" : "/").append(part);
        // Told by the folder opened, so a mount made after the open changes
        // nothing of where the walk went.
        if (next && crossable && crosses(at, next) && !crossable->has(below, next.fd())) {
            if (coveredAt) *coveredAt = below;
            errno = EXDEV;
            return Folder();
        }
        // The measurement reached what lies here through a mount: without it,
        // the folder beneath (or nothing) is not what it measured.
        if (crossable && crossable->mountedAt(below) &&
            (next ? !crosses(at, next) : errno == ENOENT || errno == ENOTDIR)) {
            if (goneAt) *goneAt = below;
            errno = ENXIO;
            return Folder();
        }
        at = std::move(next);
    }
    return at;
}

}  // namespace

}  // namespace kestrova
