#include "core/FS.h"

#include "core/Environment.h"
#include "core/Text.h"
#include "platform/FileClone.h"
#include "platform/Folder.h"
#include "platform/InodeSet.h"
#include "platform/PathText.h"
#include "platform/WalkQueue.h"
#include "platform/SmallFile.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <memory>
#include <unordered_map>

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

bool exists(const std::string& path) { return Folder::statPath(path, StatWant::type).has_value(); }

bool isDir(const std::string& path) {
    const auto st = Folder::statPath(path, StatWant::type);
    return st && st->isFolder();
}

std::vector<std::string> children(const std::string& folder) {
    std::vector<std::string> names;
    const Folder f = Folder::open(folder);
    FolderReader reader;
    FolderListing listing;
    if (!f || !reader.list(f, listing, true) || !listing.complete()) return names;
    names.reserve(listing.entries().size());
    for (const auto& e : listing.entries()) names.emplace_back(listing.name(e));
    return names;
}

std::optional<std::int64_t> mtime(const std::string& path) {
    const auto st = Folder::statPath(path, StatWant::times);
    if (!st) return std::nullopt;
    return st->modified;
}

std::optional<std::string> readUtf8(const std::string& path) {
    auto text = SmallFile::read(path, SmallFile::kShortTextCap);
    if (!text || Text::sanitizeUtf8(*text) != *text) return std::nullopt;
    return text;
}

void walk(const std::string& root, const std::function<bool()>& stop, const WalkVisitor& visit) {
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
        reader.list(level->folder, level->listing, true);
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
        const auto st = l.folder.stat(name, StatWant::type);
        if (!st || !st->isFolder() || descent.closesCycle(*st)) continue;
        path.resize(l.pathLength);
        path.append("/").append(name);
        if (!visit({path, name, static_cast<int>(levels.size())}) || !descent.sameVolume(*st)) {
            if (!next()) return;  // the way out of a folder not entered
            continue;
        }
        Folder sub = l.folder.child(name);
        if (!sub) {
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

// A folder of a measured tree, already counted, whose entries are still to
// be read; the tree's first one is its root.
struct MeasureTask {
    Folder folder;    // none: it could not be opened
    Descent descent;  // ends with this folder
    std::uint64_t numbered = 0;  // entries of the walk numbered before it
};

// What one thread keeps from folder to folder.
struct MeasureWorker {
    FolderReader reader;
    struct Kid {
        std::int64_t counted = 0;
        std::uint64_t device = 0, inode = 0, nlink = 0;
        std::uint32_t nameAt = 0;
        bool stated = false, folder = false, mountRoot = false;
    };
    struct Frame {
        Folder folder;
        std::vector<Kid> kids;
        std::string names;  // the folders' names, NUL-terminated
        std::size_t next = 0;
    };
    std::vector<Frame> frames;  // reused level by level
};

// One path's walk. Visits, kinds and numbering are those of an fts walk with
// FTS_PHYSICAL | FTS_NOCHDIR | FTS_XDEV (children in folder order, each
// folder's way out numbered too), so a cancelled token stops at the same
// entry; subtrees go to idle threads only while the token is clear.
class MeasurePath {
public:
    MeasurePath(LinkTable& links, Measured& result, const ScanToken* token, bool clones)
        : links_(links),
          result_(result),
          token_(token),
          clones_(clones),
          queue_(0, [this](MeasureTask& t, MeasureWorker& w) { walk(t, w); }) {}

    void run(MeasureTask root) {
        std::vector<MeasureTask> first;
        first.push_back(std::move(root));
        queue_.run(std::move(first));
    }

private:
    using Kid = MeasureWorker::Kid;
    using Frame = MeasureWorker::Frame;

    struct Sums {
        Measured measured;
        LinkTable links;
        std::uint64_t count = 0;
    };

    bool cancelled() const { return token_ && token_->isCancelled(); }

    // One numbered entry; false once the token stopped the walk.
    bool visit(Sums& sums) {
        if (stopped_.load(std::memory_order_relaxed)) return false;
        if (++sums.count % 256 == 0 && cancelled()) stopped_ = true;
        return !stopped_.load(std::memory_order_relaxed);
    }

    static void linkRule(Sums& sums, const Kid& c) {
        if (c.nlink < 2) {
            sums.measured.exclusive += c.counted;
            return;
        }
        auto [it, inserted] = sums.links.try_emplace(InodeKey{c.device, c.inode});
        if (inserted) {
            it->second.blocks = c.counted;
            it->second.nlink = c.nlink;
        }
        ++it->second.seen;
    }

    // Reads and stats every entry first, as fts does, then visits them.
    bool read(Frame& frame, MeasureWorker& w) {
        frame.kids.clear();
        frame.names.clear();
        frame.next = 0;
        return w.reader.forEach(frame.folder, [&](const char* name) {
            Kid c;
            const auto st = frame.folder.stat(name, StatWant::sizes);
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
                } else if (clones_ && st->isFile() && c.counted > 0) {
                    if (auto priv = frame.folder.privateBytes(name))
                        c.counted = std::min(c.counted, std::max<std::int64_t>(*priv, 0));
                }
            }
            frame.kids.push_back(c);
            return true;
        });
    }

    void walk(MeasureTask& task, MeasureWorker& w) {
        Sums sums;
        sums.count = task.numbered;
        Descent descent = std::move(task.descent);
        if (!task.folder) {
            visit(sums);
            return;
        }
        auto& frames = w.frames;
        std::size_t depth = 0;
        auto enter = [&](Folder folder) {
            if (frames.size() <= depth) frames.emplace_back();
            Frame& f = frames[depth];
            f.folder = std::move(folder);
            read(f, w);
            ++depth;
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
                visit(sums);  // unreadable: one more visit, nothing below it
                continue;
            }
            if (!cancelled() && queue_.hungry()) {
                Descent shared = descent;
                shared.push(child);
                queue_.share(MeasureTask{std::move(sub), std::move(shared), 0});
                continue;
            }
            descent.push(child);
            enter(std::move(sub));
        }
        for (std::size_t i = 0; i < depth; ++i) frames[i].folder = Folder();
        std::lock_guard lock(merge_);
        result_.exclusive += sums.measured.exclusive;
        addLinks(links_, sums.links);
    }

    LinkTable& links_;
    Measured& result_;
    const ScanToken* token_;
    const bool clones_;
    std::atomic<bool> stopped_{false};
    std::mutex merge_;
    WalkQueue<MeasureTask, MeasureWorker> queue_;
};

