#include "core/FS.h"

#include "core/Environment.h"
#include "core/Text.h"
#include "platform/FileClone.h"
#include "platform/Folder.h"
#include "platform/InodeSet.h"
#include "platform/PathText.h"
#include "platform/SilentMounts.h"
#include "platform/WalkQueue.h"
#include "platform/SmallFile.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <fstream>
#include <memory>
#include <unordered_map>

#include <sys/stat.h>
#include <unistd.h>

namespace kestrova::FS {

const std::string& home() { return Environment::current().home; }

std::string tilde(const std::string& path) { return tilde(path, home()); }

std::string tilde(const std::string& path, const std::string& homePath) {
    if (homePath.empty()) return path;
    if (path == homePath) return "~";
    if (path.size() > homePath.size() && path.compare(0, homePath.size(), homePath) == 0 &&
        path[homePath.size()] == '/')
        return std::string("~").append(path, homePath.size());  // not "~" + ...: GCC 12 -O3 -Wrestrict
    return path;
}

// Folder's reads by name ask the account of mounts first; the others here
// too: a mount that did not answer is passed over, as if nothing were there.
bool exists(const std::string& path) { return Folder::statPath(path, StatWant::type).has_value(); }

bool isDir(const std::string& path) {
    const auto st = Folder::statPath(path, StatWant::type);
    return st && st->isFolder();
}

bool canList(const std::string& folder) { return static_cast<bool>(Folder::open(folder)); }

bool isOurs(const std::string& path) {
    struct stat st {};
    return !SilentMounts::passesOver(path) && ::lstat(path.c_str(), &st) == 0 && st.st_uid == ::geteuid();
}

std::vector<std::string> children(const std::string& folder) { return sortedNames(folder); }

std::optional<std::int64_t> mtime(const std::string& path) {
    const auto st = Folder::statPath(path, StatWant::times);
    if (!st) return std::nullopt;
    return st->modified;
}

std::optional<std::string> readUtf8(const std::string& path) {
    if (SilentMounts::passesOver(path)) return std::nullopt;
    auto text = SmallFile::read(path, SmallFile::kShortTextCap);
    if (!text || Text::sanitizeUtf8(*text) != *text) return std::nullopt;
    return text;
}

void walk(const std::string& root, const std::function<bool()>& stop, const WalkVisitor& visit,
          UnreadableLog* unreadable) {
    Folder top = Folder::open(root);
    const auto rootStat = top.stat("", StatWant::type);
    std::uint64_t count = 0;
    // One numbered entry; false once the stop test said so.
    auto next = [&] { return ++count % 256 != 0 || !stop || !stop(); };
    if (!next()) return;
    std::string path = root;
    if (!rootStat || !visit({path, PathText::lastComponent(root), 0})) return;

    struct Level {
        Folder folder;
        FolderListing listing;
        std::size_t next = 0;
        std::size_t pathLength = 0;
    };
    FolderReader reader;
    std::vector<std::unique_ptr<Level>> levels;
    Descent descent(*rootStat);
    auto enter = [&](Folder f) {
        auto level = std::make_unique<Level>();
        level->folder = std::move(f);
        level->pathLength = path.size();
        if (!reader.list(level->folder, level->listing, true) && unreadable) unreadable->add(path);
        levels.push_back(std::move(level));
    };
    enter(std::move(top));
    while (!levels.empty()) {
        Level& l = *levels.back();
        const auto& entries = l.listing.entries();
        if (l.next == entries.size()) {
            path.resize(l.pathLength);
            levels.pop_back();
            if (!levels.empty()) descent.pop();
            if (!next()) return;  // the folder's way out
            continue;
        }
        const auto& e = entries[l.next++];
        if (!next()) return;
        if (!FolderListing::mayBeFolder(e)) continue;
        const char* name = l.listing.name(e);
        const auto st = l.folder.statInWalk(name, StatWant::type);
        if (!st || !st->isFolder() || descent.closesCycle(*st)) continue;
        path.resize(l.pathLength);
        path.append("/").append(name);
        if (!visit({path, name, static_cast<int>(levels.size())}) || !descent.sameVolume(*st)) {
            if (!next()) return;  // the way out of a folder not entered
            continue;
        }
        Folder sub = l.folder.child(name);
        if (!sub) {
            if (unreadable) unreadable->add(path);
            if (!next()) return;  // unreadable: its way out only
            continue;
        }
        descent.push(*st);
        enter(std::move(sub));
    }
}

std::optional<std::int64_t> privateSize(const char* path) {
    if (!path || !FileClone::canShareExtents(path)) return std::nullopt;
    return FileClone::privateBytesAt(path);
}

namespace {

// What measure keeps of a hard-linked file: its counted bytes and link count
// at first sight, and how many of its links the measurement met.
struct Link {
    std::int64_t blocks = 0;
    std::int64_t kept = 0;
    std::uint64_t nlink = 0;
    std::uint64_t seen = 0;
};
using LinkTable = std::unordered_map<InodeKey, Link, InodeHash>;

void addLinks(LinkTable& into, const LinkTable& from) {
    for (const auto& [key, link] : from) {
        auto [it, inserted] = into.try_emplace(key, link);
        if (!inserted) it->second.seen += link.seen;
    }
}

// What a file holds on a disk that shares extents: the bytes it alone
// holds, beyond its compressed extents (`packed`, runs to count once the
// measurement knows where its other runs start), and the bytes it shares
// with a clone or snapshot. `allocated` bounds both.
struct Held {
    std::int64_t own = 0, kept = 0;
    std::vector<FileClone::BlockRun> packed;
};
Held heldOf(const FileClone::FileBlocks& blocks, std::int64_t allocated, bool gather) {
    Held h;
    h.kept = allocated - std::min(allocated, std::max<std::int64_t>(blocks.own, 0));
    h.own = gather ? blocks.own - blocks.packedReads : blocks.ownOnDisk();
    h.own = std::min(allocated - h.kept, std::max<std::int64_t>(h.own, 0));
    if (gather) h.packed = blocks.packed;
    return h;
}

// What compressed extents take: each counted once, by its start, up to the
// next run's start among them where that is nearer than its end.
std::int64_t packedBytes(std::vector<FileClone::BlockRun> runs) {
    std::sort(runs.begin(), runs.end(), [](const auto& a, const auto& b) {
        return a.start != b.start ? a.start < b.start : a.length > b.length;
    });
    std::int64_t bytes = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (i > 0 && runs[i].start == runs[i - 1].start) continue;
        std::uint64_t length = runs[i].length;
        std::size_t next = i + 1;
        while (next < runs.size() && runs[next].start == runs[i].start) ++next;
        if (next < runs.size()) length = std::min(length, runs[next].start - runs[i].start);
        bytes += static_cast<std::int64_t>(length);
    }
    return bytes;
}

// One measurement: its paths share one link table.
struct MeasureJob {
    Measured result;
    LinkTable links;
    std::vector<FileClone::BlockRun> packed;  // compressed extents of files with one name
    std::mutex lock;                    // over result and links while walks run
    std::atomic<std::size_t> pending{0};  // its folder tasks not yet ended

