#include "platform/SilentMounts.h"

#include "platform/BoundedChild.h"
#include "platform/Folder.h"
#include "platform/HomeMounts.h"
#include "platform/MountTable.h"
#include "platform/PathText.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>

namespace kestrova {

namespace {

// The child's whole work: only system calls, as after a fork in a process
// with threads nothing else is safe. Its free space and its root's status,
// each asked of the server itself; nothing is listed, as a view's server
// would list the user's folder for it and move that folder's access time.
[[noreturn]] void askInChild(const char* mountPoint) {
    struct statfs fs;
    if (::statfs(mountPoint, &fs) != 0) ::_exit(1);
    struct statx sx;
    ::_exit(::statx(AT_FDCWD, mountPoint, AT_STATX_FORCE_SYNC | AT_NO_AUTOMOUNT | AT_SYMLINK_NOFOLLOW,
                    STATX_BASIC_STATS, &sx) != 0
                ? 1
                : 0);
}

// Given by Linux 6.8 and later; glibc 2.36's headers do not name it yet.
#ifndef STATX_MNT_ID_UNIQUE
#define STATX_MNT_ID_UNIQUE 0x4000U
#endif

// Which mount the account means. The kernel's unique mount id is never given
// again. A kernel before 6.8 gives only the older id (or, before 5.8, none):
// that id and a FUSE mount's device number are given again once their mount
// goes, so the mount point is kept with them, and only a mount made anew at
// the very place with the very number is taken for the old one there.
struct MountKey {
    enum class By { unique, id, device } by = By::device;
    std::uint64_t number = 0;
    std::string at;  // empty when by the unique id

    auto operator<=>(const MountKey&) const = default;
};

MountKey keyOf(const struct statx& st, const std::string& at) {
    if (st.stx_mask & STATX_MNT_ID_UNIQUE) return {MountKey::By::unique, st.stx_mnt_id, {}};
    if (st.stx_mask & STATX_MNT_ID) return {MountKey::By::id, st.stx_mnt_id, at};
    return {MountKey::By::device, makedev(st.stx_dev_major, st.stx_dev_minor), at};
}

// The key of the mount at `mountPoint`, read from the kernel's cache (its
// server is not asked); by the mount point alone where it cannot be read.
MountKey keyAt(const std::string& mountPoint) {
    struct statx st;
    if (::statx(AT_FDCWD, mountPoint.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC,
                STATX_TYPE | STATX_MNT_ID_UNIQUE, &st) != 0)
        return {MountKey::By::device, 0, mountPoint};
    return keyOf(st, mountPoint);
}

// What the process knows of the FUSE and network mounts it asked.
struct Account {
    std::mutex lock;
    // Whether each answered when last asked.
    std::map<MountKey, bool> answered;
    // Mounts whose asking child still waits on their server.
    std::set<MountKey> waiting;
    // One asking on the spot at a time: two reads meeting one mount ask it once.
    std::mutex asking;
};

// Never destroyed: a reaper may end after the program's own end.
Account& account() {
    static Account* const one = new Account;
    return *one;
}

void record(const MountKey& key, bool answered) {
    Account& a = account();
    std::lock_guard guard(a.lock);
    a.answered[key] = answered;
}

// The mount table as it stands, read again only once the kernel says it
// changed: mountinfo polls ready with POLLPRI after every mount and unmount
// in the process's namespace, so a look costs one poll.
struct Mounts {
    std::uint64_t generation = 0;
    // Per device the table names: whether it is a FUSE or network file
    // system's. The numbers are given again once a mount goes, so this holds
    // only for this generation of the table.
    std::unordered_map<std::uint64_t, bool> mayStop;
    // Where such mounts stand.
    std::vector<std::string> askable;

    bool mayStopAnswering(std::uint64_t device) const {
        const auto it = mayStop.find(device);
        return it != mayStop.end() && it->second;
    }
};

class MountsNow;
MountsNow& mountsNow();

class MountsNow {
public:
    MountsNow() {
        // A forked child's walks look at its own table before they trust what they remembered.
        ::pthread_atfork(nullptr, nullptr, [] { mountsNow().generation_.fetch_add(1); });
    }