// One given path: a folder is walked, anything else is one entry. The path
// itself is never followed.
void measurePath(const std::string& path, LinkTable& links, Measured& result, const ScanToken* token) {
    const auto st = Folder::statPath(path, StatWant::sizes);
    if (!st) return;
    if (!st->isFolder()) {
        std::int64_t size = st->allocated;
        if (st->isFile() && size > 0)
            if (auto priv = privateSize(path.c_str())) size = std::min(size, std::max<std::int64_t>(*priv, 0));
        if (st->links < 2) {
            result.exclusive += size;
            return;
        }
        auto [it, inserted] = links.try_emplace(InodeKey{st->device, st->inode}, Link{size, st->links, 0});
        ++it->second.seen;
        return;
    }
    result.exclusive += st->allocated;
    if (st->mountRoot) return;  // what is mounted there is not this tree's
    Folder folder = Folder::open(path, false);
    const bool clones = folder.sharesExtents();
    // The root was entry 1; an unreadable root has one more visit and nothing below.
    MeasurePath(links, result, token, clones).run(MeasureTask{std::move(folder), Descent(*st), 1});
}

}  // namespace

Measured measure(const std::vector<std::string>& paths, const ScanToken* token) {
    Measured result;
    LinkTable links;
    for (const auto& path : paths) {
        if (path.empty()) continue;
        measurePath(path, links, result, token);
    }
    for (const auto& [key, link] : links) {
        if (link.seen < link.nlink)
            result.shared += link.blocks;
        else
            result.exclusive += link.blocks;
    }
    return result;
}

}  // namespace kestrova::FS
