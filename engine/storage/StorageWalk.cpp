#include "engine/storage/StorageWalk.h"

#include "core/Text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <thread>

namespace kestrova {

bool LinkSet::insert(std::uint64_t device, std::uint64_t inode) {
    const std::size_t shard = inode & 31;
    std::lock_guard lock(locks_[shard]);
    return shards_[shard].insert(Key{device, inode}).second;
}

bool StorageWalker::walkBefore(std::string_view a, bool aPost, std::string_view b, bool bPost) {
    std::size_t i = 0, j = 0;
    for (;;) {
        std::size_t ie = a.find('/', i), je = b.find('/', j);
        if (ie == std::string_view::npos) ie = a.size();
        if (je == std::string_view::npos) je = b.size();
        const int c = a.substr(i, ie - i).compare(b.substr(j, je - j));
        if (c != 0) return c < 0;
        const bool aEnd = ie == a.size(), bEnd = je == b.size();
        if (aEnd && bEnd) return !aPost && bPost;
        if (aEnd) return !aPost;  // a holds b: its way in comes first, its way out last
        if (bEnd) return bPost;
        i = ie + 1;
        j = je + 1;
    }
}

namespace {

constexpr int kNoIndex = -1;
constexpr int kProjectDepth = 4;

struct Package {
    std::string path;
    int parent = kNoIndex;
    bool inProject = false;  // a project lies around it when it is closed
    std::int64_t bytes = 0;  // entries directly in it; packages inside are added at the end
    std::optional<Date> modified;
};

struct Deferred {
    std::string path;
    std::uint64_t device = 0, inode = 0;
    std::int64_t bytes = 0;
    int project = kNoIndex, package = kNoIndex;
    bool regular = false;
    Date modified = 0;
};

struct Candidate {
    BigFile file;
    bool post = false;
};

// One unit while it is walked; shared by the workers walking its folders.
struct UnitState {
    const StorageUnit* unit = nullptr;
    std::size_t index = 0;
    std::uint64_t rootDevice = 0;
    std::atomic<std::int64_t> pending{0};  // folder tasks not yet finished