    // The sums with the link rule settled.
    Measured settled() const {
        Measured m = result;
        if (!packed.empty()) {
            const std::int64_t bytes = packedBytes(packed);
            m.exclusive += bytes;
            m.compressed += bytes;
        }
        for (const auto& [key, link] : links) {
            if (link.seen < link.nlink) {
                m.shared += link.blocks;
            } else {
                m.exclusive += link.blocks;
                m.kept += link.kept;
            }
        }
        return m;
    }
};

// A folder of a measured tree, already counted, whose entries are still to
// be read; the tree's first one is its root.
struct MeasureTask {
    MeasureJob* job = nullptr;
    Folder folder;    // none: it could not be opened
    std::string path;  // the folder's, kept only where unreadable folders are gathered
    Descent descent;  // ends with this folder
    std::uint64_t numbered = 0;             // entries of the walk numbered before it
    std::atomic<bool>* stopped = nullptr;  // the root path's: the token stopped its walk
    bool clones = false;                    // files there may share extents
};

// What one thread keeps from folder to folder.
struct MeasureWorker {
    FolderReader reader;
    struct Kid {
        std::int64_t counted = 0;
        std::int64_t kept = 0;  // the part of its blocks others share too
        std::uint64_t device = 0, inode = 0, nlink = 0;
        std::uint32_t packedFrom = 0, packedTo = 0;  // its compressed extents in the frame's `packed`
        std::uint32_t nameAt = 0;
        bool stated = false, folder = false, mountRoot = false;
    };
    struct Frame {
        Folder folder;
        std::vector<Kid> kids;
        std::string names;  // the folders' names, NUL-terminated
        std::vector<FileClone::BlockRun> packed;
        std::size_t next = 0;
    };
    std::vector<Frame> frames;  // reused level by level
};

// Walks of measured trees, sharing one queue. Each root path's walk keeps
// the visits, kinds and numbering of an fts walk with FTS_PHYSICAL |
// FTS_NOCHDIR | FTS_XDEV (children in folder order, each folder's way out
// numbered too), so a cancelled token stops it at the same entry; subtrees go
// to idle threads only while the token is clear.
class MeasureRun {
public:
    // `ended` runs on a worker thread once a job has no task left.
    MeasureRun(const ScanToken* token, std::function<void(MeasureJob&)> ended, UnreadableLog* unreadable = nullptr)
        : token_(token),
          ended_(std::move(ended)),
          unreadable_(unreadable),
          queue_(0, [this](MeasureTask& t, MeasureWorker& w) { walk(t, w); }) {}

