#include "platform/HeldFolder.h"

#include "platform/AtomicFile.h"
#include "platform/DeclaredMounts.h"
#include "platform/HeldRoot.h"
#include "platform/MountTable.h"
#include "platform/PathText.h"
#include "platform/PinnedEntry.h"
#include "platform/RootIdentity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrova {

// The mounts the walks below one root crossed, each by its place below the
// root once links are followed ("mnt/data"), held by the folder it showed:
// a share mounted in the home that went leaves its mount point, an empty
// folder a walk would make Kestrova's folders in. A walk goes on only
// through the mount held at each such place, or one mounted anew there that
// is the same file system's same folder (RootIdentity); never through what
// stands beneath it.
class HeldMountsCrossed {
public:
    // Whether the walk may go on into `opened`, reached at `place` from
    // `parent`. A mount met there for the first time is held from now on.
    bool pass(const std::string& place, const Folder& parent, const Folder& opened) {
        const auto at = mountOf(opened.fd());
        const bool mount = at && at != mountOf(parent.fd());
        std::lock_guard lock(lock_);
        const auto held = held_.find(place);
        if (held == held_.end()) {
            if (mount) held_.emplace(place, Held{copy(opened), RootIdentity::of(opened.fd())});
            return true;
        }
        if (!mount) return false;
        // The one held keeps its mount, detached or not, so its id is never
        // given to another while it is held.
        if (at == mountOf(held->second.folder->fd())) return true;
        if (!held->second.identity.sameAs(RootIdentity::of(opened.fd()))) return false;
        held->second.folder = copy(opened);
        return true;
    }

private:
    struct Held {
        std::shared_ptr<const Folder> folder;
        RootIdentity identity;
    };
    // From the kernel's cache: a mount that stopped answering is not asked.
    static std::optional<std::uint64_t> mountOf(int fd) {
        struct statx sx {};
        if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, STATX_MNT_ID, &sx) != 0 ||
            !(sx.stx_mask & STATX_MNT_ID))
            return std::nullopt;
        return sx.stx_mnt_id;
    }
    static std::shared_ptr<const Folder> copy(const Folder& folder) {
        return std::make_shared<const Folder>(::fcntl(folder.fd(), F_DUPFD_CLOEXEC, 0));
    }

    std::mutex lock_;
    std::map<std::string, Held> held_;
};

struct HeldFolder::Root {
    Root(std::string path, bool makeMissing) : held(std::move(path)), makeMissing(makeMissing) {}
    std::mutex lock;
    HeldRoot held;
    bool makeMissing;
    // The folders links out of this root lead to, each a root of its own
    // from its first resolution, by where the link stands below this root.
    std::map<std::string, std::shared_ptr<Root>> out;
    HeldMountsCrossed crossed;
};

