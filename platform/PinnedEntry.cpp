#include "platform/PinnedEntry.h"

#include "platform/PathText.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

namespace kestrova {

namespace {
constexpr int kPathFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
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
    Folder at(root ? ::fcntl(root.fd(), F_DUPFD_CLOEXEC, 0) : -1);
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
        at = Folder(::openat(at.fd(), part.c_str(), kPathFlags | O_NOFOLLOW));
    }
    return at;
}

}  // namespace kestrova
