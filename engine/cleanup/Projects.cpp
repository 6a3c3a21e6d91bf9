/*
 * Turns build-folder findings, a process snapshot and leftover trees into sorted project cards.
 * counted() first picks the processes that matter, then build() names their editors, collects the
 * project roots and groups sibling roots under their parent. fill() adds processes, sizes and
 * dates to a card and may run several times on the same one, so it only adds to what is there. Two
 * or more old cards are folded into one by gather(), and the sort comes last. busyFindings() uses
 * the same process filter to tell which findings are in use.
 */
#include "engine/cleanup/Projects.h"

#include "core/FS.h"
#include "core/Processes.h"
#include "core/Text.h"
#include "engine/cleanup/CatalogueSource.h"
#include "engine/cleanup/ProjectNaming.h"
#include "platform/PathText.h"

#include <algorithm>
#include <map>
#include <set>

namespace kestrova {

namespace {
constexpr double kOldAfter = 2'592'000;  // 30 days, strict
// Lower ports are left off the cards: 1023 is dropped, 1024 is kept.
constexpr int kFirstUserPort = 1024;
constexpr const char* kRootPrefix = "project:";

// A process that counts into the cards.
struct ProcFacts {
    std::string cwd;
    ProcRecord record;
    // Empty as counted() returns it; build() sets it before any card is filled, and busyFindings()
    // does without.
    std::optional<std::string> editor{};
};

// Below the home folder but neither in its Library folder nor in a hidden one.
bool inVisibleHome(const std::string& path, const std::string& home) {
    if (!PathText::isInside(path, home)) return false;
    const std::string_view rest = PathText::below(path, home);
    // The dot test looks at the first folder below home only: "code/.tmp/x" passes, ".config/x"
    // does not.
    return !PathText::isInside(rest, "Library") && !Text::startsWith(rest, ".");
}

// Programs whose arguments are worth reading, as a name like "node" does not tell what it runs.
// The match is case-sensitive.
bool readsArguments(const std::string& name) {
    return name == "node" || name == "python3" || name == "bun" || Text::startsWith(name, "mcp");
}

// Adds one folder's share to the card. With `sub` the folder also becomes a row in card.apps. With
// `exact` only processes working in `root` itself count, not those below it, and nothing but
// process data is added.
void fill(ProjectCard& card, const std::string& root, const std::optional<CleanItem>& entry,
          const std::vector<ProcFacts>& facts, const std::vector<Leftover>& leftovers, bool sub, bool exact,
          const ProjectFacts& ctx) {
    std::vector<const ProcFacts*> procs;
    for (const auto& f : facts)
        if (exact ? f.cwd == root : PathText::isSameOrInside(f.cwd, root)) procs.push_back(&f);

    // Both sets start from what the card already holds, so a port or editor met in an earlier call
    // is not listed twice and the lists stay sorted.
    std::set<int> ports(card.ports.begin(), card.ports.end());
    std::set<std::string> editors(card.editors.begin(), card.editors.end());
    for (const ProcFacts* f : procs) {
        const ProcRecord& r = f->record;
        card.memory += r.footprint;
        if (r.name == "claude") card.claude += 1;
        std::string argText;
        if (readsArguments(r.name) && ctx.arguments) argText = Text::join(ctx.arguments(r.pid), " ");
        // One process adds at most one here, even when both its name and its arguments match.
        if (Text::contains(Text::lower(r.name), "mcp") || Text::contains(Text::lower(argText), "mcp"))
            card.mcp += 1;
        if (f->editor) editors.insert(*f->editor);
        // Ports of processes inside an application bundle are never shown.
        if (!Grouping::bundleOfExe(r.exe) && ctx.listeningPorts)
            for (int port : ctx.listeningPorts(r.pid))
                if (port >= kFirstUserPort) ports.insert(port);
    }
    if (!exact)
        for (const auto& tree : leftovers)
            if (PathText::isSameOrInside(tree.cwd, root)) card.leftovers.push_back(tree);
    card.ports.assign(ports.begin(), ports.end());
    card.editors.assign(editors.begin(), editors.end());
    if (!procs.empty()) card.running = true;
    // For the parent of a group the work ends here: sizes, dates and rows come from its members.
    if (exact) return;

    const std::int64_t size = entry ? entry->size : 0;
    card.build += size;
    // Leftover trees do not count against idleness here, since counted() took their processes out.
    // busyFindings() asks about the trees as well.
    const bool idle = procs.empty() && entry && !entry->isLocked() && size > 0;
    if (idle) {
        card.idleBuild += size;
        card.idleItemIDs.push_back(entry->id);
    }
    // Over several calls the newest date wins, so a group shows the latest change among its
    // members.
    if (entry)
        if (auto date = Projects::lastChange(entry->note, ctx.now);
            date && (!card.lastChange || *date > *card.lastChange))
            card.lastChange = date;
    if (entry && !entry->defaultOn && !entry->lockedReason) card.recentlyChanged = true;
    // Only a card of its own falls back to the file system, first to the git index, then to the
    // folder. A group without a dated finding keeps no date.
    if (!sub && !card.lastChange) {
        auto t = FS::mtime(root + "/.git/index");
        if (!t) t = FS::mtime(root);
        if (t) card.lastChange = static_cast<Date>(*t);
    }
    if (sub)
        card.apps.push_back({root, PathText::lastComponentOrRoot(root), size, !procs.empty(),
                             idle ? std::optional<std::string>(entry->id) : std::nullopt});
}

ProjectCard newCard(std::string id, std::string name, std::string path) {
    ProjectCard c;
    c.id = std::move(id);
    c.name = std::move(name);
    c.path = std::move(path);
    return c;
}

// A group has rows and so is never old. A project without a known date counts as old, while one
// changed exactly 2,592,000 seconds ago does not yet.
bool isOld(const ProjectCard& c, Date now) {
    if (c.running || !c.leftovers.empty() || !c.apps.empty()) return false;
    return !c.lastChange || now - *c.lastChange > kOldAfter;
}

ProjectCard gather(const std::vector<ProjectCard>& old) {
    ProjectCard card = newCard("older", "Older projects", "");
    card.isOlder = true;
    std::vector<std::string> names;
    for (const auto& c : old) {
        names.push_back(c.name);
        // The first idle id is the only one: an old card is never a group, so fill() ran on it
        // once and added one id at most.
        card.apps.push_back(
            {c.id, c.name, c.build, false,
             c.idleItemIDs.empty() ? std::nullopt : std::optional<std::string>(c.idleItemIDs.front())});
        card.build += c.build;
        card.idleBuild += c.idleBuild;
        card.idleItemIDs.insert(card.idleItemIDs.end(), c.idleItemIDs.begin(), c.idleItemIDs.end());
        if (c.lastChange && (!card.lastChange || *c.lastChange > *card.lastChange))
            card.lastChange = c.lastChange;
    }
    std::sort(names.begin(), names.end());
    card.path = Text::join(names, ", ");
    // Rows of equal size keep the order of their folder paths, in which build() made the cards.
    std::stable_sort(card.apps.begin(), card.apps.end(),
                     [](const ProjectApp& a, const ProjectApp& b) { return a.build > b.build; });
    return card;
}

// Counted processes: leftover trees show as leftovers, shells never count.
std::vector<ProcFacts> counted(const Snapshot& snap, const std::vector<Leftover>& leftovers,
                               const ProjectFacts& ctx) {
    std::set<std::int32_t> inTrees;
    for (const auto& tree : leftovers) inTrees.insert(tree.pids.begin(), tree.pids.end());
    std::vector<ProcFacts> facts;
    for (const auto& [pid, record] : snap.procs) {
        if (inTrees.count(record.pid) || SourceInput::shells().count(record.name)) continue;
        // A process whose working folder cannot be told is left out, as it belongs to no project.
        auto cwd = ctx.cwd ? ctx.cwd(record.pid) : std::nullopt;
        if (!cwd || !inVisibleHome(*cwd, ctx.home)) continue;
        facts.push_back({*cwd, record});
    }
    return facts;
}

// Running cards come first, then those with leftovers only, then quiet ones. The gathered card is
// neither running nor has leftovers, so it needs its own test to come last.
int rank(const ProjectCard& c) {
    if (c.isOlder) return 3;
    if (c.running) return 0;
    return c.leftovers.empty() ? 2 : 1;
}
}  // namespace

ProjectFacts ProjectFacts::live(std::map<std::int32_t, RunningApp> apps) {
    ProjectFacts f;
    f.apps = std::move(apps);
    f.home = FS::home();
    f.now = SystemClock::shared().now();
    f.cwd = &Probe::cwd;
    f.arguments = &FS::arguments;
    f.listeningPorts = &Probe::listeningPorts;
    return f;
}

namespace Projects {

std::vector<ProjectCard> build(const std::vector<CleanItem>& items, const Snapshot& snap,
                               const std::vector<Leftover>& leftovers) {
    return build(items, snap, leftovers, ProjectFacts::live());
}

std::vector<ProjectCard> build(const std::vector<CleanItem>& items, const Snapshot& snap,
                               const std::vector<Leftover>& leftovers, const ProjectFacts& ctx) {
    const std::string& home = ctx.home;

    std::vector<ProcFacts> facts = counted(snap, leftovers, ctx);
    // An editor is known by its program or unit, else by the application it
    // runs in (its entry's id or window class), shells and all: a process in
    // the editor's own terminal is the editor's work.
    std::map<std::int32_t, ProcessLink> links;
    // Built from the whole snapshot, not from `facts`, because the way up to an editor may lead
    // through shells that counted() dropped.
    for (const auto& [pid, r] : snap.procs) links.emplace(pid, ProcessLink{r.ppid, r.name, r.exe});
    const ProcessApps apps(std::move(links), ctx.apps);
    for (auto& f : facts) {
        f.editor = editorName(f.record);
        if (const RunningApp* app = f.editor ? nullptr : apps.of(f.record.pid, true))
            f.editor = editorOfApplication(*app);
    }

    // Roots: every build-folder finding, then the git roots processes and
    // trees work in.
    std::map<std::string, std::optional<CleanItem>> roots;
    // The 8 is the length of kRootPrefix and must change with it: "project:/h/app" gives "/h/app".
    // If two findings name the same folder, the later one stays.
    for (const auto& item : items)
        if (Text::startsWith(item.id, kRootPrefix)) roots[item.id.substr(8)] = item;
    auto addRoot = [&](const std::string& cwd) {
        // emplace leaves an existing root alone, so a finding stored above is not replaced by an
        // empty entry. This is why the findings go in first.
        if (auto root = gitRoot(cwd, home); root && inVisibleHome(*root, home))
            roots.emplace(*root, std::nullopt);
    };
    for (const auto& f : facts) addRoot(f.cwd);
    for (const auto& tree : leftovers) addRoot(tree.cwd);

    std::vector<ProjectCard> cards;
    std::map<std::string, std::vector<std::string>> byParent;
    for (const auto& [root, entry] : roots) byParent[PathText::parent(root)].push_back(root);
    std::set<std::string> grouped;
    for (const auto& [parent, members] : byParent) {
        // Without a group name the members stay out of `grouped` and get cards of their own below.
        auto name = groupName(parent, members, home);
        if (!name) continue;
        grouped.insert(members.begin(), members.end());
        ProjectCard card = newCard(parent, *name, FS::tilde(parent, home));
        for (const auto& root : members) fill(card, root, roots[root], facts, leftovers, true, false, ctx);
        // Exact, because the members' processes are already in. With /h/shop/web as a member, a
        // process there was added by the loop above; matching everything below /h/shop would add
        // its memory twice.
        fill(card, parent, std::nullopt, facts, leftovers, false, true, ctx);
        std::stable_sort(card.apps.begin(), card.apps.end(), [](const ProjectApp& a, const ProjectApp& b) {
            if (a.running != b.running) return a.running;
            return a.build > b.build;
        });
        cards.push_back(std::move(card));
    }
    for (const auto& [root, entry] : roots) {
        if (grouped.count(root)) continue;
        ProjectCard card = newCard(root, PathText::lastComponentOrRoot(root), FS::tilde(root, home));
        fill(card, root, entry, facts, leftovers, false, false, ctx);
        cards.push_back(std::move(card));
    }

    // Old projects: two or more go together onto one card at the end.
    std::vector<ProjectCard> old;
    for (const auto& c : cards)
        if (isOld(c, ctx.now)) old.push_back(c);
    if (old.size() >= 2) {
        // The same test as for the copies in `old`, so exactly the cards copied are erased. A
        // single old project keeps its own card.
        std::erase_if(cards, [&](const ProjectCard& c) { return isOld(c, ctx.now); });
        cards.push_back(gather(old));
    }

    std::stable_sort(cards.begin(), cards.end(), [](const ProjectCard& a, const ProjectCard& b) {
        if (rank(a) != rank(b)) return rank(a) < rank(b);
        if (a.apps.empty() != b.apps.empty()) return !a.apps.empty();
        // The larger of the two sizes decides: 3 GB of build folders with 1 GB of memory goes
        // before no build folders with 2 GB of memory.
        return std::max(a.build, a.memory) > std::max(b.build, b.memory);
    });
    return cards;
}

std::vector<std::string> busyFindings(const std::vector<std::string>& itemIDs, const Snapshot& snap,
                                      const std::vector<Leftover>& leftovers, const ProjectFacts& facts) {
    const std::vector<ProcFacts> procs = counted(snap, leftovers, facts);
    std::vector<std::string> busy;
    for (const auto& id : itemIDs) {
        // Other kinds of findings are skipped, so their absence from the result does not say that
        // they are idle.
        if (!Text::startsWith(id, kRootPrefix)) continue;
        const std::string root = id.substr(std::string_view(kRootPrefix).size());
        // The trees need a look of their own, as counted() leaves their processes out of `procs`.
        const bool works = std::any_of(procs.begin(), procs.end(),
                                       [&](const ProcFacts& f) { return PathText::isSameOrInside(f.cwd, root); }) ||
                           std::any_of(leftovers.begin(), leftovers.end(), [&](const Leftover& tree) {
                               return PathText::isSameOrInside(tree.cwd, root);
                           });
        if (works) busy.push_back(id);
    }
    return busy;
}

}  // namespace Projects

}  // namespace kestrova