    // Each root counts in its job's `pending` already.
    void run(std::vector<MeasureTask> roots) { queue_.run(std::move(roots)); }

private:
    using Kid = MeasureWorker::Kid;
    using Frame = MeasureWorker::Frame;

    struct Sums {
        Measured measured;
        LinkTable links;
        std::vector<FileClone::BlockRun> packed;
        std::uint64_t count = 0;
        std::atomic<bool>* stopped = nullptr;
    };

    bool cancelled() const { return token_ && token_->isCancelled(); }

    // One numbered entry; false once the token stopped the walk.
    bool visit(Sums& sums) {
        std::atomic<bool>& stopped = *sums.stopped;
        if (stopped.load(std::memory_order_relaxed)) return false;
        if (++sums.count % 256 == 0 && cancelled()) stopped = true;
        return !stopped.load(std::memory_order_relaxed);
    }

    static void linkRule(Sums& sums, const Kid& c) {
        if (c.nlink < 2) {
            sums.measured.exclusive += c.counted;
            sums.measured.kept += c.kept;
            return;
        }
        auto [it, inserted] = sums.links.try_emplace(InodeKey{c.device, c.inode});
        if (inserted) {
            it->second.blocks = c.counted;
            it->second.kept = c.kept;
            it->second.nlink = c.nlink;
        }
        ++it->second.seen;
    }

    // Reads and stats every entry first, as fts does, then visits them.
    bool read(Frame& frame, MeasureWorker& w, bool clones) {
        frame.kids.clear();
        frame.names.clear();
        frame.packed.clear();
        frame.next = 0;
        return w.reader.forEach(frame.folder, [&](const char* name) {
            Kid c;
            const auto st = frame.folder.statInWalk(name, StatWant::sizes);
            if (st) {
                c.stated = true;
                c.folder = st->isFolder();
                c.mountRoot = st->mountRoot;
                c.device = st->device;
                c.inode = st->inode;
                c.nlink = st->links;
                c.counted = st->allocated;
                if (c.folder) {
                    c.nameAt = static_cast<std::uint32_t>(frame.names.size());
                    frame.names.append(name);
                    frame.names.push_back('\0');
                } else if (clones && st->isFile() && c.counted > 0) {
                    if (const auto blocks = frame.folder.blocks(name)) {
                        // A file of one name: its compressed extents count among all the walk meets.
                        Held held = heldOf(*blocks, c.counted, c.nlink < 2);
                        c.kept = held.kept;
                        c.counted = held.own;
                        c.packedFrom = static_cast<std::uint32_t>(frame.packed.size());
                        frame.packed.insert(frame.packed.end(), held.packed.begin(), held.packed.end());
                        c.packedTo = static_cast<std::uint32_t>(frame.packed.size());
                    }
                }
            }
            frame.kids.push_back(c);
            return true;
        });
    }

