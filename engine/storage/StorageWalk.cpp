#include "engine/storage/StorageWalk.h"

#include "core/FS.h"
#include "core/Text.h"
#include "engine/storage/MountWalk.h"

#include "platform/Folder.h"
#include "platform/MountTable.h"
#include "platform/PathText.h"
#include "platform/SilentMounts.h"
#include "platform/Vaults.h"
#include "platform/WalkQueue.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

namespace kestrova {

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

void GivenUpMounts::add(const std::string& at) {
    {
        std::lock_guard hold(lock_);
        if (std::find(paths_.begin(), paths_.end(), at) != paths_.end()) return;
        paths_.push_back(at);
    }
    SilentMounts::noteSilent(at);
}

bool GivenUpMounts::covers(const std::string& path) const {
    std::lock_guard hold(lock_);
    return std::any_of(paths_.begin(), paths_.end(),
                       [&](const std::string& at) { return PathText::isSameOrInside(path, at); });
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

using Through = StorageWalker::Setup::ShownThrough;

struct Deferred {
    std::string path;
    std::uint64_t device = 0, inode = 0;
    const Through* through = nullptr;  // where its bytes lie, when not on `device`
    std::int64_t bytes = 0;            // with shared blocks: those it holds alone
    int project = kNoIndex, package = kNoIndex;
    bool regular = false;
    bool linked = false;  // hard-linked: counted with its first name only
    Date modified = 0;
    std::vector<FileClone::BlockRun> shared;  // blocks others may hold too
    std::int64_t allocated = 0;               // all it holds
    bool compressed = false;                  // some of `shared` are compressed extents of its own
    std::uint64_t space = 0;                  // the file system they lie on (BlockSet)
};

struct Candidate {
    BigFile file;
    bool post = false;
};

// One unit while it is walked; shared by the workers walking its folders.
struct UnitState {
    const StorageUnit* unit = nullptr;
    std::unique_ptr<StorageUnit> entry;  // the unit of a unitPerEntry folder's entry, owned here
    Descent descent;  // the root's device; only the root is in its chain
    std::uint64_t rootDevice = 0;  // set before any folder below the root is read; 0 for a file or a list
    bool clones = false;           // its files may share blocks; set with rootDevice
    std::uint64_t space = 0;       // then, the file system their blocks lie on (BlockSet)
    std::atomic<std::int64_t> pending{0};  // folder tasks not yet finished

    std::mutex lock;
    UnitWalk result;
    std::vector<std::pair<std::string, std::int64_t>> projects;
    std::vector<Package> packages;
    std::vector<Deferred> deferred;
    std::vector<Candidate> candidates;
    std::vector<PlacedBytes> placed;
};

// A folder waiting to be read. It is opened relative to its parent, which
// stays open while any of its folders wait, so no path is ever too long.
struct Task {
    UnitState* unit = nullptr;             // none: a unitPerEntry folder still to be read
    const StorageUnit* folder = nullptr;  // that folder
    std::shared_ptr<const Folder> parent;  // none: the unit's root, opened by path
    std::string path;
    int level = 0;  // -1: the unit's root, not yet looked at
    int project = kNoIndex;
    int package = kNoIndex;
    const Through* through = nullptr;  // the folder lies on another file system than its device says
};

// PathText::lastComponent as a view: asked for every entry the walk meets.
std::string_view nameOf(std::string_view path) {
    auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Adds bytes on `device`; the path, made only for a device not met yet, is
// where they were found.
template <typename Path>
void place(std::vector<PlacedBytes>& placed, std::uint64_t device, const Path& path, std::int64_t bytes,
           bool inProject, bool measured) {
    auto at = std::find_if(placed.rbegin(), placed.rend(), [&](const PlacedBytes& p) { return p.device == device; });
    PlacedBytes* p = at != placed.rend() ? &*at : &placed.emplace_back(PlacedBytes{device, path(), 0, 0});
    (inProject ? p->projectBytes : p->bytes) += bytes;
    p->measured = p->measured || measured;
}

bool isPackageName(std::string_view name) {
    auto ext = FileKinds::extension(name);
    if (ext.empty() || ext.size() > 16) return false;
    return FileKinds::packages().contains(Text::lower(ext));
}

// A walk inside a mount that may stop answering, owned by the thread that
// runs it and the one watching it together: the watcher may let go of a
// walk that waits on the server for good, which then ends with the
// server or the process and touches nothing but this.
struct Guarded {
    explicit Guarded(const std::string& home) : unreadable(home) {}
    StorageWalker::Setup setup;
    StorageUnit unit;
    LinkSet links;
    std::atomic<std::int64_t> floor{0};
    ScanToken cancel;
    UnreadableLog unreadable;
    std::atomic<std::uint64_t> steps{0};
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    std::vector<std::pair<StorageUnit, UnitWalk>> walked;
};

// What one thread keeps from task to task: its listing buffer and the
// folders it found and has not read yet, deepest last.
struct Worker {
    FolderReader reader;
    std::vector<Task> local;
};

class Walk {
public:
    Walk(const StorageWalker::Setup& setup, const StorageWalker::Done& done)
        : setup_(setup), done_(done), queue_(setup.threads, [this](Task& t, Worker& w) { work(t, w); }) {
        if (!setup.excluded.empty())
            if (auto st = Folder::statPath(setup.excluded, StatWant::type); st && st->isFolder()) excluded_ = st;
        // The home itself may be reached through a link, as a user's home can be.
        if (!setup.home.empty()) home_ = std::make_shared<const Folder>(Folder::open(setup.home));
    }

    void run(const std::vector<const StorageUnit*>& units) {
        if (units.empty()) return;
        states_.reserve(units.size());
        std::vector<Task> first;
        for (const StorageUnit* unit : units) {
            if (unit->unitPerEntry) {
                first.push_back(Task{nullptr, unit, nullptr, unit->path, -1, kNoIndex, kNoIndex});
                continue;
            }
            auto s = std::make_unique<UnitState>();
            s->unit = unit;
            s->pending = 1;
            first.push_back(Task{s.get(), nullptr, nullptr, unit->path, -1, kNoIndex, kNoIndex});
            states_.push_back(std::move(s));
        }
        queue_.run(std::move(first));
    }

private:
    const StorageWalker::Setup& setup_;
    const StorageWalker::Done& done_;
    std::vector<std::unique_ptr<UnitState>> states_;
    std::optional<EntryStat> excluded_;
    std::shared_ptr<const Folder> home_;
    std::mutex mountsLock_;
    std::optional<MountTable> mounts_;  // read once blocks are asked
    WalkQueue<Task, Worker> queue_;

    bool cancelled() const { return setup_.cancel && setup_.cancel->isCancelled(); }
    // Sets the unit's block space from the mount holding `at`; false (its
    // blocks are not asked) where none does.
    bool placeBlocks(UnitState& u, const Folder& at) {
        std::optional<MountEntry> mount;
        {
            std::lock_guard hold(mountsLock_);
            if (!mounts_) mounts_ = MountTable::read();
            mount = mounts_->holding(at.fd());
        }
        if (!mount) return false;
        u.space = std::uint64_t{mount->major} << 32 | mount->minor;
        return true;
    }
    // Shown again by a mount: counted at the folder's other place.
    bool mountedAgain(const std::string& path) const {
        return std::any_of(setup_.mountedAgain.begin(), setup_.mountedAgain.end(),
                           [&](const std::string& at) { return PathText::isSameOrInside(path, at); });
    }
    // The folder of another file system shown through the home's FUSE mount
    // at `path` (or around it, when `around`), if any.
    const Through* shownThrough(const std::string& path, bool around) const {
        for (const auto& shown : setup_.shownThrough)
            if (around ? PathText::isSameOrInside(path, shown.at) : path == shown.at) return &shown;
        return nullptr;
    }
    void unreadable(const std::string& folder) const {
        if (setup_.unreadable) setup_.unreadable->add(folder);
    }
    void stepped() const {
        if (setup_.steps) setup_.steps->fetch_add(1, std::memory_order_relaxed);
    }
    // The deepest mount that may stop answering at or around `path`; none.
    const std::string* mayStopAt(const std::string& path) const {
        const std::string* at = nullptr;
        for (const auto& mount : setup_.mayStop)
            if (PathText::isSameOrInside(path, mount) && (!at || mount.size() > at->size())) at = &mount;
        return at;
    }

    // Walks `unit` inside `mount` on threads of its own and waits while
    // its steps go on: the walks it ended (one, or one for each entry of a
    // unitPerEntry folder). None once no step ended for the bound: the
    // mount is given up, and no later unit enters it.
    std::optional<std::vector<std::pair<StorageUnit, UnitWalk>>> guarded(const StorageUnit& unit,
                                                                         const std::string& mount) {
        if (setup_.givenUp && setup_.givenUp->covers(mount)) return std::nullopt;
        if (const auto known = setup_.mayStopMounts.find(mount);
            known != setup_.mayStopMounts.end() && !MountWalk::program().empty() && !setup_.refuseFolder) {
            auto walked = MountWalk::walk(unit, {mount, known->second.first, known->second.second}, setup_,
                                          floor(), setup_.stallBound, [this] { return cancelled(); });
            switch (walked.end) {
                case MountWalk::End::walked:
                    for (const auto& folder : walked.unreadable) unreadable(folder);
                    return std::move(walked.units);
                case MountWalk::End::elsewhere: return std::vector<std::pair<StorageUnit, UnitWalk>>{};
                case MountWalk::End::cancelled: return std::nullopt;
                case MountWalk::End::stalled:
                    if (setup_.givenUp) setup_.givenUp->add(mount);
                    return std::nullopt;
                case MountWalk::End::failed: break;  // no child: on threads, as below
            }
        }
        auto g = std::make_shared<Guarded>(setup_.home);
        g->setup = setup_;
        g->setup.cancel = &g->cancel;
        g->setup.links = &g->links;  // a hard link never joins two file systems
        g->setup.blocks = nullptr;   // nor do shared blocks
        g->floor = floor();
        g->setup.floor = &g->floor;
        g->setup.unreadable = &g->unreadable;
        g->setup.mayStop.clear();
        g->setup.givenUp = nullptr;
        g->setup.steps = &g->steps;
        g->setup.threads = 2;
        g->unit = unit;
        const auto giveUp = [&] {
            g->cancel.cancel();
            if (setup_.givenUp) setup_.givenUp->add(mount);
            return std::nullopt;
        };
        try {
            std::thread([g] {
                StorageWalker(g->setup).walk({&g->unit}, [&g](const StorageUnit& u, UnitWalk&& walk) {
                    std::lock_guard hold(g->lock);
                    g->walked.emplace_back(u, std::move(walk));
                });
                std::lock_guard hold(g->lock);
                g->done = true;
                g->ended.notify_all();
            }).detach();
        } catch (const std::system_error&) {
            return giveUp();  // no thread to wait on it from afar
        }
        const auto bound = setup_.stallBound;
        const auto slice = std::min<std::chrono::milliseconds>(bound, std::chrono::milliseconds(100));
        std::uint64_t seen = g->steps.load();
        auto still = std::chrono::steady_clock::now();
        std::unique_lock hold(g->lock);
        while (!g->done) {
            g->ended.wait_for(hold, slice);
            if (g->done) break;
            if (cancelled()) g->cancel.cancel();
            const auto now = std::chrono::steady_clock::now();
            if (const std::uint64_t steps = g->steps.load(); steps != seen) {
                seen = steps;
                still = now;
            } else if (now - still >= bound) {
                return giveUp();
            }
        }
        for (const auto& folder : g->unreadable.folders().first) unreadable(folder);
        return std::move(g->walked);
    }
    std::int64_t floor() const {
        return setup_.floor ? setup_.floor->load(std::memory_order_relaxed) : 100'000'000;
    }

    // Walks the task's folder and, depth first, every folder found below it;
    // the shallowest waiting folders go to idle threads.
    void work(Task& first, Worker& w) {
        w.local.push_back(std::move(first));
        while (!w.local.empty()) {
            Task task = std::move(w.local.back());
            w.local.pop_back();
            shareSome(w);
            if (task.unit)
                step(task, w);
            else
                expand(task, w);
        }
    }

    // Hands the oldest (shallowest) half of the waiting folders to idle threads.
    void shareSome(Worker& w) {
        if (w.local.size() < 2 || !queue_.hungry()) return;
        const std::size_t give = w.local.size() / 2;
        for (std::size_t i = 0; i < give; ++i) queue_.share(std::move(w.local[i]));
        w.local.erase(w.local.begin(), w.local.begin() + static_cast<std::ptrdiff_t>(give));
    }

    void step(Task& task, Worker& w) {
        UnitState* unit = task.unit;
        const std::size_t before = w.local.size();
        process(task, w);
        // A vault met at the task's folder takes the folders found in it (vaultAt).
        UnitState* found = task.unit;
        const auto added = static_cast<std::int64_t>(w.local.size() - before);
        if (added) found->pending.fetch_add(added);
        if (found != unit && found->pending.fetch_sub(1) == 1) finish(*found);
        if (unit->pending.fetch_sub(1) == 1) finish(*unit);
    }

    // Walks a unit of its own, made here and freed when its walk ends.
    void walkOwned(std::unique_ptr<StorageUnit> unit, std::shared_ptr<const Folder> parent, Worker& w) {
        auto* state = new UnitState;  // freed when its walk ends (finish)
        state->entry = std::move(unit);
        state->unit = state->entry.get();
        state->pending = 1;
        Task root{state, nullptr, std::move(parent), state->unit->path, -1, kNoIndex, kNoIndex};
        step(root, w);
    }

    // The folder holding `path`, opened from the home folder down without
    // following a link; none when one lies on the way or `path` is not
    // below the home (then the path is opened as it is).
    std::optional<std::shared_ptr<const Folder>> reachParent(const std::string& path) const {
        if (setup_.home.empty() || !PathText::isInside(path, setup_.home))
            return std::shared_ptr<const Folder>();
        if (!home_ || !*home_) return std::nullopt;
        std::string_view rest = PathText::below(path, setup_.home);
        std::shared_ptr<const Folder> at = home_;
        for (auto slash = rest.find('/'); slash != std::string_view::npos; slash = rest.find('/')) {
            const std::string name(rest.substr(0, slash));
            rest.remove_prefix(slash + 1);
            if (name.empty()) continue;
            at = std::make_shared<const Folder>(at->child(name.c_str()));
            stepped();
            if (!*at) return std::nullopt;
        }
        return at;
    }

    // A unitPerEntry folder: each entry becomes a unit and is walked at once
    // (a file) or leaves its folders waiting, so its state lives only as long
    // as its walk. Read whole first: the walk of each entry reuses the buffer.
    // A link or a file in the folder's place is counted as itself.
    void expand(Task& task, Worker& w) {
        if (cancelled() || mountedAgain(task.path)) return;
        if (const std::string* mount = mayStopAt(task.path)) {
            if (auto walked = guarded(*task.folder, *mount))
                for (auto& [unit, walk] : *walked) done_(unit, std::move(walk));
            return;
        }
        const auto parent = reachParent(task.path);
        if (!parent) return;
        const std::string name(nameOf(task.path));
        const auto st = *parent ? (*parent)->statInWalk(name.c_str(), StatWant::type)
                                : Folder::statPath(task.path, StatWant::type);
        if (!st) return;
        if (!st->isFolder()) {
            auto itself = std::make_unique<StorageUnit>(*task.folder);
            itself->unitPerEntry = false;
            walkOwned(std::move(itself), *parent, w);
            return;
        }
        auto folder = std::make_shared<const Folder>();
        if (!setup_.refuseFolder || !setup_.refuseFolder(task.path))
            folder = std::make_shared<const Folder>(*parent ? (*parent)->child(name.c_str())
                                                            : Folder::open(task.path, false));
        FolderListing listing;
        if (!*folder || !w.reader.list(*folder, listing, false)) {
            unreadable(task.path);
            return;
        }
        stepped();
        for (const auto& e : listing.entries()) {
            auto unit = StoragePlan::unitForEntry(*task.folder, listing.name(e));
            if (!unit) continue;
            walkOwned(std::make_unique<StorageUnit>(std::move(*unit)), folder, w);
            shareSome(w);
        }
    }

    // Folder-task local sums, merged into the unit once per folder.
    struct Local {
        std::int64_t bytes = 0;  // to the project or the unit
        std::int64_t files = 0;
        int unreadable = 0;
        int unreadableOurs = 0;
        std::vector<Deferred> deferred;
        std::vector<Candidate> candidates;
        std::vector<PlacedBytes> placed;  // of `bytes`; which side of a project is known at the merge

        // `root`: the device of the unit's root folder, which already has
        // its path, so a folder on it makes none.
        // `measured`: false for a folder the walk does not enter.
        void add(const EntryStat& st, std::string_view folder, std::string_view name, std::uint64_t root,
                 const Through* through, bool measured = true) {
            bytes += st.allocated;
            if (through) {
                place(placed, through->device, [&] { return through->real; }, st.allocated, false, true);
                return;
            }
            if (!placed.empty() && placed.back().device == st.device) {
                placed.back().bytes += st.allocated;
                placed.back().measured = placed.back().measured || measured;
                return;
            }
            place(placed, st.device, [&] { return st.device == root ? std::string() : joined(folder, name); },
                  st.allocated, false, measured);
        }
    };

    static std::string joined(std::string_view folder, std::string_view name) {
        std::string path(folder);
        if (!name.empty()) path.append("/").append(name);
        return path;
    }

    StorageKind categoryOf(const UnitState& u, int project) const {
        return project != kNoIndex ? StorageKind::projects : u.unit->kind;
    }

    int addPackage(UnitState& u, std::string path, int parent, bool inProject, Date modified) {
        std::lock_guard lock(u.lock);
        u.packages.push_back(Package{std::move(path), parent, inProject, 0, modified});
        return static_cast<int>(u.packages.size() - 1);
    }

    // A non-folder entry: counted now, or settled at the end when hard-linked
    // or sharing blocks. `in`, when its blocks are to be asked: the folder
    // holding it as `entry`.
    void file(UnitState& u, Local& local, const EntryStat& st, std::string_view folder, std::string_view name,
              int project, int package, const Through* through, const Folder* in = nullptr,
              const char* entry = nullptr) {
        std::int64_t bytes = st.allocated;
        const bool regular = st.isFile();
        std::vector<FileClone::BlockRun> shared;
        bool compressed = false;
        if (in && entry && regular && bytes >= 1 && setup_.blocks)
            if (auto blocks = in->blocks(entry);
                blocks && (!blocks->shared.empty() || !blocks->packed.empty())) {
                // Compressed extents count once the unit's other runs bound them.
                bytes = std::clamp<std::int64_t>(blocks->own - blocks->packedReads, 0, st.allocated);
                shared = std::move(blocks->shared);
                shared.insert(shared.end(), blocks->packed.begin(), blocks->packed.end());
                compressed = !blocks->packed.empty();
            }
        if (regular && (st.links > 1 || !shared.empty())) {
            Deferred d;
            d.path.reserve(folder.size() + 1 + name.size());
            d.path.append(folder);
            if (!name.empty()) d.path.append("/").append(name);
            d.device = st.device;
            d.inode = st.inode;
            d.bytes = bytes;
            d.project = project;
            d.package = package;
            d.regular = true;
            d.linked = st.links > 1;
            d.through = through;
            d.modified = static_cast<Date>(st.modified);
            d.shared = std::move(shared);
            d.allocated = st.allocated;
            d.compressed = compressed;
            d.space = u.space;
            local.deferred.push_back(std::move(d));
            return;
        }
        local.add(st, folder, name, u.rootDevice, through);
        ++local.files;
        if (regular && package == kNoIndex && u.unit->kind != StorageKind::apps && bytes >= floor()) {
            std::string path(folder);
            if (!name.empty()) path.append("/").append(name);
            local.candidates.push_back(
                candidate(u, std::move(path), bytes, project, static_cast<Date>(st.modified), false));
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
        for (const auto& p : local.placed)
            place(u.placed, p.device, [&] { return p.path; }, p.bytes, project != kNoIndex, p.measured);
        u.result.files += local.files;
        u.result.unreadable += local.unreadable;
        u.result.unreadableOurs += local.unreadableOurs;
        for (auto& d : local.deferred) u.deferred.push_back(std::move(d));
        for (auto& c : local.candidates) u.candidates.push_back(std::move(c));
    }

    // Whether a vault met inside `u` is a unit of its own: not in one, nor
    // where the user put it away (the Trash) or out of the home.
    bool holdsVaults(const UnitState& u) const {
        const StorageUnit& unit = *u.unit;
        return !unit.vault && unit.files.empty() && unit.kind != StorageKind::trash &&
               unit.kind != StorageKind::apps && !setup_.home.empty() &&
               PathText::isInside(unit.path, setup_.home);
    }

    // The task's folder of `u` is a vault's cipher folder: it and all below
    // it count for the vault, a unit of its own made here, whose walk goes
    // on from the folders `local` found (w.local from `from` on). Where it
    // is `u`'s root, `u` keeps nothing.
    void vaultAt(UnitState& u, Task& task, Worker& w, std::size_t from, Local& local) {
        auto* v = new UnitState;  // freed when its walk ends (finish)
        v->entry = std::make_unique<StorageUnit>(StoragePlan::vaultUnit(task.path, setup_.vaultsOpen));
        v->unit = v->entry.get();
        v->descent = u.descent;
        v->rootDevice = u.rootDevice;
        v->clones = u.clones;
        v->space = u.space;
        v->pending = 1;  // this folder's step
        v->result.started = true;
        v->result.isFolder = true;
        if (task.level == 0) {
            std::lock_guard lock(u.lock);
            v->result.unitBytes = std::exchange(u.result.unitBytes, 0);
            v->placed = std::move(u.placed);
            u.placed.clear();
        } else if (!task.through) {
            place(v->placed, u.rootDevice, [&] { return task.path; }, 0, false, false);
        }
        for (auto& c : local.candidates) c.file.category = categoryOf(*v, kNoIndex);
        for (auto& d : local.deferred) d.project = d.package = kNoIndex;
        merge(*v, local, kNoIndex, kNoIndex);
        for (auto child = w.local.begin() + static_cast<std::ptrdiff_t>(from); child != w.local.end();
             ++child) {
            child->unit = v;
            child->project = child->package = kNoIndex;
        }
        task.unit = v;
    }

    void process(Task& task, Worker& w) {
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
            if (mountedAgain(task.path)) return;
            if (const std::string* mount = u.unit->files.empty() ? mayStopAt(task.path) : nullptr) {
                auto walked = guarded(*u.unit, *mount);
                std::optional<UnitWalk> own;
                if (walked)
                    for (auto& [unit, walk] : *walked) {
                        if (unit == *u.unit)
                            own = std::move(walk);
                        else
                            done_(unit, std::move(walk));  // a vault met inside: a unit of its own
                    }
                std::lock_guard lock(u.lock);
                if (!own) {
                    u.result = UnitWalk{};  // not started: it adds nothing
                    return;
                }
                UnitWalk& walk = *own;
                u.projects = std::move(walk.projects);
                u.placed = std::move(walk.placed);
                u.result = std::move(walk);
                return;
            }
            if (!u.unit->files.empty()) {
                // A list may name one file twice (through /bin and /usr/bin).
                std::set<std::pair<std::uint64_t, std::uint64_t>> seen;
                for (const auto& path : u.unit->files)
                    if (const auto st = Folder::statPath(path); st && st->isFile() && seen.emplace(st->device, st->inode).second)
                        file(u, local, *st, path, {}, kNoIndex, kNoIndex, nullptr);
                merge(u, local, kNoIndex, kNoIndex);
                return;
            }
            if (!task.parent && u.unit->kind != StorageKind::apps) {
                auto parent = reachParent(task.path);
                if (!parent) return;  // a link on the way: it counts as itself where it lies
                task.parent = std::move(*parent);
            }
            const auto st = task.parent ? task.parent->statInWalk(std::string(nameOf(task.path)).c_str())
                                        : Folder::statPath(task.path);
            stepped();
            if (!st) return;  // nothing to count
            // An application of its own (one unpacked in Downloads) counts there only.
            if (u.unit->kind != StorageKind::apps && setup_.ownUnits.contains({st->device, st->inode}))
                return;
            task.through = shownThrough(task.path, true);
            if (!st->isFolder()) {
                const std::string name(nameOf(task.path));
                const Folder in =
                    task.parent || !setup_.blocks ? Folder() : Folder::open(PathText::parent(task.path));
                const Folder* at = task.parent ? task.parent.get() : &in;
                const bool clones = setup_.blocks && *at && at->sharesExtents() && placeBlocks(u, *at);
                file(u, local, *st, task.path, {}, kNoIndex, kNoIndex, task.through, clones ? at : nullptr,
                     name.c_str());
                merge(u, local, kNoIndex, kNoIndex);
                return;
            }
            u.descent = Descent(*st);
            u.rootDevice = st->device;
            {
                std::lock_guard lock(u.lock);
                u.result.isFolder = true;
                u.result.unitBytes += st->allocated;
                if (task.through)
                    place(u.placed, task.through->device, [&] { return task.through->real; }, st->allocated, false,
                          true);
                else
                    place(u.placed, st->device, [&] { return task.path; }, st->allocated, false, !st->mountRoot);
            }
            if (isPackageName(nameOf(task.path)))
                package = addPackage(u, task.path, kNoIndex, false, static_cast<Date>(st->modified));
            task.level = 0;
        } else if (cancelled()) {
            return;
        }

        const std::string_view name = nameOf(task.path);
        // A project opens here: everything below counts for it.
        if (u.unit->findsProjects && project == kNoIndex && task.level <= kProjectDepth && name != "node_modules") {
            const bool marked = task.parent ? task.parent->has((std::string(name) + "/.git").c_str()) ||
                                                  task.parent->has((std::string(name) + "/package.json").c_str())
                                            : Folder::statPath(task.path + "/.git", StatWant::type) ||
                                                  Folder::statPath(task.path + "/package.json", StatWant::type);
            if (marked) {
                std::lock_guard lock(u.lock);
                u.projects.emplace_back(task.path, 0);
                project = static_cast<int>(u.projects.size() - 1);
            }
        }

        auto folder = std::make_shared<Folder>();
        if (!setup_.refuseFolder || !setup_.refuseFolder(task.path))
            *folder = task.parent ? task.parent->child(std::string(name).c_str()) : Folder::open(task.path, false);
        task.parent.reset();
        stepped();
        if (task.level == 0 && *folder && setup_.blocks)
            u.clones = folder->sharesExtents() && placeBlocks(u, *folder);
        if (!*folder) {
            // Unreadable: its project and package close here as if it were empty.
            local.unreadable = 1;
            local.unreadableOurs = FS::isOurs(task.path) ? 1 : 0;
            unreadable(task.path);
            merge(u, local, project, package);
            return;
        }
        std::size_t seen = 0;
        const std::size_t found = w.local.size();
        bool cipher = false;  // a vault's cipher folder, told by a file of it
        const bool read = w.reader.forEach(*folder, [&](const char* entry) {
            if (++seen % 256 == 0 && cancelled()) return false;
            const auto st = folder->statInWalk(entry, StatWant::all);
            stepped();
            if (!st) return true;  // no stat: ignored
            if (!st->isFolder()) {
                cipher = cipher || (st->isFile() && Vaults::isCipherMarker(entry));
                if (!setup_.ownUnits.empty() && u.unit->files.empty() &&
                    setup_.ownUnits.contains({st->device, st->inode}))
                    return true;
                file(u, local, *st, task.path, entry, project, package, task.through,
                     u.clones ? folder.get() : nullptr, entry);
                return true;
            }
            if (excluded_ && st->inode == excluded_->inode && st->device == excluded_->device) return true;
            if (!setup_.ownUnits.empty() && setup_.ownUnits.contains({st->device, st->inode})) return true;
            const bool entered = u.descent.sameVolume(*st);
            // A view's root shows a folder counted where it lies.
            if (!entered && !setup_.mountedAgain.empty() && mountedAgain(joined(task.path, entry)))
                return true;
            const Through* through = task.through || setup_.shownThrough.empty()
                                         ? task.through
                                         : shownThrough(joined(task.path, entry), false);
            local.add(*st, task.path, entry, u.rootDevice, through, entered);
            if (!entered) return true;  // another volume: counted, not entered
            Task child;
            child.unit = &u;
            child.parent = folder;
            child.path.reserve(task.path.size() + 1 + std::strlen(entry));
            child.path.append(task.path).append("/").append(entry);
            child.level = task.level + 1;
            child.project = project;
            child.package = package;
            child.through = through;
            if (isPackageName(entry))
                child.package = addPackage(u, child.path, package, project != kNoIndex, static_cast<Date>(st->modified));
            w.local.push_back(std::move(child));
            return true;
        });
        if (!read) {
            local.unreadable += 1;
            local.unreadableOurs += FS::isOurs(task.path) ? 1 : 0;
            unreadable(task.path);
        }
        if (cipher && holdsVaults(u)) return vaultAt(u, task, w, found, local);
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
        // A compressed extent takes no more than up to the next run met.
        if (setup_.blocks)
            for (const auto& d : deferred)
                if (!d.shared.empty()) setup_.blocks->wall(d.space, d.shared);
        std::unique_lock lock(u.lock);
        for (auto& d : deferred) {
            if (d.linked && setup_.links && !setup_.links->insert(d.device, d.inode)) continue;
            int owner = -1;
            if (!d.shared.empty()) {
                const auto [fresh, claimed] = setup_.blocks->claim(d.space, d.shared);
                d.bytes = std::min(d.bytes + fresh, d.allocated);
                owner = claimed;
            }
            if (d.compressed) {
                u.result.compressedReads += d.allocated;
                u.result.compressedTakes += d.bytes;
            }
            if (d.project != kNoIndex)
                u.projects[static_cast<std::size_t>(d.project)].second += d.bytes;
            else
                u.result.unitBytes += d.bytes;
            if (d.package != kNoIndex) u.packages[static_cast<std::size_t>(d.package)].bytes += d.bytes;
            if (d.through)
                place(u.placed, d.through->device, [&] { return d.through->real; }, d.bytes, d.project != kNoIndex,
                      true);
            else
                place(u.placed, d.device, [&] { return d.path; }, d.bytes, d.project != kNoIndex, true);
            ++u.result.files;
            if (d.regular && d.package == kNoIndex && u.unit->kind != StorageKind::apps &&
                d.bytes >= floorNow) {
                if (owner >= 0) u.result.sharing.emplace_back(d.path, owner);
                u.candidates.push_back(
                    candidate(u, std::move(d.path), d.bytes, d.project, d.modified, false));
            }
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
        result.placed = std::move(u.placed);
        u.candidates.clear();
        done_(*u.unit, std::move(result));
        lock.unlock();
        if (u.entry) delete &u;  // an entry's unit: nothing refers to it any more
    }
};

}  // namespace

StorageWalker::StorageWalker(Setup setup) : setup_(std::move(setup)) {}

void StorageWalker::walk(const std::vector<const StorageUnit*>& units, const Done& done) {
    Walk w(setup_, done);
    w.run(units);
}

}  // namespace kestrova
