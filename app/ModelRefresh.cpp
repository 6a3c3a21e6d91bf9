#include "app/AppModel.h"

#include "app/LoginItem.h"
#include "core/FS.h"
#include "core/Fmt.h"
#include "core/Log.h"
#include "core/Num.h"
#include "core/Rendering.h"
#include "core/TrashTwins.h"
#include "engine/storage/History.h"
#include "engine/storage/StorageStore.h"
#include "platform/FileClone.h"
#include "platform/PathText.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <exception>
#include <memory>
#include <set>

namespace kestrova {

namespace {

// Whether `path` lies in (or is) a dot-folder of the home folder, read both
// as written and with the parent's links resolved: settings, keys and the
// desktop's own data are not storage rows to throw away.
bool insideHomeDotFolder(const std::string& path, const std::string& home) {
    auto lexical = [](const std::string& p, const std::string& root) {
        if (root.empty() || p.size() <= root.size() + 1 || p.compare(0, root.size(), root) != 0 ||
            p[root.size()] != '/')
            return false;
        return p[root.size() + 1] == '.';
    };
    if (lexical(path, home)) return true;
    char resolvedHome[PATH_MAX];
    char resolvedParent[PATH_MAX];
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return false;
    if (!::realpath(home.c_str(), resolvedHome)) return false;
    if (!::realpath(path.substr(0, slash).c_str(), resolvedParent)) return false;
    return lexical(std::string(resolvedParent) + path.substr(slash), resolvedHome);
}

// The findings `now` lists with those of `listed` named in `dropped` put
// back: in `listed`'s order, then any `now` has that `listed` had not.
std::vector<CleanItem> withDropped(const std::vector<CleanItem>& listed, const std::set<std::string>& dropped,
                                   const std::vector<CleanItem>& now) {
    std::vector<CleanItem> out;
    std::set<std::string> placed;
    const auto current = [&now](const std::string& id) {
        return std::find_if(now.begin(), now.end(), [&id](const CleanItem& i) { return i.id == id; });
    };
    for (const auto& item : listed) {
        if (const auto it = current(item.id); it != now.end())
            out.push_back(*it);
        else if (dropped.count(item.id))
            out.push_back(item);
        else
            continue;  // cleaned meanwhile
        placed.insert(item.id);
    }
    for (const auto& item : now)
        if (!placed.count(item.id)) out.push_back(item);
    return out;
}

// Findings at `moved` or inside it, not those that merely share its name's start.
bool isAtOrInside(const std::string& path, const std::string& moved) {
    return path == moved || (path.size() > moved.size() && path.compare(0, moved.size(), moved) == 0 &&
                             path[moved.size()] == '/');
}

// An entry just moved to the Trash at `moved`, measured there. Names its
// files have in the Trash's other entries go with them when it is emptied,
// so only where some name lies outside the entry is the whole Trash asked.
TrashedShare trashedShare(const std::string& moved) {
    TrashedShare out{FS::measure({moved}), FS::isDir(moved), FileClone::canShareExtents(moved.c_str()),
                     FileClone::keepsSnapshots(moved.c_str())};
    const std::string files = PathText::parent(moved), own = PathText::lastComponent(moved);
    // Two copies moved in turn: the blocks they share go with the Trash.
    if (out.clones && out.measured.kept > 0)
        out.inTrash = std::min(TrashTwins::sharedInTrash(files, moved), out.measured.kept);
    if (out.measured.shared < 1) return out;
    std::vector<std::string> all, others;
    for (const auto& name : FS::children(files)) {
        all.push_back(files + "/" + name);
        if (name != own) others.push_back(all.back());
    }
    const std::int64_t whole = out.measured.exclusive + out.measured.shared;
    const std::int64_t back = std::clamp<std::int64_t>(FS::measure(all).exclusive - FS::measure(others).exclusive,
                                                       out.measured.exclusive, whole);
    out.measured = {back, whole - back};
    return out;
}

// What emptying the Trash gives back of an entry moved there, `bytes` as
// Storage counted it: a file with another name outside the Trash keeps its
// space while that name stays, and blocks another copy (reflink) or a
// snapshot holds stay while that does. Blocks only files of the Trash hold
// go with it, where no snapshot can hold them besides.
std::int64_t givesBack(std::int64_t bytes, const std::optional<TrashedShare>& there) {
    if (!there || (there->measured.shared < 1 && !there->clones)) return bytes;
    const std::int64_t twins = there->snapshots ? 0 : there->inTrash;
    return std::clamp<std::int64_t>(there->measured.exclusive + twins, 0, bytes);
}

// `copied`: Storage met another file holding some of its blocks.
std::string trashedWords(const std::string& name, std::int64_t bytes, std::int64_t back,
                         const std::optional<TrashedShare>& there, bool copied) {
    const std::string moved = name + " is in the Trash. ";
    if (!there) return moved + "Empty it to get " + Fmt::bytes(back) + " back.";
    // FIEMAP tells only the most a compressed extent can take.
    if (there->measured.compressed >= 1 && back >= 1 &&
        (back >= bytes || (there->measured.shared < 1 && there->measured.kept < 1)))
        return moved + "Empty it to get up to " + Fmt::bytes(back) +
               " back: the disk compresses files, and that is the most " +
               (there->folder ? "they take." : "it takes.");
    if (there->inTrash >= 1 && there->measured.shared < 1) {
        const std::string twins = there->folder
                                      ? "The copies that share blocks of its files are in the Trash too"
                                      : "The copy that shares its blocks is in the Trash too";
        if (!there->snapshots && back >= bytes)
            return moved + twins + ": empty it to get " + Fmt::bytes(back) + " back.";
        // On btrfs a snapshot may hold them besides, which no user can ask.
        if (there->snapshots && back < bytes)
            return moved + twins + ": empty it to get up to " +
                   Fmt::bytes(std::min(bytes, back + there->inTrash)) +
                   " back, less what a snapshot of your home still holds.";
    }
    if (back >= bytes) return moved + "Empty it to get " + Fmt::bytes(back) + " back.";
    if (there->measured.shared >= 1) {
        if (back >= 1) return moved + "Empty it to get " + Fmt::bytes(back) + " back.";
        if (there->folder)
            return moved +
                   "Its files have other names outside the Trash, so emptying the Trash gives no space "
                   "back while those stay.";
        return moved +
               "The file has another name outside the Trash, so emptying the Trash gives no space back "
               "while that name stays.";
    }
    // Its blocks are shared: with a copy Storage met, or, where there can
    // be snapshots, with a copy or a snapshot, which Kestrova cannot tell apart.
    const bool snapshot = there->snapshots && !copied;
    std::string why;
    if (there->folder)
        why = snapshot ? "A copy or a snapshot still holds blocks of its files"
                       : "Other copies share blocks of its files";
    else
        why = snapshot ? "A copy or a snapshot still holds its blocks" : "Another copy shares its blocks";
    if (back >= 1) return moved + why + ", so emptying the Trash gives back " + Fmt::bytes(back) + ".";
    if (snapshot && !there->folder)
        return moved + why + ", so emptying the Trash gives no space back until it goes.";
    return moved + why + ", so emptying the Trash gives no space back while " +
           (there->folder ? "those stay." : "that copy stays.");
}

}  // namespace

void AppModel::refreshProjects(bool shared) {
    if (projectsBusy() || !services_.work) return;
    auto processes = services_.work->processes();
    if (!processes) return;
    setProjectsBusy(true);
    auto work = services_.work;
    auto items = std::make_shared<std::vector<CleanItem>>(this->items());
    auto seen = std::make_shared<RefreshWork::Processes>(std::move(*processes));
    services_.executor->submit<std::vector<ProjectCard>>(
        TaskPriority::utility, [work, items, seen] { return work->projects(*items, *seen); },
        guarded([this, shared](std::optional<std::vector<ProjectCard>> cards) {
            if (cards) setProjects(*cards);
            setProjectsBusy(false);
            if (!cards) return;
            const bool needed = !this->shared() && !sharedChecked();
            setSharedChecked(true);
            if (!shared && !needed) return;
            findShared(std::move(*cards));
        }));
}

void AppModel::findShared(std::vector<ProjectCard> cards) {
    auto work = services_.work;
    auto copies = std::make_shared<std::vector<ProjectCard>>(std::move(cards));
    services_.executor->submit<std::optional<SharedPackages>>(
        TaskPriority::utility,
        [work, copies] {
            std::optional<SharedPackages> best;
            for (const auto& card : *copies) {
                if (card.apps.size() < 3) continue;
                auto insight = work->sharedPackages(card);
                // Strictly larger, so on a tie the earlier card stays.
                if (insight && (!best || insight->today - insight->shared > best->today - best->shared))
                    best = std::move(insight);
            }
            return best;
        },
        guarded([this](std::optional<std::optional<SharedPackages>> pick) {
            if (pick) setShared(std::move(*pick));
        }));
}

void AppModel::refreshGrowth() {
    if (growthRunning() || !services_.work) return;
    setGrowthRunning(true);
    auto work = services_.work;
    const Date at = now();
    auto homeRespelled = services_.homeRespelled;
    auto respelled = std::make_shared<std::optional<std::pair<std::string, std::string>>>();
    services_.executor->submit<std::optional<GrowthReport>>(
        TaskPriority::background,
        [work, at, homeRespelled, respelled] {
            auto measured = work->growth(at);
            if (!measured && homeRespelled) *respelled = homeRespelled();
            return measured;
        },
        guarded([this, respelled](std::optional<std::optional<GrowthReport>> measured) {
            const bool away = measured && !*measured;
            if (measured && *measured) setGrowth(**measured);
            setGrowthRunning(false);
            // The home away: the last report stays, shown and kept as it was.
            if (away)
                say(ModelRules::homeAway(ModelRules::growthHomeAway, "This week", *respelled,
                                         growth().has_value()),
                    Toast::Kind::problem);
            if (!measured || away) return;
            setWeekDay(std::nullopt);
            if (services_.history && !Tools::rendering) services_.history->setGrowth(**measured);
        }));
}

void AppModel::measureStorage() {
    if (storageBusy() || !services_.work) return;
    auto token = std::make_shared<ScanToken>();
    storageToken_ = token;
    setStorageBusy(true);
    setStorageLive(std::nullopt);
    auto work = services_.work;
    auto* executor = services_.executor;
    auto* remover = services_.remover;
    auto readDisk = services_.readDisk;
    auto homeRespelled = services_.homeRespelled;
    auto away = std::make_shared<std::atomic<bool>>(false);
    auto respelled = std::make_shared<std::optional<std::pair<std::string, std::string>>>();
    auto partial = guarded([this, token](const StorageReport& report) {
        if (storageToken_ != token || !storageBusy()) return;
        takeReading(report);
        setStorageLive(report);
    });
    services_.executor->submit<StorageReport>(
        TaskPriority::utility,
        [work, remover, token, executor, partial, readDisk, homeRespelled, away, respelled] {
            // The home held away: what stands at its path is not the user's
            // to measure, and the last measurement stays.
            if (readDisk && !readDisk()) {
                if (homeRespelled) *respelled = homeRespelled();
                *away = true;
                return StorageReport{};
            }
            // Its rows belong to the home as it stands now.
            const std::uint64_t holding = remover ? remover->takeHome(Remover::Measurement::storage) : 0;
            // Kept with the report: a stored one read back after a restart
            // moves its rows only through the mounts it went through.
            const auto through = remover ? remover->measuredThrough(Remover::Measurement::storage) : std::nullopt;
            StorageReport report =
                work->measureStorage(*token, [executor, partial, holding, through](const StorageReport& part) {
                    StorageReport stamped = part;
                    stamped.holding = holding;
                    stamped.through = through;
                    executor->toMain([partial, stamped]() mutable { partial(stamped); });
                });
            report.holding = holding;
            report.through = through;
            return report;
        },
        guarded([this, token, away, respelled](std::optional<StorageReport> report) {
            if (*away && storageToken_ == token) {
                say(ModelRules::homeAway(ModelRules::storageHomeAway, "Storage", *respelled,
                                         storage().has_value()),
                    Toast::Kind::problem);
                report.reset();
            }
            finishStorage(std::move(report), token);
        }));
}

void AppModel::keepStorage(const StorageReport& report) {
    // After a restart the tab would show an older measurement: say so.
    if (!services_.storage->save(report)) Log::note("storage.json not written", services_.env);
}

void AppModel::finishStorage(std::optional<StorageReport> report, const std::shared_ptr<ScanToken>& token) {
    // A stopped or superseded measurement leaves no trace.
    if (storageToken_ != token) return;
    storageToken_.reset();
    setStorageBusy(false);
    setStorageLive(std::nullopt);
    if (!report) return;
    takeReading(*report);
    if (report->complete) {
        setStorage(*report);
        if (services_.storage && !Tools::rendering) keepStorage(*report);
    }
    Log::note("storage measured in " + Num::fixed(report->seconds, 1) + " s, " + std::to_string(report->files) +
                  " files",
              services_.env);
}

// A measurement is drawn with the disk reading taken with it: the periodic
// one may be older than a disk mounted at the home's path since.
void AppModel::takeReading(const StorageReport& report) {
    if (!report.disk || report.disk->total < 1) return;
    setDisk(*report.disk);
    setDiskAway(false);
}

void AppModel::stopStorage() {
    if (storageToken_) storageToken_->cancel();
    storageToken_.reset();
    setStorageBusy(false);
    setStorageLive(std::nullopt);
}

void AppModel::measureStorageIfStale(double maxAge) {
    if (storage() && now() - storage()->made < maxAge) return;
    measureStorage();
}

void AppModel::checkTrashOff() {
    auto* remover = services_.remover;
    if (!remover) return;
    const std::uint64_t asked = ++trashChecks_;
    // It stats and opens the home under the remover's lock: never on the
    // main thread, which paints the rows.
    services_.executor->submit<std::optional<std::string>>(
        TaskPriority::userInitiated, [remover] { return remover->homeRefused(); },
        guarded([this, asked](std::optional<std::optional<std::string>> refused) {
            if (asked != trashChecks_ || !refused) return;
            setTrashOff(std::move(*refused));
        }));
}

void AppModel::moveToTrash(const std::string& path, const std::string& name, std::int64_t bytes) {
    if (trashing().count(path)) return;
    if (insideHomeDotFolder(path, services_.env.home)) {
        say(name + " could not go to the Trash: Kestrova only moves things inside your own folders.",
            Toast::Kind::problem);
        return;
    }
    modifyTrashing([&](std::set<std::string>& paths) { paths.insert(path); });
    auto* remover = services_.remover;
    // The row belongs to the measurement shown.
    const std::uint64_t measuredOn = storageShown() ? storageShown()->holding : 0;
    const auto through = storageShown() ? storageShown()->through : std::nullopt;
    // What the growth report counted of it is measured before it moves.
    auto counted = std::make_shared<GrowthCounted>();
    // What of it has names outside the entry, measured where it went.
    auto there = std::make_shared<std::optional<TrashedShare>>();
    services_.executor->submit<TrashOutcome>(
        TaskPriority::userInitiated,
        [remover, path, measuredOn, through, counting = growthCounting(), counted, there] {
            if (counting) *counted = counting({path});
            TrashOutcome outcome;
            try {
                outcome = remover->trashThrough(path, measuredOn, through);
            } catch (const std::exception& e) {
                return TrashOutcome{std::nullopt, std::string(e.what())};
            } catch (...) {
                return TrashOutcome{std::nullopt, std::string("the move failed")};
            }
            if (outcome.moved && !outcome.problem && !Tools::rendering)
                *there = trashedShare(outcome.moved->path);
            return outcome;
        },
        guarded([this, path, name, bytes, counted, there](std::optional<TrashOutcome> outcome) {
            finishTrash(outcome ? std::move(*outcome) : TrashOutcome{std::nullopt, "the move failed"}, path,
                        name, bytes, std::move(*counted), *there);
        }));
}

void AppModel::finishTrash(TrashOutcome outcome, const std::string& path, const std::string& name,
                           std::int64_t bytes, GrowthCounted counted, const std::optional<TrashedShare>& there) {
    modifyTrashing([&](std::set<std::string>& paths) { paths.erase(path); });
    if (outcome.problem) {
        say(name + " could not go to the Trash: " + *outcome.problem, Toast::Kind::problem);
        return;
    }
    const std::optional<StorageReport> before = storage();
    // Bytes still named outside the Trash stay where Storage counted them.
    const std::int64_t back = givesBack(bytes, there);
    if (storage()) {
        setStorage(storage()->moving(path, back,
                                     outcome.moved ? std::optional(outcome.moved->path) : std::nullopt));
        if (services_.storage && !Tools::rendering) keepStorage(*storage());
    }
    const std::optional<GrowthReport> grown = growth();
    if (!counted.elsewhere)
        growthWithout({{path, bytes, true, std::move(counted.byPath[path])}}, counted.unsure);
    const std::vector<CleanItem> listed = items();
    std::vector<CleanItem> kept;
    std::set<std::string> dropped;
    for (const auto& item : listed) {
        bool inside = false;
        for (const auto& p : item.paths) inside = inside || isAtOrInside(p, path);
        if (inside)
            dropped.insert(item.id);
        else
            kept.push_back(item);
    }
    if (!dropped.empty()) setItems(std::move(kept));
    const std::optional<TrashedEntry> moved = outcome.moved;
    bool copied = false;
    if (before)
        for (const auto& f : before->biggest) copied = copied || (f.path == path && f.copied);
    say(trashedWords(name, bytes, back, there, copied), Toast::Kind::ok, "Undo",
        guarded([this, moved, path, name, before, grown, shrunk = growth(), listed, dropped,
                 scans = scansFinished_] {
            if (!moved) return;
            if (auto problem = services_.remover->putBack(*moved, path)) {
                say(name + " could not be put back: " + *problem, Toast::Kind::problem);
                return;
            }
            // A measurement made since is newer than both and stays.
            if (!storage() || (before && storage()->made == before->made)) {
                setStorage(before);
                if (before && services_.storage && !Tools::rendering) keepStorage(*before);
            }
            // Unless a new growth scan came meanwhile, it counts again.
            if (grown && growth() == shrunk) {
                setGrowth(grown);
                if (services_.history && !Tools::rendering) services_.history->setGrowth(*grown);
            }
            // Unless a scan finished meanwhile, Clean lists again what the
            // move took off, where it stood.
            if (!dropped.empty() && scansFinished_ == scans) setItems(withDropped(listed, dropped, items()));
            say(name + " is back where it was.", Toast::Kind::ok);
        }));
}

void AppModel::setLoginItem(bool on) {
    if (!LoginItem::set(services_.env, on, services_.executable ? services_.executable() : LoginItem::executable())) {
        // The home is away: the entry is written there once it is back.
        loginItemWaiting_ = on;
        setLoginItemOn(on);
        retryHistorySave();
        return;
    }
    loginItemWaiting_.reset();
    setLoginItemOn(LoginItem::isEnabled(services_.env));
}

}  // namespace kestrova