    void walk(MeasureTask& task, MeasureWorker& w) {
        Sums sums;
        sums.count = task.numbered;
        sums.stopped = task.stopped;
        Descent descent = std::move(task.descent);
        if (!task.folder) {
            if (unreadable_) unreadable_->add(task.path);
            visit(sums);
            end(*task.job, sums);
            return;
        }
        auto& frames = w.frames;
        std::size_t depth = 0;
        // The path of the entry `name` of the folder at `depth`: paths are
        // made only for the few folders that need one.
        auto pathOf = [&](std::size_t at, const char* name) {
            std::string path = task.path;
            for (std::size_t i = 0; i + 1 < at; ++i) {
                const Frame& f = frames[i];
                path.append("/").append(f.names.c_str() + f.kids[f.next - 1].nameAt);
            }
            if (name) path.append("/").append(name);
            return path;
        };
        auto enter = [&](Folder folder) {
            if (frames.size() <= depth) frames.emplace_back();
            Frame& f = frames[depth];
            f.folder = std::move(folder);
            ++depth;
            if (!read(f, w, task.clones) && unreadable_) unreadable_->add(pathOf(depth, nullptr));
        };
        enter(std::move(task.folder));
        while (depth > 0) {
            Frame& top = frames[depth - 1];
            if (top.next == top.kids.size()) {
                top.folder = Folder();
                --depth;
                descent.pop();
                visit(sums);  // the folder's way out
                continue;
            }
            const Kid& c = top.kids[top.next++];
            if (!visit(sums)) break;
            if (!c.stated) continue;
            if (!c.folder) {
                linkRule(sums, c);
                sums.packed.insert(sums.packed.end(), top.packed.begin() + c.packedFrom,
                                   top.packed.begin() + c.packedTo);
                continue;
            }
            EntryStat child;
            child.device = c.device;
            child.inode = c.inode;
            child.mountRoot = c.mountRoot;
            if (descent.closesCycle(child)) continue;  // fts reports it once and never enters it
            sums.measured.exclusive += c.counted;
            if (!descent.sameVolume(child)) {
                visit(sums);  // another volume mounted here: not entered
                continue;
            }
            const char* name = top.names.c_str() + c.nameAt;
            Folder sub = top.folder.child(name);
            if (!sub) {
                if (unreadable_) unreadable_->add(pathOf(depth, name));
                visit(sums);  // unreadable: one more visit, nothing below it
                continue;
            }
            if (!cancelled() && queue_.hungry()) {
                Descent shared = descent;
                shared.push(child);
                task.job->pending.fetch_add(1);
                queue_.share(MeasureTask{task.job, std::move(sub), unreadable_ ? pathOf(depth, name) : std::string(),
                                         std::move(shared), 0, task.stopped, task.clones});
                continue;
            }
            descent.push(child);
            enter(std::move(sub));
        }
        for (std::size_t i = 0; i < depth; ++i) frames[i].folder = Folder();
        end(*task.job, sums);
    }

    void end(MeasureJob& job, Sums& sums) {
        {
            std::lock_guard lock(job.lock);
            job.result.exclusive += sums.measured.exclusive;
            job.result.kept += sums.measured.kept;
            addLinks(job.links, sums.links);
            job.packed.insert(job.packed.end(), sums.packed.begin(), sums.packed.end());
        }
        if (job.pending.fetch_sub(1) == 1 && ended_) ended_(job);
    }