    std::mutex lock;
    UnitWalk result;
    std::vector<std::pair<std::string, std::int64_t>> projects;
    std::vector<Package> packages;
    std::vector<Deferred> deferred;
    std::vector<Candidate> candidates;
};

struct Task {
    UnitState* unit = nullptr;
    std::string path;
    int level = 0;  // -1: the unit's root, not yet looked at
    int project = kNoIndex;
    int package = kNoIndex;
};

// PathText::lastComponent as a view: asked for every entry the walk meets.
std::string_view nameOf(std::string_view path) {
    auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool isPackageName(std::string_view name) {
    auto ext = FileKinds::extension(name);
    if (ext.empty() || ext.size() > 16) return false;
    return FileKinds::packages().contains(Text::lower(ext));
}

std::int64_t allocated(const struct stat& st) { return static_cast<std::int64_t>(st.st_blocks) * 512; }

struct DirentHeader {
    std::uint64_t ino;
    std::int64_t off;
    unsigned short reclen;
    unsigned char type;
    char name[1];
};

class Walk {
public:
    Walk(const StorageWalker::Setup& setup, const std::function<void(std::size_t, UnitWalk&&)>& done)
        : setup_(setup), done_(done) {
        struct stat st {};
        if (!setup.excluded.empty() && ::lstat(setup.excluded.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            excludedDevice_ = st.st_dev;
            excludedInode_ = st.st_ino;
            hasExcluded_ = true;
        }
    }

    void run(const std::vector<const StorageUnit*>& units) {
        if (units.empty()) return;
        states_.reserve(units.size());
        for (std::size_t i = 0; i < units.size(); ++i) {
            auto s = std::make_unique<UnitState>();
            s->unit = units[i];
            s->index = i;
            s->pending = 1;
            global_.push_back(Task{s.get(), units[i]->path, -1, kNoIndex, kNoIndex});
            states_.push_back(std::move(s));
        }
        outstanding_ = static_cast<std::int64_t>(units.size());
        unsigned n = setup_.threads ? setup_.threads : std::max(1u, std::thread::hardware_concurrency());
        std::vector<std::thread> workers;
        for (unsigned i = 1; i < n; ++i) workers.emplace_back([this] { work(); });
        work();
        for (auto& t : workers) t.join();
    }

private:
    const StorageWalker::Setup& setup_;
    const std::function<void(std::size_t, UnitWalk&&)>& done_;
    std::vector<std::unique_ptr<UnitState>> states_;
    bool hasExcluded_ = false;
    std::uint64_t excludedDevice_ = 0, excludedInode_ = 0;

    std::mutex poolLock_;
    std::condition_variable wake_;
    std::deque<Task> global_;
    std::atomic<int> idle_{0};
    std::atomic<std::int64_t> outstanding_{0};

    bool cancelled() const { return setup_.cancel && setup_.cancel->isCancelled(); }
    std::int64_t floor() const {
        return setup_.floor ? setup_.floor->load(std::memory_order_relaxed) : 100'000'000;
    }

    void work() {
        std::vector<Task> local;
        std::vector<char> buffer(64 * 1024);
        for (;;) {
            Task task;
            if (!local.empty()) {
                task = std::move(local.back());
                local.pop_back();
                // Hand the oldest (shallowest) half to idle workers.
                if (idle_.load(std::memory_order_relaxed) > 0 && local.size() > 1) {
                    const std::size_t give = local.size() / 2;
                    std::lock_guard lock(poolLock_);
                    for (std::size_t i = 0; i < give; ++i) global_.push_back(std::move(local[i]));
                    local.erase(local.begin(), local.begin() + static_cast<std::ptrdiff_t>(give));
                    wake_.notify_all();
                }
            } else {
                std::unique_lock lock(poolLock_);
                while (global_.empty() && outstanding_.load() > 0) {
                    ++idle_;
                    wake_.wait(lock);
                    --idle_;
                }
                if (global_.empty()) return;
                task = std::move(global_.front());
                global_.pop_front();
            }
            std::size_t before = local.size();
            process(task, local, buffer);
            const std::int64_t added = static_cast<std::int64_t>(local.size() - before);
            if (added) {
                outstanding_.fetch_add(added);
                task.unit->pending.fetch_add(added);
            }
            if (task.unit->pending.fetch_sub(1) == 1) finish(*task.unit);
            if (outstanding_.fetch_sub(1) == 1) {
                std::lock_guard lock(poolLock_);
                wake_.notify_all();
            }
        }
    }

    // Folder-task local sums, merged into the unit once per folder.
    struct Local {
        std::int64_t bytes = 0;  // to the project or the unit
        std::int64_t files = 0;
        int unreadable = 0;
        std::vector<Deferred> deferred;
        std::vector<Candidate> candidates;
    };

    StorageKind categoryOf(const UnitState& u, int project) const {
        return project != kNoIndex ? StorageKind::projects : u.unit->kind;
    }

    int addPackage(UnitState& u, std::string path, int parent, bool inProject, Date modified) {
        std::lock_guard lock(u.lock);
        u.packages.push_back(Package{std::move(path), parent, inProject, 0, modified});
        return static_cast<int>(u.packages.size() - 1);
    }

    // A non-folder entry: counted now, or settled at the end when hard-linked.
    void file(UnitState& u, Local& local, const struct stat& st, std::string_view folder,
              std::string_view name, int project, int package) {
        const std::int64_t bytes = allocated(st);
        const bool regular = S_ISREG(st.st_mode);
        if (regular && st.st_nlink > 1) {
            Deferred d;
            d.path.reserve(folder.size() + 1 + name.size());
            d.path.append(folder);
            if (!name.empty()) d.path.append("/").append(name);
            d.device = st.st_dev;
            d.inode = st.st_ino;
            d.bytes = bytes;
            d.project = project;
            d.package = package;
            d.regular = true;
            d.modified = static_cast<Date>(st.st_mtim.tv_sec);
            local.deferred.push_back(std::move(d));
            return;
        }
        local.bytes += bytes;
        ++local.files;
        if (regular && package == kNoIndex && bytes >= floor()) {
            std::string path(folder);
            if (!name.empty()) path.append("/").append(name);
            local.candidates.push_back(
                candidate(u, std::move(path), bytes, project, static_cast<Date>(st.st_mtim.tv_sec), false));
        }
    }

    Candidate candidate(const UnitState& u, std::string path, std::int64_t bytes, int project, Date modified,
                        bool post) const {
        Candidate c;
        c.file.name = std::string(nameOf(path));
        c.file.kind = FileKinds::ofExtension(Text::lower(FileKinds::extension(c.file.name)));
        c.file.path = std::move(path);
        c.file.bytes = bytes;
        c.file.category = categoryOf(u, project);
        c.file.modified = modified;
        c.post = post;
        return c;
    }

    void merge(UnitState& u, Local& local, int project, int package) {
        std::lock_guard lock(u.lock);
        if (project != kNoIndex)
            u.projects[static_cast<std::size_t>(project)].second += local.bytes;
        else
            u.result.unitBytes += local.bytes;
        if (package != kNoIndex) u.packages[static_cast<std::size_t>(package)].bytes += local.bytes;
        u.result.files += local.files;
        u.result.unreadable += local.unreadable;
        for (auto& d : local.deferred) u.deferred.push_back(std::move(d));
        for (auto& c : local.candidates) u.candidates.push_back(std::move(c));
    }

    void process(Task& task, std::vector<Task>& children, std::vector<char>& buffer) {
        UnitState& u = *task.unit;
        Local local;
        int project = task.project, package = task.package;
        if (task.level < 0) {
            // The unit's root.
            if (cancelled()) return;
            {
                std::lock_guard lock(u.lock);
                u.result.started = true;
            }
            struct stat st {};
            if (::lstat(task.path.c_str(), &st) != 0) return;  // nothing to count
            if (!S_ISDIR(st.st_mode)) {
                file(u, local, st, task.path, {}, kNoIndex, kNoIndex);
                merge(u, local, kNoIndex, kNoIndex);
                return;
            }
            u.rootDevice = st.st_dev;
            {
                std::lock_guard lock(u.lock);
                u.result.isFolder = true;
                u.result.unitBytes += allocated(st);
            }
            if (isPackageName(nameOf(task.path)))
                package = addPackage(u, task.path, kNoIndex, false, static_cast<Date>(st.st_mtim.tv_sec));
            task.level = 0;
        } else if (cancelled()) {
            return;
        }

        // A project opens here: everything below counts for it.
        if (u.unit->findsProjects && project == kNoIndex && task.level <= kProjectDepth &&
            nameOf(task.path) != "node_modules") {
            struct stat probe {};
            if (::lstat((task.path + "/.git").c_str(), &probe) == 0 ||
                ::lstat((task.path + "/package.json").c_str(), &probe) == 0) {
                std::lock_guard lock(u.lock);
                u.projects.emplace_back(task.path, 0);
                project = static_cast<int>(u.projects.size() - 1);
            }
        }

        const int fd = setup_.openFolder
                           ? setup_.openFolder(task.path.c_str())
                           : ::open(task.path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            // Unreadable: its project and package close here as if it were empty.
            local.unreadable = 1;
            merge(u, local, project, package);
            return;
        }
        std::size_t seen = 0;
        bool stop = false;
        for (;;) {
            const long n = ::syscall(SYS_getdents64, fd, buffer.data(), buffer.size());
            if (n < 0) {
                local.unreadable += 1;
                break;
            }
            if (n == 0) break;
            for (long off = 0; off < n;) {
                const auto* d = reinterpret_cast<const DirentHeader*>(buffer.data() + off);
                off += d->reclen;
                const char* name = d->name;
                if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
                if (++seen % 256 == 0 && cancelled()) {
                    stop = true;
                    break;
                }
                struct stat st {};
                if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // no stat: ignored
                if (!S_ISDIR(st.st_mode)) {
                    file(u, local, st, task.path, name, project, package);
                    continue;
                }
                if (hasExcluded_ && st.st_ino == excludedInode_ && st.st_dev == excludedDevice_) continue;
                local.bytes += allocated(st);
                if (st.st_dev != u.rootDevice) continue;  // another device: counted, not entered
                Task child;
                child.unit = &u;
                child.path.reserve(task.path.size() + 1 + std::strlen(name));
                child.path.append(task.path).append("/").append(name);
                child.level = task.level + 1;
                child.project = project;
                child.package = package;
                if (isPackageName(name))
                    child.package = addPackage(u, child.path, package, project != kNoIndex,
                                               static_cast<Date>(st.st_mtim.tv_sec));
                children.push_back(std::move(child));
            }
            if (stop) break;
        }
        ::close(fd);
        merge(u, local, project, package);
    }

    // The unit has ended: settle hard links in walk order, size the
    // packages, and hand the result over.
    void finish(UnitState& u) {
        std::vector<Deferred> deferred;
        {
            std::lock_guard lock(u.lock);
            deferred.swap(u.deferred);
        }
        std::sort(deferred.begin(), deferred.end(), [](const Deferred& a, const Deferred& b) {
            return StorageWalker::walkBefore(a.path, false, b.path, false);
        });
        const std::int64_t floorNow = floor();
        std::lock_guard lock(u.lock);
        for (auto& d : deferred) {
            if (setup_.links && !setup_.links->insert(d.device, d.inode)) continue;
            if (d.project != kNoIndex)
                u.projects[static_cast<std::size_t>(d.project)].second += d.bytes;
            else
                u.result.unitBytes += d.bytes;
            if (d.package != kNoIndex) u.packages[static_cast<std::size_t>(d.package)].bytes += d.bytes;
            ++u.result.files;
            if (d.regular && d.package == kNoIndex && d.bytes >= floorNow)
                u.candidates.push_back(
                    candidate(u, std::move(d.path), d.bytes, d.project, d.modified, false));
        }
        // Inner packages were registered after the ones around them.
        for (std::size_t i = u.packages.size(); i-- > 0;) {
            const Package& p = u.packages[i];
            if (p.parent != kNoIndex) u.packages[static_cast<std::size_t>(p.parent)].bytes += p.bytes;
        }
        if (u.unit->kind != StorageKind::apps) {
            for (auto& p : u.packages) {
                if (p.bytes < floorNow) continue;
                Candidate c = candidate(u, p.path, p.bytes, p.inProject ? 0 : kNoIndex, 0, true);
                c.file.modified = p.modified;
                u.candidates.push_back(std::move(c));
            }
        }
        std::stable_sort(u.candidates.begin(), u.candidates.end(),
                         [](const Candidate& a, const Candidate& b) {
                             return StorageWalker::walkBefore(a.file.path, a.post, b.file.path, b.post);
                         });
        UnitWalk result = std::move(u.result);
        for (auto& c : u.candidates) result.candidates.push_back(std::move(c.file));
        result.projects = std::move(u.projects);
        u.candidates.clear();
        done_(u.index, std::move(result));
    }
};

}  // namespace

StorageWalker::StorageWalker(Setup setup) : setup_(std::move(setup)) {}

void StorageWalker::walk(const std::vector<const StorageUnit*>& units,
                         const std::function<void(std::size_t, UnitWalk&&)>& done) {
    Walk w(setup_, done);
    w.run(units);
}

}  // namespace kestrova
