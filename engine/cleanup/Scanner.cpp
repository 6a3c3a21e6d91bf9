/*
 * Turns catalogue sources into sized findings. run() asks the first sources for candidate rows,
 * walks for build folders, asks the sources that follow the walk, merges rows that belong together
 * and hands the result to measureAll(). Sources read input_, so the walk must store its folders
 * there before the later ones are asked. Workers report through publish(), which guards current_
 * with progressLock_; report_ has no lock of its own and is set before measuring starts.
 * Cancelling is polled between stages and ends in an empty list.
 */
#include "engine/cleanup/Scanner.h"

#include "core/FS.h"
#include "core/Text.h"
#include "engine/cleanup/CatalogueSources.h"
#include "platform/Bundles.h"
#include "platform/FileTimes.h"
#include "platform/WalkQueue.h"

#include <cmath>
#include <map>
#include <set>
#include <system_error>
#include <thread>

namespace kestrova {

namespace {

// The least gap between two unforced reports, in the units of Date.
constexpr double kThrottle = 0.1;

}  // namespace

Scanner::Scanner(ScanContext context, const ScanToken* cancel)
    : input_(std::move(context)), home_(input_.home), unreadable_(input_.home), cancel_(cancel) {
    // Points into this object, which holds for its whole life because a Scanner cannot be copied.
    input_.unreadable = &unreadable_;
}

Scanner::Scanner(std::vector<RunningApp> running, const ScanToken* cancel)
    : Scanner(ScanContext::live(std::move(running)), cancel) {}

Scanner::Scanner() : Scanner(ScanContext::live(), nullptr) {}

std::vector<Scanner::App> Scanner::runningApps() { return SourceInput::appsOf(RunningApps::live()); }

std::optional<Date> Scanner::lastUsed(const std::string& path) {
    // A bundle is used when its program is. Any listing reads a folder
    // (our own walks too), so a folder's access time tells nothing.
    if (auto bundle = BundleInfo::read(path); bundle && !bundle->executable.empty())
        return FileTimes::lastRead((path + "/Contents/MacOS/" + bundle->executable).c_str());
    // A bundle folder that names no program ends here too and answers none.
    if (FS::isDir(path)) return std::nullopt;
    return FileTimes::lastRead(path.c_str());
}

// Applies the update even when the report is held back, so the next report carries it. After a
// report at 5.00, one at 5.06 is held back and one at 5.12 goes out. A time that is not a number
// holds back unforced reports, as does a clock that steps backwards.
void Scanner::publish(bool force, const std::function<void(ScanProgress&)>& update) {
    ScanProgress copy;
    {
        std::lock_guard lock(progressLock_);
        update(current_);
        const Date t = input_.currentTime();
        const double since = t - lastReport_;
        if (!force && (std::isnan(since) || since < kThrottle)) return;
        lastReport_ = t;
        copy = current_;
    }
    // Called on a copy after the lock is released: a callback may ask checkedFolders(), which
    // takes the same mutex and would otherwise deadlock.
    if (report_) report_(copy);
}

int Scanner::checkedFolders() const {
    std::lock_guard lock(progressLock_);
    return current_.checked;
}

// Joins cache rows by name and other rows by id, in order of first appearance. The rows "cache:a"
// and "appcache:b", both named "Foo", share the key "merge|Foo" and become one. The first row
// keeps its id, tier and minimum size; later ones add their paths and reveal entries. The two key
// prefixes keep a name from matching another row's id.
std::vector<Candidate> Scanner::mergeSameApp(const std::vector<Candidate>& rows) {
    std::vector<std::string> order;
    std::map<std::string, Candidate> byKey;
    std::set<std::string> merged;
    for (const auto& row : rows) {
        const bool cache = Text::startsWith(row.id, "cache:") || Text::startsWith(row.id, "appcache:");
        const std::string key = cache ? "merge|" + row.name : "id|" + row.id;
        auto it = byKey.find(key);
        if (it == byKey.end()) {
            byKey.emplace(key, row);
            order.push_back(key);
            continue;
        }
        Candidate& first = it->second;
        first.paths.insert(first.paths.end(), row.paths.begin(), row.paths.end());
        first.reveal.insert(first.reveal.end(), row.reveal.begin(), row.reveal.end());
        // An open application must still show as open after the merge, so the first note that says
        // so replaces one that does not.
        if (!Text::contains(first.note, "open now") && Text::contains(row.note, "open now"))
            first.note = row.note;
        merged.insert(key);
    }
    std::vector<Candidate> out;
    out.reserve(order.size());
    for (const auto& key : order) {
        // Each key is in the order list once, so no row is moved from twice.
        Candidate c = std::move(byKey.at(key));
        if (merged.count(key)) c.location = std::string(CleanItem::mergedLocation);
        out.push_back(std::move(c));
    }
    return out;
}

std::vector<CleanItem> Scanner::measureAll(const std::vector<Candidate>& rows) {
    const std::size_t n = rows.size();
    // A row's size: what clearing it frees now, and what a snapshot or a
    // copy keeps of it besides, and how much of the first lies compressed.
    struct Size {
        std::int64_t freed = 0;
        std::int64_t kept = 0;
        std::int64_t compressed = 0;
        // Minimum sizes are tested against this sum. With 0 freed and 12 MB kept, a row passes a
        // 10 MB minimum yet adds 0 to the total found.
        std::int64_t bytes() const { return freed + kept; }
    };
    struct Results {
        std::mutex lock;
        std::vector<std::optional<Size>> sizes;
        int done = 0;
        std::int64_t found = 0;
    } results;
    results.sizes.resize(n);

    publish(true, [&](ScanProgress& p) {
        p.stage = ScanProgress::Stage::measuring;
        p.done = 0;
        p.total = static_cast<int>(n);
        p.label = n > 0 ? rows.front().name : std::string();
    });

    // Called from several threads. A row without a size still counts as done, so the count can
    // reach the total and force the last report past the throttle.
    auto record = [&](std::size_t i, std::optional<Size> size) {
        const Candidate& row = rows[i];
        int done = 0;
        std::int64_t found = 0;
        {
            std::lock_guard lock(results.lock);
            results.sizes[i] = size;
            done = ++results.done;
            // A row's least size is of what it holds: a snapshot of the home
            // leaves nothing to free now, and the row is still there.
            if (size && size->bytes() >= row.minSize && !row.lockedReason) results.found += size->freed;
            found = results.found;
        }
        publish(done == static_cast<int>(n), [&](ScanProgress& p) {
            p.done = done;
            p.found = found;
            p.label = row.name;
        });
    };

    // Rows with a step of their own (a child process, say) run beside the
    // trees, which are all walked together so every core works until the
    // last one ends.
    std::vector<std::size_t> steps, trees;
    // Runs parallel to trees: the index k that measureEach() hands back is a place in this list,
    // and trees[k] turns it into the row's index.
    std::vector<std::vector<std::string>> treePaths;
    for (std::size_t i = 0; i < n; ++i) {
        if (rows[i].measure.isTree()) {
            trees.push_back(i);
            treePaths.push_back(rows[i].paths);
        } else {
            steps.push_back(i);
        }
    }
    auto runSteps = [&] {
        parallelFor(steps.size(), [&](std::size_t k) {
            const std::size_t i = steps[k];
            std::optional<Size> size;
            // A cancelled step, or one that gives no value, is recorded without a size and dropped
            // from the result.
            if (!cancelled())
                if (auto custom = rows[i].measure.custom()) size = Size{*custom, 0, 0};
            record(i, size);
        });
    };
    std::thread stepThread;
    if (!steps.empty()) {
        try {
            stepThread = std::thread(runSteps);
        } catch (const std::system_error&) {
            runSteps();  // no thread to spare: one after the other
        }
    }
    if (cancelled()) {
        // The trees are not walked, but each is recorded so that the progress count still reaches
        // its end.
        for (std::size_t i : trees) record(i, std::nullopt);
    } else {
        FS::measureEach(
            treePaths, cancel_,
            [&](std::size_t k, const Measured& m) {
                record(trees[k], Size{m.exclusive, m.kept, m.compressed});
            },
            &unreadable_);
    }
    // Must come before the sizes are read without the lock and before the locals that the thread
    // refers to go away. Destroying a thread that is still joinable would end the program.
    if (stepThread.joinable()) stepThread.join();

    // Sizes measured before the cancel are thrown away, as a partial list would look complete.
    if (cancelled()) return {};
    std::vector<CleanItem> items;
    for (std::size_t i = 0; i < n; ++i) {
        const auto& size = results.sizes[i];
        // Walking by row index keeps the catalogue order, whichever row finished first.
        if (!size || size->bytes() < rows[i].minSize) continue;
        items.push_back(rows[i].item(size->freed, size->kept));
        items.back().compressed = size->compressed;
    }
    return items;
}

// The reference is to the stored list, so the next walk changes what it shows.
const std::vector<std::string>& Scanner::walkBuildFolders() {
    input_.buildDirs = findBuildDirs();
    return input_.buildDirs;
}

std::vector<CleanItem> Scanner::sizeRows(const std::vector<Candidate>& rows, Progress progress) {
    report_ = std::move(progress);
    return measureAll(rows);
}

std::vector<CleanItem> Scanner::run(Progress progress) {
    homeUnreadable_ = !FS::canList(home_);
    // The catalogue, in its fixed order: the sources before the walk, then
    // those that read the build folders it found or come after it.
    static const CachesSource caches;
    static const SupportCachesSource supportCaches;
    static const ToolCachesSource toolCaches;
    static const HomebrewSource homebrew;
    static const DeveloperDataSource developerData;
    static const BuildFolderSource buildFolders;
    static const BigItemsSource bigItems;
    static const DownloadsSource downloads;
    static const NodeVersionsSource nodeVersions;
    // The order here is the order of the findings, since merging and measuring both keep it.
    static const CatalogueSource* const beforeWalk[] = {&caches, &supportCaches, &toolCaches, &homebrew,
                                                        &developerData};
    static const CatalogueSource* const afterWalk[] = {&buildFolders, &bigItems, &downloads, &nodeVersions};

    report_ = std::move(progress);
    publish(true, [](ScanProgress& p) { p = ScanProgress(); });

    std::vector<Candidate> rows;
    auto ask = [&](const CatalogueSource* source) {
        auto part = source->rows(input_);
        rows.insert(rows.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
    };
    for (const CatalogueSource* source : beforeWalk) ask(source);

    // Not forced, so it may be held back, but the label stays in current_ for the next report.
    publish(false, [](ScanProgress& p) { p.label = "Looking for build folders in your projects"; });
    walkBuildFolders();

    for (const CatalogueSource* source : afterWalk) ask(source);

    // Merged before measuring, so the minimum applies to the joined row. Two cache rows of one
    // name with 6 MB each would both fail a 10 MB minimum; together they hold 12 MB and pass.
    rows = mergeSameApp(rows);
    if (cancelled()) return {};
    return measureAll(rows);
}

}  // namespace kestrova