    const ScanToken* token_;
    std::function<void(MeasureJob&)> ended_;
    UnreadableLog* unreadable_;
    WalkQueue<MeasureTask, MeasureWorker> queue_;
};

// One given path, or the entry `name` of the open folder `parent` where one
// is given: anything but a folder is one entry, counted now; a folder gives
// the task of its walk. The path itself is never followed.
std::optional<MeasureTask> rootOf(const std::string& path, MeasureJob& job, std::atomic<bool>* stopped,
                                  const Folder* parent = nullptr, const char* name = nullptr) {
    const auto st = parent ? parent->stat(name, StatWant::sizes) : Folder::statPath(path, StatWant::sizes);
    if (!st) return std::nullopt;
    if (!st->isFolder()) {
        std::int64_t size = st->allocated, kept = 0;
        if (st->isFile() && size > 0)
            if (auto blocks = parent ? (parent->sharesExtents() ? parent->blocks(name) : std::nullopt)
                              : FileClone::canShareExtents(path.c_str()) ? FileClone::blocksAt(path.c_str())
                                                                         : std::nullopt) {
                Held held = heldOf(*blocks, size, st->links < 2);
                kept = held.kept;
                size = held.own;
                job.packed.insert(job.packed.end(), held.packed.begin(), held.packed.end());
            }
        if (st->links < 2) {
            job.result.exclusive += size;
            job.result.kept += kept;
            return std::nullopt;
        }
        auto [it, inserted] =
            job.links.try_emplace(InodeKey{st->device, st->inode}, Link{size, kept, st->links, 0});
        ++it->second.seen;
        return std::nullopt;
    }
    job.result.exclusive += st->allocated;
    if (st->mountRoot) return std::nullopt;  // what is mounted there is not this tree's
    Folder folder = parent ? parent->child(name) : Folder::open(path, false);
    const bool clones = folder.sharesExtents();
    // The root was entry 1; an unreadable root has one more visit and nothing below.
    return MeasureTask{&job, std::move(folder), path, Descent(*st), 1, stopped, clones};
}

}  // namespace

Measured measure(const std::vector<std::string>& paths, const ScanToken* token) {
    // One path after another, each walk stopped on its own by the token.
    MeasureJob job;
    for (const auto& path : paths) {
        if (path.empty()) continue;
        std::atomic<bool> stopped{false};
        if (auto root = rootOf(path, job, &stopped)) {
            std::vector<MeasureTask> roots;
            roots.push_back(std::move(*root));
            job.pending = 1;
            MeasureRun(token, nullptr).run(std::move(roots));
        }
    }
    return job.settled();
}

Measured measureIn(const Folder& parent, const std::string& name, const std::string& path) {
    MeasureJob job;
    std::atomic<bool> stopped{false};
    if (auto root = rootOf(path, job, &stopped, &parent, name.c_str())) {
        std::vector<MeasureTask> roots;
        roots.push_back(std::move(*root));
        job.pending = 1;
        MeasureRun(nullptr, nullptr).run(std::move(roots));
    }
    return job.settled();
}

void measureEach(const std::vector<std::vector<std::string>>& pathLists, const ScanToken* token,
                 const std::function<void(std::size_t index, const Measured& measured)>& measured,
                 UnreadableLog* unreadable) {
    std::vector<MeasureJob> jobs(pathLists.size());
    std::size_t rootCount = 0;
    for (const auto& paths : pathLists) rootCount += paths.size();
    std::vector<std::atomic<bool>> stops(rootCount);
    std::vector<MeasureTask> roots;
    std::size_t at = 0;
    for (std::size_t i = 0; i < pathLists.size(); ++i) {
        for (const auto& path : pathLists[i]) {
            std::atomic<bool>* stopped = &stops[at++];
            if (path.empty()) continue;
            if (auto root = rootOf(path, jobs[i], stopped)) {
                ++jobs[i].pending;
                roots.push_back(std::move(*root));
            }
        }
    }
    auto ended = [&](MeasureJob& job) { measured(static_cast<std::size_t>(&job - jobs.data()), job.settled()); };
    // Jobs without a folder to walk end at once.
    for (auto& job : jobs)
        if (job.pending == 0) ended(job);
    MeasureRun(token, ended, unreadable).run(std::move(roots));
}

}  // namespace kestrova::FS
