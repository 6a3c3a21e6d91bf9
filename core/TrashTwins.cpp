#include "core/TrashTwins.h"

#include "platform/Folder.h"
#include "platform/InodeSet.h"
#include "platform/PathText.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>

namespace kestrova::TrashTwins {

namespace {

// Deeper folders are left unasked: each level holds a handle.
constexpr int kMaxDepth = 200;

struct Gathered {
    std::vector<FileRuns> files;
    std::unordered_map<InodeKey, std::size_t, InodeHash> index;  // a file's place in `files`
    FolderReader reader;
};

// Every file below `folder` on `device` with blocks it shares. At the
// Trash's top, `own` names the moved entry; below, `moved` says whose it is.
void gather(const Folder& folder, std::uint64_t device, int depth, bool moved, const std::string* own,
            Gathered& g) {
    std::vector<std::string> names;
    g.reader.forEach(folder, [&](const char* name) {
        names.emplace_back(name);
        return true;
    });
    for (const auto& name : names) {
        const bool mine = own ? name == *own : moved;
        const auto st = folder.stat(name.c_str(), StatWant::type);
        if (!st || st->device != device || st->mountRoot) continue;
        if (st->isFolder()) {
            if (depth >= kMaxDepth) continue;
            if (const Folder sub = folder.child(name.c_str()))
                gather(sub, device, depth + 1, mine, nullptr, g);
            continue;
        }
        if (!st->isFile()) continue;
        const InodeKey key{st->device, st->inode};
        // Another name of a file already met: one file, the moved entry's if either name is.
        if (const auto it = g.index.find(key); it != g.index.end()) {
            g.files[it->second].moved = g.files[it->second].moved || mine;
            continue;
        }
        auto blocks = folder.blocks(name.c_str());
        if (!blocks || blocks->shared.empty()) continue;
        g.index.emplace(key, g.files.size());
        g.files.push_back({std::move(blocks->shared), mine});
    }
}

}  // namespace

std::int64_t heldTwice(const std::vector<FileRuns>& files) {
    // Where each file's runs begin and end, a file's own overlaps merged, so
    // a sweep counts the files holding each stretch.
    struct Edge {
        std::uint64_t at;
        int holders;
        int moved;
    };
    struct Whole {
        std::uint64_t length = 0;
        int holders = 0;
        int moved = 0;
    };
    std::vector<Edge> edges;
    std::map<std::uint64_t, Whole> whole;  // compressed extents, told by their start
    for (const auto& f : files) {
        const int m = f.moved ? 1 : 0;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> plain;
        std::set<std::uint64_t> starts;
        for (const auto& run : f.runs) {
            if (run.whole) {
                Whole& w = whole[run.start];
                w.length = std::max(w.length, run.length);
                if (starts.insert(run.start).second) {
                    ++w.holders;
                    w.moved += m;
                }
                continue;
            }
            if (run.length < 1) continue;
            plain.emplace_back(run.start, run.start + std::min(run.length, ~std::uint64_t{0} - run.start));
        }
        std::sort(plain.begin(), plain.end());
        for (std::size_t i = 0; i < plain.size();) {
            auto [from, to] = plain[i];
            for (++i; i < plain.size() && plain[i].first <= to; ++i) to = std::max(to, plain[i].second);
            edges.push_back({from, 1, m});
            edges.push_back({to, -1, -m});
        }
    }
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.at < b.at; });
    std::int64_t sum = 0;
    int holders = 0, moved = 0;
    for (std::size_t i = 0; i < edges.size(); ++i) {
        if (i > 0 && holders >= 2 && moved >= 1)
            sum += static_cast<std::int64_t>(edges[i].at - edges[i - 1].at);
        holders += edges[i].holders;
        moved += edges[i].moved;
    }
    for (const auto& [start, w] : whole)
        if (w.holders >= 2 && w.moved >= 1) sum += static_cast<std::int64_t>(w.length);
    return sum;
}

std::int64_t sharedInTrash(const std::string& files, const std::string& moved) {
    const Folder folder = Folder::open(files, false);
    const auto root = folder.stat("", StatWant::type);
    if (!root || PathText::parent(moved) != files) return 0;
    const std::string own = PathText::lastComponent(moved);
    Gathered g;
    gather(folder, root->device, 0, false, &own, g);
    return heldTwice(g.files);
}

}  // namespace kestrova::TrashTwins