    std::shared_ptr<const Mounts> get() {
        std::lock_guard guard(lock_);
        bool changed = !now_;
        // A forked child (a test's own mount namespace) opens its own: the
        // handle shows the namespace it was opened in, and its change events
        // are shared with the parent.
        if (const pid_t pid = ::getpid(); pid != pid_) {
            if (fd_ >= 0) ::close(fd_);
            fd_ = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
            pid_ = pid;
            changed = true;
        } else if (fd_ >= 0) {
            pollfd p{fd_, POLLPRI, 0};
            changed = changed || (::poll(&p, 1, 0) > 0 && (p.revents & (POLLPRI | POLLERR)));
        }
        if (!changed) return now_;
        // Read after the change was taken: a change while reading polls ready again.
        auto next = std::make_shared<Mounts>();
        next->generation = generation_.load(std::memory_order_relaxed) + 1;
        const MountTable table = MountTable::read();
        for (const MountEntry& e : table.entries()) {
            const bool may = SilentMounts::mayStopAnswering(e);
            bool& known = next->mayStop[makedev(e.major, e.minor)];
            known = known || may;
            if (may) next->askable.push_back(e.mountPoint);
        }
        now_ = std::move(next);
        generation_.store(now_->generation, std::memory_order_release);
        return now_;
    }

    // Changes each time the table is found changed; cheap to read.
    std::uint64_t generation() const { return generation_.load(std::memory_order_acquire); }

private:
    std::mutex lock_;
    int fd_ = -1;
    pid_t pid_ = 0;
    std::shared_ptr<const Mounts> now_;
    std::atomic<std::uint64_t> generation_{0};
};

// Never destroyed, as the account.
MountsNow& mountsNow() {
    static MountsNow* const one = new MountsNow;
    return *one;
}

// A child killed while its call is already with the server ends only once
// the server answers; waiting for it here would be the very wait we avoid.
// Until it ends, the mount is not asked again.
void reapWhileWaiting(pid_t pid, int pidfd, const MountKey& key) {
    {
        std::lock_guard guard(account().lock);
        account().waiting.insert(key);
    }
    const bool reaping = reapLater(pid, [pidfd, key] {
        ::close(pidfd);
        std::lock_guard guard(account().lock);
        account().waiting.erase(key);
    });
    if (!reaping) ::close(pidfd);  // its mount is not asked again
}

bool stillWaiting(const MountKey& key) {
    std::lock_guard guard(account().lock);
    return account().waiting.count(key) != 0;
}

// Follows the absolute `path` component by component from the kernel's
// cache, links and all (the way a read by name takes), and calls `atMount`
// at each root of a FUSE or network mount met, which gives false to stop
// there: nothing below it is looked up. False when stopped.
bool followCached(const std::string& path, std::shared_ptr<const Mounts> mounts,
                  const std::function<bool(const MountKey& key, const std::string& at)>& atMount) {
    if (path.empty() || path.front() != '/') return true;
    std::vector<std::string> todo;  // the components still to take, the next last
    const auto take = [&](std::string_view p) {
        std::vector<std::string> parts;
        for (std::size_t from = 0; from <= p.size();) {
            const auto slash = std::min(p.find('/', from), p.size());
            if (slash > from) parts.emplace_back(p.substr(from, slash - from));
            from = slash + 1;
        }
        todo.insert(todo.end(), parts.rbegin(), parts.rend());
    };
    take(path);
    std::string done;  // resolved so far; empty for "/"
    int links = 0;
    while (!todo.empty()) {
        const std::string name = std::move(todo.back());
        todo.pop_back();
        if (name == ".") continue;
        if (name == "..") {
            done.resize(std::min(done.size(), done.rfind('/')));
            continue;
        }
        std::string at = done + "/" + name;
        struct statx st;
        // Not there: a read by name ends at once too.
        if (::statx(AT_FDCWD, at.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC,
                    STATX_TYPE | STATX_MNT_ID_UNIQUE, &st) != 0)
            return true;
        if (isMountRoot(st)) {
            const std::uint64_t device = makedev(st.stx_dev_major, st.stx_dev_minor);
            // A mount the table does not name yet was made since it was read.
            if (!mounts->mayStop.count(device)) mounts = mountsNow().get();
            if (mounts->mayStopAnswering(device) && !atMount(keyOf(st, at), at)) return false;
        }
        if (S_ISLNK(st.stx_mode)) {
            char target[PATH_MAX];
            const ssize_t n = ::readlink(at.c_str(), target, sizeof target);
            if (n <= 0 || ++links > 40) return true;
            if (target[0] == '/') done.clear();
            take(std::string_view(target, static_cast<std::size_t>(n)));
            continue;
        }
        done = std::move(at);
    }
    return true;
}

// Whether the way to the absolute `path` is known to meet none of
// `mounts`' FUSE or network mounts without following it step by step: it
// holds no link (so the way is the path as written) and does not lie at or
// inside where one stands. The look is from the kernel's cache alone and
// never waits: a name not in it, a link or a ".." leaves it to the steps.
bool clearOfAskable(const std::string& path, const Mounts& mounts) {
    if (path.empty() || path.front() != '/') return false;
    std::string way;  // `path` without "." and doubled slashes
    for (std::size_t from = 1; from <= path.size();) {
        const auto slash = std::min(path.find('/', from), path.size());
        const std::string_view name(path.data() + from, slash - from);
        from = slash + 1;
        if (name.empty() || name == ".") continue;
        if (name == "..") return false;
        way.append("/").append(name);
    }
    if (way.empty()) way = "/";
    if (std::any_of(mounts.askable.begin(), mounts.askable.end(),
                    [&](const std::string& at) { return PathText::isSameOrInside(way, at); }))
        return false;
    open_how how{};
    how.flags = O_PATH | O_CLOEXEC;
    how.resolve = RESOLVE_CACHED | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const int fd = static_cast<int>(::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how));
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    // Ended at a name that is not there or not a folder, with no link before it.
    return errno == ENOENT || errno == ENOTDIR;
}

struct Asked {
    pid_t pid = -1;
    int pidfd = -1;
    bool done = false;
    bool answered = false;
};

}  // namespace

