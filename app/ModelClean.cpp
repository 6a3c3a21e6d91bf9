#include "app/AppModel.h"

#include "core/DryRun.h"
#include "core/FS.h"
#include "core/Rendering.h"
#include "core/Support.h"
#include "engine/storage/Growth.h"
#include "engine/storage/History.h"
#include "platform/Folder.h"
#include "platform/PathText.h"
#include "platform/Quitting.h"
#include "platform/Trash.h"

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrova {

// One clean under way: what the completion needs besides the remover's result.
struct AppModel::CleanRun {
    std::vector<CleanItem> chosen;   // in the order given
    std::vector<CleanItem> ordered;  // in removal order
    std::string source;
    std::optional<std::string> label;
    CleanFinished finished;
    std::int64_t before = 0;  // available bytes when the clean started
    // What the growth report counted of each chosen path, measured by the
    // clean's job before the removal.
    std::shared_ptr<GrowthCounted> counted = std::make_shared<GrowthCounted>();
    // Of each finding that went in part, what is left of it and of each of
    // its paths, measured again by the clean's job after the removal as the
    // removal reached them; a finding refused outright is not measured.
    std::shared_ptr<std::map<std::string, std::int64_t>> left =
        std::make_shared<std::map<std::string, std::int64_t>>();
    std::shared_ptr<std::map<std::string, std::int64_t>> pathsLeft =
        std::make_shared<std::map<std::string, std::int64_t>>();
    // What the growth report counts of the paths still there in part.
    std::shared_ptr<GrowthCounted> countedAfter = std::make_shared<GrowthCounted>();
    // Storage's rows and big files inside the paths to delete, and those of
    // them gone with a path that went in part.
    std::vector<std::string> inside;
    std::shared_ptr<std::set<std::string>> gone = std::make_shared<std::set<std::string>>();
    // What the last clean left in the Trash to empty, and its entries: a
    // clean of which nothing goes keeps offering them.
    std::int64_t earlierTrashed = 0;
    std::map<std::string, TrashedEntry> earlierEntries;
    bool earlierCompressed = false;
    // Some of what it deletes, or moves to the Trash, lies compressed.
    bool compressed = false;
    bool trashCompressed = false;
};

namespace {

// Has the file system of the home held commit what was just deleted, so the
// next reading of free space counts it: btrfs gives freed blocks back only
// when its transaction commits, XFS a moment later in the background.
void commitFreed(const std::string& home) {
    const auto held = Remover::heldRoot(home);
    if (!held) return;
    // syncfs needs a descriptor opened for reading, not a path's.
    const int fd = openKeepingAccessTime(held->fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::syncfs(fd);
    ::close(fd);
}

// What of `before` is not in `after`: place by place, day by day.
std::vector<GrowthShare> sharesGone(const std::vector<GrowthShare>& before, const std::vector<GrowthShare>& after) {
    std::vector<GrowthShare> out;
    for (GrowthShare share : before) {
        const auto still = std::find_if(after.begin(), after.end(), [&](const GrowthShare& a) {
            return a.place == share.place && a.project == share.project && a.kind == share.kind &&
                   a.bucket == share.bucket;
        });
        if (still != after.end())
            for (auto& [day, bytes] : share.days)
                if (const auto kept = still->days.find(day); kept != still->days.end())
                    bytes = std::max<std::int64_t>(bytes - kept->second, 0);
        std::erase_if(share.days, [](const auto& day) { return day.second < 1; });
        if (!share.days.empty()) out.push_back(std::move(share));
    }
    return out;
}

}  // namespace

void AppModel::clean(const std::vector<CleanItem>& findings, const std::string& source,
                     std::optional<std::string> label, CleanFinished finished) {
    std::vector<CleanItem> chosen;
    for (const auto& item : findings)
        if (!item.isLocked()) chosen.push_back(item);
    setConfirming(false);
    // A refusal is told to the caller too, so nothing waits on it for ever.
    if (chosen.empty()) {
        say(ModelRules::nothingTicked, Toast::Kind::info);
        if (finished) finished(std::nullopt);
        return;
    }
    if (cleanProgress()) {
        say(ModelRules::stillClearing, Toast::Kind::info);
        if (finished) finished(std::nullopt);
        return;
    }
    if (scanProgress() && scanToken_) cancelScan();
    auto run = std::make_shared<CleanRun>();
    if (report() && report()->trashed >= 1) {
        run->earlierTrashed = report()->trashed;
        run->earlierEntries = cleanTrashed_;
        run->earlierCompressed = report()->trashCompressed;
    }
    setReport(std::nullopt);
    cleanTrashed_.clear();
    setCleanSummary(std::nullopt);

    run->chosen = std::move(chosen);
    run->ordered = services_.remover->order(run->chosen);
    run->source = source;
    run->label = std::move(label);
    run->finished = std::move(finished);
    for (const auto& item : run->chosen)
        if (item.compressed > 0 && !item.removal.isCommand())
            (item.removal.isTrash() ? run->trashCompressed : run->compressed) = true;
    setCleanProgress(CleanProgress{0, static_cast<int>(run->ordered.size()), run->ordered.front().name,
                                   run->ordered, source});
    run->before = freeNow();
    std::vector<std::string> paths;
    for (const auto& item : run->chosen)
        if (!item.removal.isCommand()) paths.insert(paths.end(), item.paths.begin(), item.paths.end());
    if (storage())
        for (const auto& item : run->chosen) {
            if (!item.removal.isDelete()) continue;
            const auto add = [&](const std::string& at) {
                for (const auto& path : item.paths)
                    if (PathText::isInside(at, path)) run->inside.push_back(at);
            };
            for (const auto& category : storage()->categories)
                for (const auto& row : category.items) add(row.path);
            for (const auto& big : storage()->biggest) add(big.path);
        }

    Executor* executor = services_.executor;
    FindingsRemover* remover = services_.remover;
    auto relay = guarded([this](int position, const std::string& name) {
        if (!cleanProgress()) return;
        modifyCleanProgress([&](std::optional<CleanProgress>& progress) {
            progress->done = position;
            progress->label = name;
        });
    });
    executor->submit<RemovalResult>(
        TaskPriority::userInitiated,
        [remover, executor, relay, ordered = run->ordered, counting = growthCounting(),
         paths = std::move(paths), measureLeft = !Tools::rendering, inside = run->inside,
         counted = run->counted, left = run->left, pathsLeft = run->pathsLeft,
         countedAfter = run->countedAfter, gone = run->gone, commit = run->compressed && !Tools::rendering,
         home = services_.env.home] {
            if (counting) *counted = counting(paths);
            RemovalResult result = remover->run(ordered, [executor, relay](int position, const std::string& name) {
                executor->toMain([relay, position, name]() mutable { relay(position, name); });
            });
            // What the disk gives back of compressed files is known only
            // from its free space.
            if (commit) commitFreed(home);
            if (!measureLeft) return result;
            // Only what went in part is measured again, and only as the
            // removal reached it: what stands at its path otherwise (a
            // folder bound over it, another home) is none of it.
            std::vector<std::string> inPart;
            // The failures are a line for each finding not cleared, in order.
            std::size_t line = 0;
            for (const auto& item : ordered) {
                const std::size_t failure =
                    result.removedIDs.count(item.id) ? result.failures.size() : line++;
                if (!result.partIDs.count(item.id) || item.removal.isCommand() || item.paths.empty()) continue;
                std::int64_t sum = 0;
                bool known = true;
                std::string notMeasured;
                for (const auto& path : item.paths) {
                    // A move to the Trash takes a path whole.
                    const auto there =
                        result.trashedTo.count(path)
                            ? std::optional<std::int64_t>(0)
                            : remover->leftThrough(path, item.holding, item.through,
                                                   notMeasured.empty() ? &notMeasured : nullptr);
                    if (!there) {
                        known = false;
                        continue;
                    }
                    (*pathsLeft)[path] = *there;
                    sum += *there;
                    if (*there < 1 || !item.removal.isDelete()) continue;
                    inPart.push_back(path);
                    for (const auto& at : inside)
                        if (PathText::isInside(at, path) &&
                            remover->leftThrough(at, item.holding, item.through, nullptr) == 0)
                            gone->insert(at);
                }
                if (known) (*left)[item.id] = sum;
                // A mount that stopped answering since: its line says so.
                if (!notMeasured.empty() && failure < result.failures.size() &&
                    result.failures[failure].rfind(item.name + ": ", 0) == 0) {
                    std::string& said = result.failures[failure];
                    said += (said.back() == '.' ? " " : ". ") + notMeasured;
                }
            }
            if (counting && !inPart.empty()) *countedAfter = counting(inPart);
            return result;
        },
        guarded([this, run](std::optional<RemovalResult> result) {
            if (!result) {
                // The remover failed part-way: what it did is unknown, so
                // nothing counts as removed and the clean says so.
                result.emplace();
                result->failures.push_back("The clean stopped before it finished.");
            }
            // On the way out there is no moment to wait: what went is
            // recorded now.
            if (Quitting::begun()) {
                completeClean(run, std::move(*result), freeNow());
                return;
            }
            // Free space settles a moment after the removal.
            services_.scheduler->after(cleanSettleSeconds,
                                       guarded([this, run, result = std::move(*result)]() mutable {
                                           completeClean(run, std::move(result), freeNow());
                                       }));
        }));
}

void AppModel::completeClean(const std::shared_ptr<CleanRun>& run, RemovalResult result, std::int64_t after) {
    for (const auto& item : run->chosen) overrides_.erase(item.id);
    cleanTrashed_ = result.trashedTo;
    // Pretend mode comes from the environment as the remover reads it.
    const bool dryRun = services_.dryRun || DryRun::on(services_.env);
    const std::int64_t freed =
        dryRun ? result.pretendFreed : std::max<std::int64_t>(after - run->before, 0);
    CleanReport report{freed, result.removed, result.trashedBytes, result.failures,
                       after, now(),          run->source, result.removedIDs};
    report.notMoved = result.notMoved;
    report.notRemoved = result.notRemoved;
    if (!dryRun) {
        // What the list gave for what went, of the findings not moved to
        // the Trash: all of one that went whole, what is gone of one that
        // went in part.
        for (const auto& item : run->chosen) {
            if (item.removal.isTrash()) continue;
            if (result.removedIDs.count(item.id)) {
                report.listed += item.size;
            } else if (const auto left = run->left->find(item.id);
                       result.partIDs.count(item.id) && left != run->left->end()) {
                report.listed += std::max<std::int64_t>(item.size - left->second, 0);
            }
        }
        report.compressed = run->compressed && report.listed > 0;
        report.trashCompressed = run->trashCompressed && !result.trashedTo.empty();
    }
    // Refused whole, it moved nothing to the Trash: the last clean's entries
    // are still there to empty, and its banner's Empty Trash stays with this one.
    if (result.trashedTo.empty() && report.trashed < 1 && run->earlierTrashed >= 1 &&
        ModelRules::cleanEnd(report) == ModelRules::CleanEnd::nothingWent) {
        report.trashed = run->earlierTrashed;
        report.trashCompressed = run->earlierCompressed;
        cleanTrashed_ = run->earlierEntries;
    }
    setReport(report);

    std::vector<CleanItem> removed;
    for (const auto& item : run->chosen)
        if (result.removedIDs.count(item.id)) removed.push_back(item);
    if (services_.history && !Tools::rendering) {
        services_.history->recordClean(
            freed, run->label ? *run->label : std::to_string(run->chosen.size()) + " items");
        services_.history->recordCacheClears(removed, now());
    }

    if (!dryRun) {
        const auto went = wentWith(*run, result);
        storageWithout(went, result.trashedTo);
        if (!run->counted->elsewhere) growthWithout(went, run->counted->unsure || run->countedAfter->unsure);
    }

    // A finding that went in part shows what is left of it; one refused
    // outright keeps the size it was found with.
    std::vector<CleanItem> kept;
    for (auto item : items()) {
        if (result.removedIDs.count(item.id)) continue;
        if (const auto left = run->left->find(item.id); left != run->left->end() && !dryRun) item.size = left->second;
        kept.push_back(std::move(item));
    }
    setItems(std::move(kept));
    std::set<std::string> ticks = selected();
    for (const auto& id : result.removedIDs) ticks.erase(id);
    setSelected(std::move(ticks));

    // The summary comes before the progress goes, so the sheet showing the
    // clean turns to its result in place instead of closing and reopening.
    if (run->source == CleanSource::window) setCleanSummary(CleanSummary{report, run->before, run->ordered});
    setCleanProgress(std::nullopt);

    if (run->source == CleanSource::home && ModelRules::cleanEnd(report) == ModelRules::CleanEnd::allWent)
        modifyDoneToday([](std::vector<std::string>& lines) { lines.push_back("Caches cleared"); });
    if (auto toast = ModelRules::cleanToast(run->source, report, run->chosen.size())) say(toast->text, toast->kind);

    refreshDisk();
    refreshProjects(false);
    if (run->finished) run->finished(report);
}

std::vector<CleanItem> AppModel::cachesToClear() const {
    std::vector<CleanItem> out;
    const bool low = isLow();
    for (const auto& item : items())
        if (ModelRules::clearsAsCache(item, low)) out.push_back(item);
    return out;
}

void AppModel::cleanSafeNow(const std::string& source) { clean(cachesToClear(), source, "Caches"); }

std::function<GrowthCounted(const std::vector<std::string>&)> AppModel::growthCounting() const {
    if (!growth() || Tools::rendering) return {};
    return [env = services_.env, trash = Trash::home(services_.env.xdgDataHome).folder(),
            report = *growth()](const std::vector<std::string>& paths) {
        // Counted in the home held, as This week measured it; while it is
        // refused nothing of it can go either.
        const auto held = Remover::heldRoot(env.home);
        if (!held) return GrowthCounted{};
        // This week is of the home Kestrova's own files follow: what goes
        // of another tree a scan took at its path is none of it.
        const auto own = Support::homeFolder(env).open(false);
        struct stat kept = {}, taken = {};
        if (!own || ::fstat(own->fd(), &kept) != 0 || ::fstat(held->fd(), &taken) != 0 ||
            kept.st_dev != taken.st_dev || kept.st_ino != taken.st_ino) {
            GrowthCounted none;
            none.elsewhere = true;
            return none;
        }
        return Growth::counted(*held, env.home, trash, paths, report);
    };
}

std::vector<AppModel::Went> AppModel::wentWith(const CleanRun& run, const RemovalResult& result) {
    std::vector<Went> out;
    const auto& counted = run.counted->byPath;
    const auto countedOf = [](const std::map<std::string, std::vector<GrowthShare>>& byPath, const std::string& path) {
        const auto shares = byPath.find(path);
        return shares != byPath.end() ? shares->second : std::vector<GrowthShare>{};
    };
    for (const auto& item : run.chosen) {
        const bool whole = result.removedIDs.count(item.id) > 0;
        if (item.removal.isCommand() || item.paths.empty() || (!whole && !result.partIDs.count(item.id)))
            continue;
        const auto count = static_cast<std::int64_t>(item.paths.size());
        for (std::size_t i = 0; i < item.paths.size(); ++i) {
            const std::string& path = item.paths[i];
            const std::int64_t share = item.size / count + (i == 0 ? item.size % count : 0);
            if (whole) {
                out.push_back({path, share, item.removal.isTrash(), countedOf(counted, path)});
                continue;
            }
            // Of a finding that went in part: a path the removal took whole
            // (moved to the Trash, nothing left), or what went of one.
            const auto left = run.pathsLeft->find(path);
            if (left == run.pathsLeft->end()) continue;
            if (item.removal.isTrash()) {
                if (result.trashedTo.count(path)) out.push_back({path, share, true, countedOf(counted, path)});
                continue;
            }
            if (left->second < 1) {
                out.push_back({path, share, false, countedOf(counted, path)});
                continue;
            }
            std::set<std::string> gone;
            for (const auto& at : *run.gone)
                if (PathText::isInside(at, path)) gone.insert(at);
            out.push_back({path, std::max<std::int64_t>(share - left->second, 0), false,
                           sharesGone(countedOf(counted, path), countedOf(run.countedAfter->byPath, path)), false,
                           std::move(gone)});
        }
    }
    return out;
}

void AppModel::storageWithout(const std::vector<Went>& went, const std::map<std::string, TrashedEntry>& trashedTo) {
    if (!storage() || went.empty()) return;
    StorageReport report = *storage();
    for (const auto& w : went) {
        if (!w.whole) {
            report = report.withoutPart(w.path, w.bytes, w.gone);
            continue;
        }
        const auto moved = trashedTo.find(w.path);
        report = report.without(w.path, w.bytes, w.toTrash,
                                moved != trashedTo.end() ? std::optional(moved->second.path) : std::nullopt);
    }
    setStorage(std::move(report));
    if (services_.storage && !Tools::rendering) keepStorage(*storage());
}

void AppModel::growthWithout(const std::vector<Went>& went, bool unsure) {
    if (!growth()) return;
    GrowthReport report = *growth();
    for (const auto& w : went) report = report.without(w.path, w.counted, services_.env.home, w.whole);
    const bool changed = report != *growth();
    if (changed) {
        setGrowth(report);
        if (services_.history && !Tools::rendering) services_.history->setGrowth(report);
    }
    // What went could not all be dated, or more went than the report kept
    // places to show in their stead.
    if (unsure || (changed && report.wantsMeasuring())) refreshGrowth();
}

void AppModel::emptyTrash() {
    if (emptyingTrash()) return;
    setEmptyingTrash(true);
    FindingsRemover* remover = services_.remover;
    const std::string trash = Trash::home(services_.env.xdgDataHome).folder();
    const bool compressed = report() && report()->trashCompressed;
    services_.executor->submit<EmptiedTrash>(
        TaskPriority::userInitiated,
        [remover, trash, entries = cleanTrashed_, before = freeNow(),
         commit = compressed && !Tools::rendering, home = services_.env.home] {
            EmptiedTrash emptied{remover->emptyTrash(entries), 0, std::nullopt, before};
            if (commit) commitFreed(home);
            // A Trash out of reach holds what it held: what its path shows
            // now (nothing, or another tree) is not it.
            if (emptied.outcome.done.notReached > 0) {
                emptied.left.reset();
                return emptied;
            }
            // Whatever else it holds, or would not go, is still in it; its
            // own folders count for nothing, as when it was emptied whole.
            std::vector<std::string> held;
            for (const char* part : {"/files/", "/info/", "/expunged/"})
                for (const auto& name : FS::children(trash + part)) held.push_back(trash + part + name);
            emptied.left = FS::measure(held).exclusive;
            // What the entries it kept still hold: known only where each of
            // them is still at its name.
            const Expunged& done = emptied.outcome.done;
            if (const int kept = done.changed + done.unsure; kept > 0) {
                std::vector<std::string> there;
                for (const auto& [original, entry] : entries)
                    if (FS::exists(entry.path)) there.push_back(entry.path);
                if (static_cast<int>(there.size()) == kept) emptied.kept = FS::measure(there).exclusive;
            }
            return emptied;
        },
        guarded([this](std::optional<EmptiedTrash> outcome) {
            if (!outcome)
                outcome =
                    EmptiedTrash{{"The Trash could not be emptied.", {}}, std::nullopt, std::nullopt, 0};
            if (Quitting::begun()) {
                finishEmptyTrash(*outcome, freeNow());
                return;
            }
            // Free space settles a moment after the removal.
            services_.scheduler->after(trashSettleSeconds, guarded([this, emptied = *outcome] {
                                           finishEmptyTrash(emptied, freeNow());
                                       }));
        }));
}

void AppModel::finishEmptyTrash(const EmptiedTrash& emptied, std::int64_t after) {
    setEmptyingTrash(false);
    const auto& [problem, done] = emptied.outcome;
    const bool dryRun = services_.dryRun || DryRun::on(services_.env);
    // Without a report (a new clean cleared it meanwhile) nothing is recorded.
    if (auto report = this->report()) {
        // What went, as the emptying counted it: free space moves with every
        // other program's writes too, and is only read for what is free now.
        std::int64_t freed = dryRun ? (problem ? 0 : report->trashed) : done.freed;
        // Of compressed files the disk gives back less than they read: what
        // it gave back is told from its free space, beside what the files read.
        if (!dryRun && !problem && report->trashCompressed) {
            report->listed += freed;
            report->compressed = true;
            freed = std::max<std::int64_t>(after - emptied.before, 0);
        }
        report->freed += freed;
        if (problem) {
            report->failures.push_back("Empty Trash: " + *problem);
            // Counted as the remover counts a finding: not removed when
            // nothing of it went, else not fully removed.
            if (done.removed == 0 && freed == 0) ++report->notRemoved;
            // What went is out of the Trash; the rest is still there to empty.
            report->trashed = std::max<std::int64_t>(report->trashed - freed, 0);
        } else {
            report->trashed = 0;
            report->availableAfter = after;
            report->emptied = done;
            report->stillInTrash = emptied.kept;
        }
        if (services_.history && !Tools::rendering && (freed > 0 || !problem))
            services_.history->recordClean(freed, "Trash");
        setReport(std::move(report));
    }
    // Storage shows what the Trash holds now, as a new measurement would.
    if (storage() && emptied.left && !dryRun) {
        setStorage(storage()->trashEmptied(*emptied.left));
        if (services_.storage && !Tools::rendering) keepStorage(*storage());
    }
    refreshDisk();
}

}  // namespace kestrova
