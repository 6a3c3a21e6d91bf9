#include "platform/HeldFolder.h"

#include "platform/AtomicFile.h"
#include "platform/HeldRoot.h"
#include "platform/PathText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <deque>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrova {

struct HeldFolder::Root {
    Root(std::string path, bool makeMissing) : held(std::move(path)), makeMissing(makeMissing) {}
    std::mutex lock;
    HeldRoot held;
    bool makeMissing;
};

namespace {

constexpr int kBaseFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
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

// Opens `rest` below the root held, one folder at a time. A link is read
// where it lies and its target walked instead: one into the root's path
// goes on from the root held, never through what its path names now; one
// leading out of the home goes on from "/", as anything outside the home is
// reached. A missing folder is made (with `make`) in the folder above it.
std::optional<Folder> walk(const Folder& root, const std::string& rootPath, std::string_view rest, bool make) {
    std::vector<Folder> chain;  // the folders the walk is in, the first its base
    bool onRoot = true;         // the base is the root held, not "/"
    std::deque<std::string> parts = components(rest);
    const auto restartAt = [&](const std::string& absolute) {
        chain.clear();
        const bool inRoot = PathText::isSameOrInside(absolute, rootPath);
        onRoot = inRoot;
        chain.emplace_back(inRoot ? ::fcntl(root.fd(), F_DUPFD_CLOEXEC, 0) : ::open("/", kBaseFlags));
        auto more = components(inRoot ? PathText::below(absolute, rootPath) : std::string_view(absolute));
        parts.insert(parts.begin(), more.begin(), more.end());
    };
    chain.emplace_back(::fcntl(root.fd(), F_DUPFD_CLOEXEC, 0));
    int links = 0;
    while (!parts.empty() && chain.front()) {
        const std::string name = std::move(parts.front());
        parts.pop_front();
        if (name == ".") continue;
        if (name == "..") {
            if (chain.size() > 1)
                chain.pop_back();
            else if (onRoot)
                restartAt(PathText::parent(rootPath));
            continue;
        }
        const int at = chain.back().fd();
        int fd = ::openat(at, name.c_str(), kBaseFlags);
        if (fd < 0 && errno == ENOENT && make) {
            if (::mkdirat(at, name.c_str(), 0755) != 0 && errno != EEXIST) return std::nullopt;
            fd = ::openat(at, name.c_str(), kBaseFlags);
        }
        if (fd < 0 && (errno == ENOTDIR || errno == ELOOP)) {
            char target[PATH_MAX];
            const ssize_t n = ::readlinkat(at, name.c_str(), target, sizeof target);
            if (n <= 0 || n == static_cast<ssize_t>(sizeof target)) {
                errno = ENOTDIR;
                return std::nullopt;
            }
            if (++links > kMostLinks) {
                errno = ELOOP;
                return std::nullopt;
            }
            const std::string text(target, static_cast<std::size_t>(n));
            if (text.front() == '/') {
                restartAt(text);
            } else {
                auto more = components(text);
                parts.insert(parts.begin(), more.begin(), more.end());
            }
            continue;
        }
        if (fd < 0) return std::nullopt;
        chain.emplace_back(fd);
    }
    if (!chain.front()) return std::nullopt;
    Folder opened(::openat(chain.back().fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!opened) return std::nullopt;
    return opened;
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

void HeldFolder::retake() const {
    std::lock_guard lock(root_->lock);
    root_->held.retake();
}

std::optional<Folder> HeldFolder::open(bool make, bool* refused) const {
    if (refused) *refused = false;
    std::shared_ptr<const Folder> base;
    std::string rootPath;
    {
        std::lock_guard lock(root_->lock);
        HeldRoot& held = root_->held;
        held.hold();
        if (make && root_->makeMissing && held.refusal() == HeldRoot::Refusal::notOpen &&
            held.openError() == ENOENT && AtomicFile::makeFolders(held.path()))
            held.hold();
        if (held.refusal() != HeldRoot::Refusal::none || !held.folder()) {
            // A home that cannot be opened is away as much as one exchanged;
            // a folder of Kestrova's own that cannot be made has failed.
            const bool notOpen = held.refusal() == HeldRoot::Refusal::notOpen;
            if (refused) *refused = !notOpen || !root_->makeMissing;
            errno = notOpen && held.openError() ? held.openError() : ESTALE;
            return std::nullopt;
        }
        base = held.folder();
        rootPath = held.path();
    }
    return walk(*base, rootPath, rest_, make);
}

}  // namespace kestrova