bool SilentMounts::mayStopAnswering(const MountEntry& mount) {
    static constexpr std::array<std::string_view, 14> network{"nfs",    "nfs4", "cifs",  "smb3",    "smbfs",
                                                              "9p",     "ceph", "afs",   "lustre",  "gpfs",
                                                              "beegfs", "coda", "ncpfs", "virtiofs"};
    return mount.fuse() || std::find(network.begin(), network.end(), mount.fsType) != network.end();
}

std::vector<bool> SilentMounts::answer(const std::vector<std::string>& mountPoints,
                                       std::chrono::milliseconds bound) {
    std::vector<Asked> asked(mountPoints.size());
    std::vector<MountKey> keys;
    for (const auto& at : mountPoints) keys.push_back(keyAt(at));
    for (std::size_t i = 0; i < mountPoints.size(); ++i) {
        const char* path = mountPoints[i].c_str();
        if (stillWaiting(keys[i])) {
            asked[i].done = true;  // its last child still waits on it: not answered
            continue;
        }
        // _Fork runs no fork handlers: the child makes system calls only.
        const pid_t pid = ::_Fork();
        if (pid == 0) askInChild(path);
        if (pid < 0) {
            asked[i].done = true;  // not asked: taken as silent, nothing waits on it
            continue;
        }
        asked[i].pid = pid;
        asked[i].pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        if (asked[i].pidfd < 0) {
            ::kill(pid, SIGKILL);  // our own child, not reaped yet: the number is still its
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            asked[i].done = true;
        }
    }
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        std::vector<pollfd> fds;
        std::vector<std::size_t> which;
        for (std::size_t i = 0; i < asked.size(); ++i)
            if (!asked[i].done) {
                fds.push_back({asked[i].pidfd, POLLIN, 0});
                which.push_back(i);
            }
        if (fds.empty()) break;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count();
        if (left <= 0) break;
        if (::poll(fds.data(), fds.size(), static_cast<int>(std::min<long long>(left, INT_MAX))) < 0 &&
            errno != EINTR)
            break;
        for (std::size_t k = 0; k < fds.size(); ++k) {
            if (!fds[k].revents) continue;
            Asked& a = asked[which[k]];
            int status = 0;
            if (::waitpid(a.pid, &status, WNOHANG) != a.pid) continue;
            a.done = true;
            a.answered = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            ::close(a.pidfd);
        }
    }
    std::vector<bool> answered;
    for (std::size_t i = 0; i < asked.size(); ++i) {
        Asked& a = asked[i];
        if (!a.done) {
            ::syscall(SYS_pidfd_send_signal, a.pidfd, SIGKILL, nullptr, 0);
            int status = 0;
            // Still waiting on a request the server holds: it ends when that does.
            if (::waitpid(a.pid, &status, WNOHANG) == a.pid)
                ::close(a.pidfd);
            else
                reapWhileWaiting(a.pid, a.pidfd, keys[i]);
        }
        answered.push_back(a.answered);
    }
    return answered;
}