namespace {

constexpr int kMostLinks = 40;  // as the kernel follows at most

std::deque<std::string> components(std::string_view path) {
    std::deque<std::string> parts;
    while (!path.empty()) {
        const auto slash = path.find('/');
        if (slash != 0) parts.emplace_back(path.substr(0, slash));
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return parts;
}

std::string joinedPath(std::string a, std::string_view b) {
    if (b.empty()) return a;
    if (!a.empty() && a.back() != '/') a += '/';
    return a += b;
}

// Where a walk came to: the folder, or a link leading out of the root,
// met at `outAt` below it (the path asked for, up to the link), leading to
// `target`, with `rest` left to walk below that; or, `away`, a mount held on
// the way that is not there, or a folder a link names that is missing.
struct Walked {
    std::optional<Folder> folder;
    std::optional<std::string> outAt;
    std::string target, rest;
    bool away = false;
};

// Opens `rest` below the root held, one folder at a time. A link is read
// where it lies and its target walked instead: one into the root's path
// goes on from the root held, never through what its path names now; one
// leading out of the root ends the walk, for the folder it leads to to be
// held on its own. A missing folder of the path asked for is made (with
// `make`) in the folder above it; one a link names is never: it may lie
// beneath a share's mount point while the share is not mounted. Each mount
// crossed is held (`crossed`), and made in only through that mount.
Walked walk(const Folder& root, const std::string& rootPath, std::string_view rest, bool make,
            HeldMountsCrossed& crossed) {
    std::vector<Folder> chain;  // the folders the walk is in, the first the root held
    std::vector<std::string> names{""};  // the name of each below the root
    const auto place = [&names] {
        std::string at;
        for (std::size_t i = 1; i < names.size(); ++i) at = joinedPath(std::move(at), names[i]);
        return at;
    };
    std::deque<std::string> parts = components(rest);
    const std::vector<std::string> asked(parts.begin(), parts.end());
    std::size_t askedLeft = parts.size();  // the last ones of `parts` are the path asked for
    const auto leave = [&](std::string target) {
        // What a link's own text adds after it goes with the folder it leads to.
        const std::size_t own = parts.size() - askedLeft;
        for (std::size_t i = 0; i < own; ++i) target = joinedPath(std::move(target), parts[i]);
        std::string at, rest;
        const std::size_t met = asked.size() - askedLeft;
        for (std::size_t i = 0; i < asked.size(); ++i) {
            std::string& to = i < met ? at : rest;
            to = joinedPath(std::move(to), asked[i]);
        }
        return Walked{std::nullopt, std::move(at), std::move(target), std::move(rest)};
    };
    chain.emplace_back(::fcntl(root.fd(), F_DUPFD_CLOEXEC, 0));
    const auto declared = DeclaredMounts::now();
    int links = 0;
    while (!parts.empty() && chain.front()) {
        const bool named = parts.size() > askedLeft;  // by a link's own text
        if (!named) --askedLeft;
        const std::string name = std::move(parts.front());
        parts.pop_front();
        if (name == ".") continue;
        if (name == "..") {
            if (chain.size() == 1) return leave(PathText::parent(rootPath));
            chain.pop_back();
            names.pop_back();
            continue;
        }
        const int at = chain.back().fd();
        Folder next = AtomicFile::openFolderIn(at, name, make && !named, 0755, false);
        if (!next && (errno == ENOTDIR || errno == ELOOP)) {
            char target[PATH_MAX];
            const ssize_t n = ::readlinkat(at, name.c_str(), target, sizeof target);
            if (n <= 0 || n == static_cast<ssize_t>(sizeof target)) {
                errno = ENOTDIR;
                return {};
            }
            if (++links > kMostLinks) {
                errno = ELOOP;
                return {};
            }
            const std::string text(target, static_cast<std::size_t>(n));
            if (text.front() == '/') {
                if (!PathText::isSameOrInside(text, rootPath)) return leave(text);
                chain.resize(1);
                names.resize(1);
                auto more = components(PathText::below(text, rootPath));
                parts.insert(parts.begin(), more.begin(), more.end());
            } else {
                auto more = components(text);
                parts.insert(parts.begin(), more.begin(), more.end());
            }
            continue;
        }
        if (!next) {
            Walked failed;
            failed.away = named && errno == ENOENT;
            return failed;
        }
        names.push_back(name);
        const std::string here = place();
        // A mount point the system declares, with nothing mounted on it yet.
        if (DeclaredMounts::standsEmpty(*declared, joinedPath(rootPath, here), next)) {
            errno = ESTALE;
            return {std::nullopt, std::nullopt, {}, {}, true};
        }
        if (!crossed.pass(here, chain.back(), next)) {
            errno = ESTALE;
            return {std::nullopt, std::nullopt, {}, {}, true};
        }
        chain.push_back(std::move(next));
    }
    if (!chain.front()) return {};
    Folder opened(::openat(chain.back().fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!opened) return {};
    return {std::move(opened), std::nullopt, {}, {}, false};
}

}  // namespace

HeldFolder::HeldFolder(std::shared_ptr<Root> root, std::string path, std::string rest)
    : root_(std::move(root)), path_(std::move(path)), rest_(std::move(rest)) {}

HeldFolder HeldFolder::root(std::string path, bool makeMissing) {
    path = PathText::withoutTrailingSlashes(std::move(path));
    auto held = std::make_shared<Root>(path, makeMissing);
    return HeldFolder(std::move(held), std::move(path), "");
}

HeldFolder HeldFolder::below(const std::string& path) const {
    const std::string folder = PathText::withoutTrailingSlashes(path);
    if (path_.empty() || !PathText::isSameOrInside(folder, path_)) return root(folder, true);
    const std::string_view more = PathText::below(folder, path_);
    std::string rest = rest_;
    if (!rest.empty() && !more.empty()) rest += "/";
    rest += more;
    return HeldFolder(root_, folder, std::move(rest));
}

void HeldFolder::follow(Root& root) {
    std::vector<std::shared_ptr<Root>> out;
    {
        std::lock_guard lock(root.lock);
        root.held.follow();
        for (const auto& [at, folder] : root.out) out.push_back(folder);
    }
    for (const auto& folder : out) follow(*folder);
}

void HeldFolder::retake() const { follow(*root_); }

std::optional<std::pair<std::string, std::string>> HeldFolder::respelledSource() const {
    std::lock_guard lock(root_->lock);
    return root_->held.respelledSource();
}

std::optional<Folder> HeldFolder::open(bool make, bool* refused) const {
    if (refused) *refused = false;
    return openIn(root_, rest_, make, refused, 0);
}

std::optional<Folder> HeldFolder::openIn(const std::shared_ptr<Root>& root, const std::string& rest,
                                         bool make, bool* refused, int depth) {
    if (depth > kMostLinks) {
        errno = ELOOP;
        return std::nullopt;
    }
    std::shared_ptr<const Folder> base;
    std::string rootPath;
    std::shared_ptr<Root> through;  // a root of its own a link out of this one led to before
    std::string below;
    {
        std::lock_guard lock(root->lock);
        HeldRoot& held = root->held;
        held.hold();
        // Made only before it is first held (after that, what stands at its
        // path may be any tree), and only in a folder that stands: the one
        // above it may be a share's mount point while the share is not
        // mounted, nothing of Kestrova's to make.
        if (make && root->makeMissing && !held.folder() && held.refusal() == HeldRoot::Refusal::notOpen &&
            held.openError() == ENOENT) {
            const Folder above = openBelow(PathText::parent(held.path()), "");
            if (above && (::mkdirat(above.fd(), PathText::lastComponent(held.path()).c_str(), 0755) == 0 ||
                          errno == EEXIST))
                held.hold();
            else if (errno == ENOENT) {
                if (refused) *refused = true;
                errno = ENOENT;
                return std::nullopt;
            }
        }
        if (held.refusal() != HeldRoot::Refusal::none || !held.folder()) {
            // A home that cannot be opened is away as much as one exchanged;
            // so is a root once held; a folder of Kestrova's own that cannot
            // be made has failed.
            const bool notOpen = held.refusal() == HeldRoot::Refusal::notOpen;
            if (refused) *refused = !notOpen || !root->makeMissing || held.folder() != nullptr;
            errno = notOpen && held.openError() ? held.openError() : ESTALE;
            return std::nullopt;
        }
        base = held.folder();
        rootPath = held.path();
        for (const auto& [at, folder] : root->out)
            if (PathText::isSameOrInside(rest, at)) {
                through = folder;
                below = std::string(PathText::below(rest, at));
                break;
            }
    }
    if (!through) {
        Walked walked = walk(*base, rootPath, rest, make, root->crossed);
        if (walked.away) {
            if (refused) *refused = true;
            return std::nullopt;
        }
        if (!walked.outAt) return std::move(walked.folder);
        std::lock_guard lock(root->lock);
        auto& folder = root->out[*walked.outAt];
        // What a link names is never made: away until it is there.
        if (!folder) folder = std::make_shared<Root>(walked.target, false);
        through = folder;
        below = std::move(walked.rest);
    }
    return openIn(through, below, make, refused, depth + 1);
}

}  // namespace kestrova
