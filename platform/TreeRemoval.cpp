#include "platform/TreeRemoval.h"

#include "platform/Folder.h"
#include "platform/PathText.h"
#include "platform/PinnedEntry.h"
#include "platform/Quitting.h"
#include "platform/WalkQueue.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace kestrova::TreeRemoval {

namespace {

// A folder being emptied. It goes from its parent once its own entries and
// every folder below it are gone; the last one to finish removes it.
struct Node {
    std::shared_ptr<const Folder> parent;  // holds the folder's entry
    std::shared_ptr<Node> up;              // none: the removed path itself
    std::string name;
    std::string shown;  // the removed path itself only: the rest is made from the names when needed
    std::uint64_t inode = 0;      // the folder seen in the parent's listing
    std::atomic<int> pending{1};  // its own listing, then each folder below
    std::atomic<bool> ok{true};
};

struct Worker {
    FolderReader reader;
    std::vector<std::shared_ptr<Node>> local;  // deepest last
    std::vector<std::pair<std::string, unsigned char>> names;
};

class Removal {
public:
    explicit Removal(std::uint64_t device)
        : device_(device), queue_(0, [this](std::shared_ptr<Node>& n, Worker& w) { work(n, w); }) {}

    bool run(std::shared_ptr<Node> top) {
        top_ = top;
        std::vector<std::shared_ptr<Node>> first{std::move(top)};
        queue_.run(std::move(first));
        return top_->ok;
    }

    // The first problem, with where it was met: `below` inside `node`. The
    // path is made only then, as a path kept for every folder would cost the
    // square of the depth.
    void note(int err, const Node& node, const std::string& below) {
        std::lock_guard lock(errorLock_);
        if (!error_.empty()) return;
        err_ = err;
        std::vector<const Node*> way;
        for (const Node* n = &node; n->up; n = n->up.get()) way.push_back(n);
        std::string shown = top_->shown;
        for (auto n = way.rbegin(); n != way.rend(); ++n) shown.append("/").append((*n)->name);
        if (!below.empty()) shown.append("/").append(below);
        error_ = std::string(std::strerror(err)) + ": " + shown;
    }
    const std::string& error() const { return error_; }
    int err() const { return err_; }
    bool metMount() const { return metMount_; }
    bool someWent() const { return someWent_; }

private:
    void work(std::shared_ptr<Node>& first, Worker& w) {
        w.local.push_back(std::move(first));
        while (!w.local.empty()) {
            auto node = std::move(w.local.back());
            w.local.pop_back();
            if (queue_.hungry() && w.local.size() > 1) {
                const std::size_t give = w.local.size() / 2;
                for (std::size_t i = 0; i < give; ++i) queue_.share(std::move(w.local[i]));
                w.local.erase(w.local.begin(), w.local.begin() + static_cast<std::ptrdiff_t>(give));
            }
            empty(node, w);
            finish(std::move(node));
        }
    }

    void fail(Node& node, int err, const std::string& below = "") {
        note(err, node, below);
        node.ok = false;
    }

    // Removes what the folder holds; its folders become nodes of their own.
    void empty(const std::shared_ptr<Node>& node, Worker& w) {
        // On the way out a removal stops at the next folder; what is left
        // stays whole enough to remove another time.
        if (Quitting::begun()) return fail(*node, ECANCELED);
        auto folder = std::make_shared<Folder>(node->parent->child(node->name.c_str()));
        if (!*folder) return fail(*node, errno);
        // Only the folder that was looked at is emptied, not one moved in
        // under its name since.
        const auto self = folder->stat("", StatWant::type);
        if (!self) return fail(*node, errno);
        if (self->inode != node->inode || self->device != device_ || self->mountRoot)
            return fail(*node, EBUSY);
        // Read it whole first: removing while reading may skip entries.
        w.names.clear();
        if (!w.reader.forEach(*folder, [&](const char* n) { return w.names.emplace_back(n, 0), true; }))
            fail(*node, errno);
        for (const auto& [name, unused] : w.names) {
            if (::unlinkat(folder->fd(), name.c_str(), 0) == 0) {
                went();
                continue;
            }
            if (errno == ENOENT) continue;
            if (errno != EISDIR && errno != EPERM) {
                fail(*node, errno, name);
                continue;
            }
            // unlink refuses folders (EISDIR on Linux, EPERM by POSIX).
            const auto st = folder->stat(name.c_str(), StatWant::type);
            if (!st) {
                if (errno != ENOENT) fail(*node, errno, name);
                continue;
            }
            if (!st->isFolder()) {
                fail(*node, EPERM, name);
                continue;
            }
            if (st->device != device_ || st->mountRoot) {
                metMount_ = true;
                fail(*node, EXDEV, name);
                continue;
            }
            auto child = std::make_shared<Node>();
            child->parent = folder;
            child->up = node;
            child->name = name;
            child->inode = st->inode;
            node->pending.fetch_add(1);
            w.local.push_back(std::move(child));
        }
    }