SilentMounts SilentMounts::inside(const std::string& folder, const MountTable& mounts, const Ask& ask) {
    SilentMounts silent;
    char buf[PATH_MAX];
    const std::string shown = PathText::withoutTrailingSlashes(folder);
    const std::string real = ::realpath(shown.c_str(), buf) ? std::string(buf) : shown;
    const auto& entries = mounts.entries();
    std::vector<const MountEntry*> toAsk;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const MountEntry& e = entries[i];
        if (!PathText::isInside(e.mountPoint, real) || !mayStopAnswering(e)) continue;
        // Hidden by a later mount at the same place.
        if (std::any_of(entries.begin() + static_cast<std::ptrdiff_t>(i) + 1, entries.end(),
                        [&](const MountEntry& later) { return later.mountPoint == e.mountPoint; }))
            continue;
        toAsk.push_back(&e);
    }
    // Outer mounts first: one inside a mount that did not answer is not asked.
    std::stable_sort(toAsk.begin(), toAsk.end(), [](const MountEntry* a, const MountEntry* b) {
        return a->mountPoint.size() < b->mountPoint.size();
    });
    std::vector<bool> answered;
    std::vector<MountKey> keys;  // taken before the asking: the mounts it asked
    if (!ask) {
        std::vector<std::string> points;
        for (const MountEntry* e : toAsk) {
            points.push_back(e->mountPoint);
            keys.push_back(keyAt(e->mountPoint));
        }
        answered = answer(points, kBound);
    }
    std::vector<std::string> quiet;  // resolved
    for (std::size_t i = 0; i < toAsk.size(); ++i) {
        const MountEntry& e = *toAsk[i];
        if (std::any_of(quiet.begin(), quiet.end(),
                        [&](const std::string& q) { return PathText::isInside(e.mountPoint, q); }))
            continue;
        const bool answers = ask ? ask(e) : answered[i];
        // Only what the mount itself said goes into the account.
        if (!ask) record(keys[i], answers);
        if (answers) continue;
        quiet.push_back(e.mountPoint);
    }
    // A stacked mount is not asked: it answers as the folders it lies on do.
    // Only when the mounts were asked for real: what they answered is in the account then.
    if (!ask)
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const MountEntry& e = entries[i];
            if (!PathText::isInside(e.mountPoint, real) || mayStopAnswering(e)) continue;
            if (std::any_of(entries.begin() + static_cast<std::ptrdiff_t>(i) + 1, entries.end(),
                            [&](const MountEntry& later) { return later.mountPoint == e.mountPoint; }))
                continue;
            const auto layers = HomeMounts::stackedOn(e);
            if (std::any_of(layers.begin(), layers.end(), [](const std::string& l) { return passesOver(l); }))
                quiet.push_back(e.mountPoint);
        }
    // In the mount table's order, as the folder's paths read.
    for (const MountEntry& e : entries) {
        if (std::find(quiet.begin(), quiet.end(), e.mountPoint) == quiet.end()) continue;
        std::string at = shown + "/" + std::string(PathText::below(e.mountPoint, real));
        if (std::find(silent.paths_.begin(), silent.paths_.end(), at) == silent.paths_.end())
            silent.paths_.push_back(std::move(at));
    }
    return silent;
}

bool SilentMounts::passesOver(const std::string& path) {
    const auto mounts = mountsNow().get();
    // Most reads meet no FUSE or network mount: none mounted, or none on a way with no link.
    if (mounts->askable.empty() || clearOfAskable(path, *mounts)) return false;
    return !followCached(path, mounts, [](const MountKey& key, const std::string& at) {
        Account& a = account();
        {
            std::lock_guard guard(a.lock);
            if (const auto known = a.answered.find(key); known != a.answered.end()) return known->second;
        }
        std::lock_guard asking(a.asking);
        {
            std::lock_guard guard(a.lock);
            if (const auto known = a.answered.find(key); known != a.answered.end()) return known->second;
        }
        const bool answers = answer({at}, kBound).front();
        record(key, answers);
        return answers;
    });
}

void SilentMounts::noteSilent(const std::string& mountPoint) {
    // The last FUSE or network mount root on its way is the mount itself.
    std::optional<MountKey> last;
    followCached(mountPoint, mountsNow().get(), [&](const MountKey& key, const std::string&) {
        last = key;
        return true;
    });
    if (last) record(*last, false);
}

bool SilentMounts::covers(std::string_view path) const {
    return std::any_of(paths_.begin(), paths_.end(),
                       [&](const std::string& at) { return PathText::isSameOrInside(path, at); });
}

std::string SilentMounts::leftOut(const std::string& tildePath) {
    return tildePath + " did not answer; left out";
}

bool onFileSystemThatMayStopAnswering(std::uint64_t device) {
    // Most calls ask of the device the last one asked of, while the table
    // stands as it was: a walk's every entry. The table is looked at again
    // when the device changes, and every read by name looks at it.
    thread_local std::uint64_t lastDevice = 0;
    thread_local std::uint64_t lastGeneration = 0;  // none yet
    thread_local bool lastAnswer = false;
    MountsNow& now = mountsNow();
    if (lastGeneration && lastGeneration == now.generation() && device == lastDevice) return lastAnswer;
    const auto mounts = now.get();
    lastDevice = device;
    lastGeneration = mounts->generation;
    lastAnswer = mounts->mayStopAnswering(device);
    return lastAnswer;
}

}  // namespace kestrova