    void went() {
        if (!someWent_.load(std::memory_order_relaxed)) someWent_.store(true, std::memory_order_relaxed);
    }

    // One part of the node is done; the last part removes the folder and
    // tells the one above.
    void finish(std::shared_ptr<Node> node) {
        while (node && node->pending.fetch_sub(1) == 1) {
            if (::unlinkat(node->parent->fd(), node->name.c_str(), AT_REMOVEDIR) == 0)
                went();
            else if (errno != ENOENT)
                fail(*node, errno);
            auto up = std::move(node->up);
            if (up && !node->ok) up->ok = false;
            node->parent.reset();
            node = std::move(up);
        }
    }

    const std::uint64_t device_;
    std::shared_ptr<Node> top_;
    std::mutex errorLock_;
    std::string error_;
    int err_ = 0;
    std::atomic<bool> metMount_{false};
    std::atomic<bool> someWent_{false};
    WalkQueue<std::shared_ptr<Node>, Worker> queue_;
};

void note(std::string* error, int err, const std::string& path, Left* left = nullptr) {
    if (error && error->empty()) *error = std::string(std::strerror(err)) + ": " + path;
    if (left && !left->err) left->err = err;
}

}  // namespace

bool remove(const std::string& path, std::string* error) {
    const auto slash = path.rfind('/');
    if (path.empty() || path[0] != '/' || slash == std::string::npos || slash + 1 == path.size()) {
        note(error, EINVAL, path);
        return false;
    }
    const PinnedEntry entry = PinnedEntry::byPath(path);
    if (!entry.parent) {
        if (errno == ENOENT) return true;
        note(error, errno, PathText::parent(path));
        return false;
    }
    return remove(entry, error);
}

bool remove(const PinnedEntry& entry, std::string* error, Left* left) {
    if (left) *left = Left{};
    const std::string& path = entry.path;
    const std::string& name = entry.name;
    if (!entry.parent || name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
        note(error, entry.parent ? EINVAL : EBADF, path, left);
        return false;
    }
    const auto st = entry.stat();
    if (!st) {
        if (errno == ENOENT) return true;
        note(error, errno, path, left);
        return false;
    }
    if (!st->isFolder()) {
        if (::unlinkat(entry.parent.fd(), name.c_str(), 0) == 0 || errno == ENOENT) return true;
        note(error, errno, path, left);
        return false;
    }
    if (st->mountRoot) {
        // Its contents belong to whatever is mounted there.
        if (left) left->mount = MountKept::itself;
        note(error, EXDEV, path, left);
        return false;
    }
    auto parent = std::make_shared<Folder>(::fcntl(entry.parent.fd(), F_DUPFD_CLOEXEC, 0));
    if (!*parent) {
        note(error, errno, path, left);
        return false;
    }
    auto top = std::make_shared<Node>();
    top->parent = std::move(parent);
    top->name = name;
    top->shown = path;
    top->inode = st->inode;
    Removal removal(st->device);
    const bool removed = removal.run(std::move(top));
    if (left) {
        if (removal.metMount()) left->mount = MountKept::inside;
        left->someWent = removal.someWent();
        left->err = removal.err();
    }
    if (removed) return true;
    if (error && error->empty()) *error = removal.error();
    return false;
}

}  // namespace kestrova::TreeRemoval
