/*
 * Measures where the space of the home folder and the installed applications goes, and turns it
 * into a report of categories, rows, biggest files and application sizes. `run` reads the mounts,
 * builds a plan of units and hands these to walkers, whose threads pass each finished unit to
 * `merge`. `merge` adds the results to shared totals under `lock_`, while a timer thread calls
 * `snapshot` to copy them out for partial reports. What `run` sets before starting the timer is
 * read by those snapshots without the lock, so it must stay unchanged from then on. Once the walks
 * are joined and the timer stopped, a last snapshot gains application sizes, roots, display names
 * and system volumes.
 */
#include "engine/storage/StorageScan.h"

#include "core/Text.h"
#include "engine/VendorNames.h"
#include "engine/cleanup/Scanner.h"
#include "engine/storage/MountWalk.h"
#include "platform/Bundles.h"
#include "platform/Folder.h"
#include "platform/HomeMounts.h"
#include "platform/MountTable.h"
#include "platform/PathText.h"
#include "platform/TrashShown.h"
#include "platform/Vaults.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <climits>
#include <cstdlib>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <set>
#include <thread>

namespace kestrova {

namespace {
constexpr std::size_t kBigFiles = 60;
constexpr std::size_t kRowsComplete = 14;
constexpr std::size_t kRowsPartial = 6;
// Dropping rows scans the whole entry map, so it waits until a kind has more than this many rows
// of its own instead of running on each merge.
constexpr std::size_t kOwnRowsBeforeDropping = 256;

// Runs `fire` on one thread that sleeps on a condition variable, so `stop` can wake it at once
// instead of waiting out the interval.
class ThreadTimer final : public PartialTimer {
public:
    // The thread uses the mutex and the flag, so it must be joined before they go; destroying a
    // joinable std::thread would also end the program.
    ~ThreadTimer() override { stop(); }
    void start(double first, double every, std::function<void()> fire) override {
        // A timer still running is joined first: assigning to a joinable std::thread terminates
        // the program, and the flag can be reset without the lock only while no thread reads it.
        stop();
        stopping_ = false;
        thread_ = std::thread([this, first, every, fire = std::move(fire)] {
            using clock = std::chrono::steady_clock;
            auto next = clock::now() +
                        std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(first));
            std::unique_lock lock(mutex_);
            for (;;) {
                // True means a stop was asked for, false that the deadline passed. The predicate
                // also absorbs spurious wake-ups, which would otherwise fire early.
                if (wake_.wait_until(lock, next, [this] { return stopping_; })) return;
                // `fire` runs unlocked so that `stop` can set the flag meanwhile; it then waits in
                // join for this call to end.
                lock.unlock();
                fire();
                lock.lock();
                // Counts from the last deadline, not from the end of `fire`, so the rhythm does
                // not drift: 0.4 and 0.5 give 0.4, 0.9, 1.4 seconds. If the first call ends at
                // 1.1, the one due at 0.9 follows at once.
                next += std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(every));
            }
        });
    }
    // Can be called again, as `start` and the destructor do: a thread already joined is not
    // joinable. It must not be called from within `fire`, since a thread cannot join itself.
    void stop() override {
        {
            // Set under the mutex, so the change cannot slip in between the waiter's look at the
            // flag and its going to sleep, where the notification would be lost.
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

template <typename T, typename Size>
void sortLargestFirst(std::vector<T>& v, Size size) {
    // Stable, so rows of equal size keep the order they came in, which for rows read from a map is
    // key order, and do not swap places between reports.
    std::stable_sort(v.begin(), v.end(), [&](const T& a, const T& b) { return size(a) > size(b); });
}

// The big files in a Trash the report counted, named as that Trash shows
// them: an entry renamed in files/ on a clash by the name it had.
void nameAsTheTrashShows(std::vector<BigFile>& biggest, const CountedRoots& roots) {
    for (auto& f : biggest)
        for (const auto& [root, kind] : roots) {
            // Only what lies below the root's `files` folder is renamed. The first Trash root that
            // holds the file settles it, even when no shown name is found and the file keeps its
            // own.
            if (kind != StorageKind::trash || !PathText::isInside(f.path, root + "/files")) continue;
            f.inTrash = TrashShown::of(f.path, root);
            if (f.inTrash) {
                f.name = PathText::lastComponent(*f.inTrash);
                // The kind is worked out again because the restored name may have another
                // extension than the name in `files`.
                f.kind = FileKinds::ofExtension(Text::lower(FileKinds::extension(f.name)));
            }
            break;
        }
}

// The big files kept in a vault's cipher folder in `home`, named by the
// vault: their own names are cipher text.
void nameByTheirVault(std::vector<BigFile>& biggest, const std::string& home, const Vaults::Opened& open) {
    for (auto& f : biggest)
        if (const auto cipher = Vaults::cipherFolderOf(f.path, home)) {
            f.name = "A file of the encrypted vault " + Vaults::nameOf(*cipher, open);
            // The extension of an encrypted name says nothing about the content, so no kind is
            // derived from it.
            f.kind = FileKind::other;
        }
}
}  // namespace

std::unique_ptr<PartialTimer> PartialTimer::thread() { return std::make_unique<ThreadTimer>(); }

StorageScan::Options StorageScan::Options::live() {
    Options o;
    o.plan = StoragePlanContext::live();
    return o;
}

StorageScan::StorageScan(const ScanToken& cancel) : StorageScan(cancel, Options::live()) {}

// Members are initialised in declaration order, with `options_` ahead of both floors and the log;
// these therefore read the member and not the parameter already moved from. `cancel` is kept by
// reference and must outlive the scan.
StorageScan::StorageScan(const ScanToken& cancel, Options options)
    : cancel_(cancel),
      options_(std::move(options)),
      bigFloor_(options_.floor),
      sharedFloor_(options_.floor),
      unreadableLog_(options_.plan.home) {
    if (!options_.timer) options_.timer = PartialTimer::thread();
    started_ = now();
}

Date StorageScan::now() const { return options_.clock ? options_.clock->now() : SystemClock::shared().now(); }

const std::map<std::string, std::vector<std::string>, std::less<>>& StorageScan::dataFolders() {
    // Needed where the folder is named after neither the application nor its identifier: data of
    // com.microsoft.VSCode lies in `Code`.
    static const std::map<std::string, std::vector<std::string>, std::less<>> table{
        {"com.google.Chrome", {"Google"}},
        {"com.microsoft.VSCode", {"Code"}},
        {"com.microsoft.VSCodeInsiders", {"Code - Insiders"}},
        {"com.hnc.Discord", {"discord"}},
        {"com.brave.Browser", {"BraveSoftware"}},
        {"com.microsoft.edgemac", {"Microsoft Edge"}},
        {"us.zoom.xos", {"zoom.us"}},
        {"com.todesktop.230313mzl4w4u92", {"Cursor", "CursorWork", "CursorPersonal"}},
        {"com.docker.docker", {"com.docker.docker", "Docker Desktop"}}};
    return table;
}

const std::map<std::string, std::vector<std::string>, std::less<>>& StorageScan::linuxDataFolders() {
    return VendorNames::linuxDataFolders();
}

std::set<std::string> StorageScan::dataNamesOf(const std::string& name, const std::optional<std::string>& id,
                                               const InstalledApp* catalogue) {
    // A set, so a name reached in two ways is held once and `appSizes` adds its folder once.
    // "Visual Studio Code" with com.microsoft.VSCode gives "visual studio code",
    // "com.microsoft.vscode" and "code".
    std::set<std::string> names{Text::lower(name)};
    if (!id) return names;
    const std::string& desktopID = *id;
    names.insert(Text::lower(desktopID));
    for (const auto* table : {&dataFolders(), &linuxDataFolders()})
        if (auto it = table->find(desktopID); it != table->end())
            for (const auto& folder : it->second) names.insert(Text::lower(folder));
    if (catalogue) {
        // An id such as org.example.Editor adds "editor", for programs that name their folder by
        // the short form.
        if (const auto pieces = Text::split(desktopID, '.'); !pieces.empty())
            names.insert(Text::lower(pieces.back()));
        if (catalogue->program) names.insert(Text::lower(PathText::lastComponent(*catalogue->program)));
    }
    return names;
}

std::optional<SystemVolumes> StorageScan::volumes() { return SystemVolumes::current(); }

StorageReport StorageScan::run(const std::function<void(const StorageReport&)>& progress) {
    homeUnreadable_ = options_.refuseFolder ? options_.refuseFolder(home()) : !FS::canList(home());
    // The home itself may be a link (/home to /var/home): its disk is the target's.
    mounts_ = MountTable::read();
    // Found before anything else looks into the mounts of the home, because the later steps are
    // given this list to leave such mounts alone.
    silent_ = SilentMounts::inside(home(), mounts_, options_.askMount);
    inHome_ = HomeMounts::read(home(), mounts_, &silent_);
    if (struct stat st{}; ::stat(home().c_str(), &st) == 0) {
        homeDisk_ = Volume::diskOf(home(), st.st_dev, mounts_);
        homeDevice_ = st.st_dev;
    }
    // The plan is built from the open vaults and the silent mounts, so both must be in its context
    // before `build`. The context holds the address of `silent_`, which must not be replaced
    // afterwards.
    options_.plan.vaultsOpen = Vaults::opened(*inHome_, mounts_);
    options_.plan.leftOut = &silent_;
    StoragePlan plan = StoragePlan::build(options_.plan);
    appUnits_ = plan.apps;
    apart_ = plan.apart;
    // The first application with a given path is kept. The key is copied from `app.path` before
    // the application itself is moved.
    for (auto& app : plan.installed) installed_.emplace(app.path, std::move(app));

    // From here on `snapshot` runs beside `merge`. After a cancel no further partial report is
    // begun.
    options_.timer->start(0.4, 0.5, [this, &progress] {
        if (cancel_.isCancelled()) return;
        StorageReport partial = snapshot(false, {});
        if (progress) progress(partial);
    });

    // The walkers share the link set, block set, floor and logs through these pointers, so a copy
    // of the setup still works on the same state.
    StorageWalker::Setup setup;
    setup.cancel = &cancel_;
    setup.links = &links_;
    setup.blocks = &blocks_;
    setup.floor = &sharedFloor_;
    setup.excluded = options_.plan.trashFolder;
    setup.home = PathText::withoutTrailingSlashes(home());
    // Application units inside the home are told by device and inode, which stay the same whatever
    // path leads there. The silent mounts are ruled out before the stat, which could hang on one.
    for (const Unit& unit : appUnits_)
        if (unit.files.empty() && PathText::isInside(unit.path, home()) && !silent_.covers(unit.path))
            if (auto st = Folder::statPath(unit.path, StatWant::type); st && (st->isFile() || st->isFolder()))
                setup.ownUnits.emplace(st->device, st->inode);
    // What a mount shows again counts once, where it lies in the home; a
    // folder shown only at mount points, at the first of them in walk order.
    for (const auto& view : inHome_->views()) setup.mountedAgain.push_back(view.at);
    for (auto at : inHome_->shownTwice()) {
        // One place must stay countable, or the folder would be missing from the totals: shown at
        // `a` and `b`, with `a` walked first, only `b` is added to the list. Each group needs at
        // least one path, as the erase has no check for an empty one.
        at.erase(std::min_element(at.begin(), at.end(), [](const std::string& a, const std::string& b) {
            return StorageWalker::walkBefore(a, false, b, false);
        }));
        setup.mountedAgain.insert(setup.mountedAgain.end(), at.begin(), at.end());
    }
    for (const auto& shown : inHome_->shownThrough())
        setup.shownThrough.push_back({shown.at, shown.real, shown.device});
    // A mount that did not answer is left out: nothing waits on it.
    setup.mountedAgain.insert(setup.mountedAgain.end(), silent_.paths().begin(), silent_.paths().end());
    // One that answered may stop while the walk is inside it.
    {
        char buf[PATH_MAX];
        const std::string shown = PathText::withoutTrailingSlashes(home());
        // The mount table holds resolved paths, so mounts are compared with the resolved home. If
        // it cannot be resolved, the path as given serves for both.
        const std::string real = ::realpath(shown.c_str(), buf) ? std::string(buf) : shown;
        for (const MountEntry& e : mounts_.entries()) {
            if (!PathText::isSameOrInside(e.mountPoint, real) || !SilentMounts::mayStopAnswering(e)) continue;
            // Turned back into the spelling the walk uses: with /home/u leading to /var/home/u,
            // the mount /var/home/u/net becomes /home/u/net.
            std::string at =
                e.mountPoint == real ? shown : shown + "/" + std::string(PathText::below(e.mountPoint, real));
            if (silent_.covers(at)) continue;
            // The one seen there: the last mounted at its mount point.
            if (&e ==
                &*std::find_if(mounts_.entries().rbegin(), mounts_.entries().rend(),
                               [&](const MountEntry& later) { return later.mountPoint == e.mountPoint; }))
                setup.mayStopMounts[at] = {e.id, makedev(e.major, e.minor)};
            // Mounts stacked on one mount point give the same path, which is listed once.
            if (std::find(setup.mayStop.begin(), setup.mayStop.end(), at) == setup.mayStop.end())
                setup.mayStop.push_back(std::move(at));
        }
    }
    setup.vaultsOpen = options_.plan.vaultsOpen;
    setup.stallBound = options_.mountBound;
    setup.givenUp = &givenUp_;
    setup.threads = options_.threads;
    setup.refuseFolder = options_.refuseFolder;
    setup.unreadable = &unreadableLog_;
    StorageWalker walker(setup);

    // The applications the package database tells of lie outside the home
    // (no package installs into it): found and sized beside the walk, on
    // a few threads of their own.
    std::vector<InstalledApp> packaged, packagedApart;
    // Fills `packaged` and `packagedApart` and reads `plan`, all locals of this call, so the two
    // lists may not be touched here until the join below.
    std::thread beside;
    if (options_.plan.packaged)
        beside = std::thread([this, setup, &plan, &packaged, &packagedApart] {
            packaged = options_.plan.packaged();
            std::vector<Unit> units;
            for (const auto& app : packaged) {
                // A lone program file inside a folder that a main unit counts gets no unit of its
                // own, or its bytes would count twice; `appSizes` sizes it separately.
                if (app.programAlone && StoragePlan::counts(plan.main, app.path))
                    packagedApart.push_back(app);
                else
                    units.push_back(StoragePlan::appUnit(app));
            }
            // Pointers are taken only once `units` is complete, since growing the vector could
            // move its elements.
            std::vector<const Unit*> all;
            for (const Unit& unit : units) all.push_back(&unit);
            StorageWalker::Setup own = setup;
            // One or two threads: no units or one give 1, five give 2.
            own.threads = std::min(2u, std::max(1u, static_cast<unsigned>(units.size())));
            // These merges run at the same time as those of the main walk; `lock_` inside `merge`
            // keeps them apart.
            StorageWalker(own).walk(
                all, [&](const StorageUnit& u, UnitWalk&& walk) { merge(u, std::move(walk)); });
        });

    // `first` units one after another, so the files they share by hard
    // links with other places count for them.
    std::vector<const Unit*> rest;
    for (const auto* units : {&plan.main, &appUnits_}) {
        for (const Unit& unit : *units) {
            if (!unit.first) {
                rest.push_back(&unit);
                continue;
            }
            walker.walk({&unit}, [&](const StorageUnit& u, UnitWalk&& walk) { merge(u, std::move(walk)); });
        }
    }
    walker.walk(rest, [&](const StorageUnit& u, UnitWalk&& walk) { merge(u, std::move(walk)); });
    // Has to come before the two lists are read and before the last snapshot, which would
    // otherwise lack applications still being sized.
    if (beside.joinable()) beside.join();
    MountWalk::letIdleGo();
    apart_.insert(apart_.end(), packagedApart.begin(), packagedApart.end());
    // An application the plan already listed under the same path stays; emplace does not replace
    // it.
    for (auto& app : packaged) installed_.emplace(app.path, std::move(app));

    // Stopped before the last snapshot, because `elsewhere_` is used without a lock and relies on
    // snapshots not overlapping. It also keeps a partial report from arriving after the final one.
    options_.timer->stop();

    // Decided once, so the steps below agree even if a cancel arrives meanwhile. A cancelled run
    // returns what was merged so far, with the shorter rows of a partial report and no application
    // sizes.
    const bool complete = !cancel_.isCancelled();
    StorageReport report = snapshot(complete, complete ? appSizes() : std::vector<AppSize>{});
    if (complete) {
        // What a clean later takes away comes off the category that counted it.
        StoragePlan::addRoots(plan.main, report.roots);
        StoragePlan::addRoots(appUnits_, report.roots);
        std::lock_guard lock(lock_);
        for (const auto& [key, e] : entries_)
            if (e.kind == StorageKind::projects) report.roots[key] = StorageKind::projects;
        for (const auto& vault : vaults_) report.roots[vault] = StorageKind::other;
    }
    if (complete) {
        // Needs the roots filled in above. The vault names come second, so they win for a file
        // that matches both.
        nameAsTheTrashShows(report.biggest, report.roots);
        nameByTheirVault(report.biggest, PathText::withoutTrailingSlashes(home()), options_.plan.vaultsOpen);
    }
    if (complete) {
        auto system = options_.volumes ? options_.volumes() : volumes();
        if (system) {
            report.vm = system->vm;
            std::int64_t sum = 0;
            for (const auto& row : system->macOS) sum += row.bytes;
            // The category is appended after the snapshot sorted the others, so the list is sorted
            // again; volumes adding up to nothing get no category.
            if (sum >= 1) {
                report.categories.push_back(StorageCategory{StorageKind::macOS, sum, system->macOS, 0});
                sortLargestFirst(report.categories, [](const StorageCategory& c) { return c.bytes; });
            }
        }
    }
    return report;
}

// Under lock_. Rows only grow, so the smallest of the rows a complete report
// keeps only rises: a row of its own below it can never be shown, in a
// partial report or the last.
void StorageScan::dropRowsBelowKept(StorageKind kind) {
    std::vector<std::int64_t> sizes;
    for (const auto& [key, e] : entries_)
        if (e.kind == kind && e.bytes >= 1) sizes.push_back(e.bytes);
    // With no more rows than a complete report shows, none can be spared.
    if (sizes.size() <= kRowsComplete) return;
    // Puts the 14th largest size at index 13 without sorting the rest. Fifteen rows of 15, 14 down
    // to 1 bytes give 2, so only the row of 1 falls below it.
    std::nth_element(sizes.begin(), sizes.begin() + (kRowsComplete - 1), sizes.end(), std::greater<>());
    const std::int64_t kept = sizes[kRowsComplete - 1];
    rowFloor_[kind] = std::max(rowFloor_[kind], kept);
    std::size_t own = 0;
    for (auto it = entries_.begin(); it != entries_.end();) {
        const Entry& e = it->second;
        // Rows equal to the limit stay, and so do rows other units may still add to, since those
        // could yet grow past it. The bytes of a dropped row remain in `totals_`.
        if (e.kind == kind && e.ownRow && e.bytes < kept) {
            it = entries_.erase(it);
            continue;
        }
        if (e.kind == kind && e.ownRow) ++own;
        ++it;
    }
    // Counting starts again from the rows left, so the next pass comes after the limit is passed
    // anew.
    ownRows_[kind] = own;
}

void StorageScan::merge(const Unit& unit, UnitWalk&& walk) {
    if (!walk.started) return;
    // A unit that is itself a project (one lying directly in the home folder,
    // in Documents or on the Desktop) counts once, as that project: its own
    // folder entry goes with the rest of it, and it gets no row of its kind.
    for (auto& [folder, bytes] : walk.projects)
        if (folder == unit.path) {
            // A unit with 100 bytes of its own and 900 in the project gives a project of 1000 and
            // leaves 0 for its kind. Done before the lock, as `walk` belongs to this call alone.
            bytes += walk.unitBytes;
            walk.unitBytes = 0;
            // The bytes by device move in the same way, or the share on another disk would be
            // booked under a category that no longer holds them.
            for (auto& p : walk.placed) {
                p.projectBytes += p.bytes;
                p.bytes = 0;
            }
        }
    std::lock_guard lock(lock_);
    if (unit.vault) vaults_.insert(unit.path);
    for (auto& p : walk.placed) {
        auto [it, created] = placed_.try_emplace(p.device);
        if (created) it->second.path = std::move(p.path);
        // Stays true once one unit has measured something on the device, whatever later units
        // report.
        it->second.measured = it->second.measured || p.measured;
        if (p.bytes) it->second.bytes[unit.kind] += p.bytes;
        if (p.projectBytes) it->second.bytes[StorageKind::projects] += p.projectBytes;
    }
    // Added before the row is judged, so the category total includes units too small to get a row.
    totals_[unit.kind] += walk.unitBytes;
    compressedReads_ += walk.compressedReads;
    compressedTakes_ += walk.compressedTakes;
    // The floor is 0 until rows of this kind are first dropped, so nothing is turned away before
    // that.
    const bool belowKept = unit.ownRow && walk.unitBytes < rowFloor_[unit.kind];
    // Applications get an entry even at 0 bytes, so that `appSizes` still lists them with their
    // data; `snapshot` leaves such rows out.
    if ((walk.unitBytes >= 1 || unit.kind == StorageKind::apps) && !belowKept) {
        // Units with the same item share one row: the first gives the name and detail, the later
        // ones add bytes.
        auto [it, created] = entries_.try_emplace(unit.item);
        if (created) it->second = Entry{unit.kind, unit.name, unit.detail, 0, walk.isFolder, unit.ownRow};
        it->second.bytes += walk.unitBytes;
        // The 257th row of its own sets off the first pass. This must stay last, because the pass
        // may erase the very entry `it` points to.
        if (created && unit.ownRow && ++ownRows_[unit.kind] > kOwnRowsBeforeDropping)
            dropRowsBelowKept(unit.kind);
    }
    for (const auto& [folder, bytes] : walk.projects) {
        totals_[StorageKind::projects] += bytes;
        // Several units may add to one project, so its row is not marked as its own and is never
        // dropped.
        auto [it, created] = entries_.try_emplace(folder);
        if (created)
            it->second = Entry{StorageKind::projects, PathText::lastComponent(folder),
                               FS::tilde(PathText::parent(folder), home()), 0, true};
        it->second.bytes += bytes;
    }
    if (walk.unreadable >= 1) unreadable_[unit.kind] += walk.unreadable;
    if (walk.unreadableOurs >= 1) unreadableOurs_[unit.kind] += walk.unreadableOurs;
    files_ += walk.files;
    for (auto& [path, owner] : walk.sharing) sharing_.emplace(std::move(path), owner);
    if (!walk.candidates.empty()) {
        for (auto& c : walk.candidates) big_.push_back(std::move(c));
        sortLargestFirst(big_, [](const BigFile& f) { return f.bytes; });
        if (big_.size() > kBigFiles) big_.resize(kBigFiles);
        if (big_.size() == kBigFiles) {
            // With 60 files held, the smallest becomes the new floor: if it has 250 MB, smaller
            // files no longer matter. The floor only rises, so a walker that reads an old value at
            // worst offers files that the cut above removes.
            bigFloor_ = std::max(bigFloor_, big_.back().bytes);
            sharedFloor_.store(bigFloor_);
        }
    }
}

// Builds a report from copies of the shared state, for the timer and for the end of `run`. A
// complete one keeps 14 rows per category instead of 6 and also fills in the details that cost
// extra reads or need the finished walk.
StorageReport StorageScan::snapshot(bool complete, std::vector<AppSize> apps) {
    const DiskInfo disk = options_.disk ? options_.disk(home()) : DiskInfo::of(home());
    std::map<StorageKind, std::int64_t> totals;
    std::map<std::string, Entry> entries;
    std::map<StorageKind, int> unreadable, unreadableOurs;
    std::vector<BigFile> big;
    std::int64_t files = 0;
    std::map<std::uint64_t, Placed> placed;
    StorageReport report;
    {
        // Held for copying and marking shared blocks only; sorting and disk access follow outside
        // it, so that merging threads do not wait for them.
        std::lock_guard lock(lock_);
        report.compressed = {compressedReads_, compressedTakes_};
        placed = placed_;
        totals = totals_;
        entries = entries_;
        unreadable = unreadable_;
        unreadableOurs = unreadableOurs_;
        big = big_;
        files = files_;
        // Which shared its blocks with a copy only the whole walk tells.
        if (complete)
            for (auto& f : big)
                if (const auto it = sharing_.find(f.path); it != sharing_.end())
                    f.copied = blocks_.copied(it->second);
    }
    const auto& assets = options_.plan.paths.assetFolders;
    // The second asset folder if there are several, the single one otherwise, and an empty path if
    // there is none.
    const std::string assetReveal = assets.size() > 1 ? assets[1]
                                    : assets.empty()  ? std::string()
                                                      : assets[0];
    std::map<StorageKind, std::vector<StorageItem>> items;
    for (auto& [key, e] : entries) {
        if (e.bytes < 1) continue;
        StorageItem item{e.name, key, e.bytes, e.isFolder, e.detail, std::nullopt};
        if (Text::startsWith(key, "asset:")) item.reveal = assetReveal;
        items[e.kind].push_back(std::move(item));
    }
    for (StorageKind kind : StorageKinds::allCases) {
        const std::int64_t total = totals.contains(kind) ? totals[kind] : 0;
        const int count = unreadable.contains(kind) ? unreadable[kind] : 0;
        // A category without bytes is still listed if something in it could not be read, so the
        // gap shows.
        if (total <= 0 && count <= 0) continue;
        auto& rows = items[kind];
        sortLargestFirst(rows, [](const StorageItem& i) { return i.bytes; });
        const std::size_t keep = complete ? kRowsComplete : kRowsPartial;
        // Cuts the rows but not the total, so the rows shown may add up to less than their
        // category.
        if (rows.size() > keep) rows.resize(keep);
        report.categories.push_back(StorageCategory{
            kind, total, std::move(rows), count, unreadableOurs.contains(kind) ? unreadableOurs[kind] : 0});
    }
    sortLargestFirst(report.categories, [](const StorageCategory& c) { return c.bytes; });
    // Comes after the categories are in the report, because it looks them up there to add the
    // shares on other disks.
    placeElsewhere(report, placed);
    // Only the final report reads when the big files were last opened.
    if (complete)
        for (auto& f : big) f.opened = Scanner::lastUsed(f.path);
    const Date made = now();
    report.made = made;
    report.seconds = made - started_;
    report.diskTotal = disk.total;
    report.diskUsed = disk.used();
    report.disk = disk;
    report.biggest = std::move(big);
    report.apps = std::move(apps);
    report.files = files;
    report.complete = complete;
    report.homeUnreadable = homeUnreadable_;
    report.unreadableFolders = unreadableLog_.folders();
    report.leftOut = silent_.paths();
    // Mounts given up during the walk join those silent from the start, each path named once.
    for (auto& at : givenUp_.paths())
        if (std::find(report.leftOut.begin(), report.leftOut.end(), at) == report.leftOut.end())
            report.leftOut.push_back(std::move(at));
    return report;
}

// Notes which part of each category lies on a disk other than the home's, and where such disks are
// mounted in the home.
void StorageScan::placeElsewhere(StorageReport& report, const std::map<std::uint64_t, Placed>& placed) {
    // Without the home's disk nothing can be told apart from it.
    if (!homeDisk_) return;
    for (const auto& [device, where] : placed) {
        // A disk met only at its mount point was not measured: its folder
        // stays with the rest.
        if (!where.measured) continue;
        // The answer for a device is worked out once and kept for later snapshots, including the
        // empty one that means its bytes stay with the home's disk.
        auto known = elsewhere_.find(device);
        if (known == elsewhere_.end()) {
            std::optional<OtherDisk> other;
            const auto mount = mounts_.mountOf(where.path, std::make_pair(major(device), minor(device)));
            // A FUSE mount inside the home that could not be traced to a place is listed under its
            // own mount point, ahead of the comparison with the home's disk.
            if (mount && mount->fuse() && device != homeDevice_ &&
                PathText::isInside(mount->mountPoint, inHome_->resolvedHome()) && !inHome_->placed(*mount)) {
                // Its figures may match the home disk's by chance or because
                // it shows a folder of it: they never put it there.
                const std::string at = inHome_->asHomeReads(mount->mountPoint);
                other = OtherDisk{"the mount at " + at + " that Kestrova cannot place", {at}};
            } else if (const auto disk = Volume::diskOf(where.path, device, mounts_);
                       disk && !Volume::sameSpace(home(), homeDevice_, where.path, device, mounts_)) {
                other = OtherDisk{disk->name(), {}};
                // Where a clean inside the home reaches it, as the home's paths read.
                for (const auto& e : mounts_.entries())
                    if (e.major == major(device) && e.minor == minor(device) &&
                        PathText::isInside(e.mountPoint, inHome_->resolvedHome()))
                        other->mountedAt.push_back(inHome_->asHomeReads(e.mountPoint));
                for (const auto& shown : inHome_->shownThrough())
                    if (shown.device == device) other->mountedAt.push_back(shown.at);
            }
            known = elsewhere_.emplace(device, std::move(other)).first;
        }
        if (!known->second) continue;
        for (const auto& at : known->second->mountedAt) report.disksAt[at] = known->second->name;
        // A share, not an addition: a category of 10 GB with 4 GB on another disk keeps its 10 and
        // notes 4. Devices of the same disk name add up under it.
        for (const auto& [kind, bytes] : where.bytes)
            if (StorageCategory* c = report.category(kind); c && bytes >= 1)
                c->elsewhere[known->second->name] += bytes;
    }
}

// Pairs each application with the data folders that bear one of its names. It needs the finished
// walk, as it reads the merged rows.
std::vector<AppSize> StorageScan::appSizes() {
    std::vector<std::pair<std::string, Entry>> appRows;
    std::map<std::string, std::int64_t> data;  // lower-cased folder name -> bytes
    {
        std::lock_guard lock(lock_);
        for (const auto& [key, e] : entries_) {
            if (e.kind == StorageKind::apps)
                appRows.emplace_back(key, e);
            else if (e.kind == StorageKind::appData)
                data[Text::lower(PathText::lastComponent(key))] += e.bytes;
        }
    }
    // The ones another unit counts are sized by their program file here.
    for (const auto& app : apart_) {
        Entry row{StorageKind::apps, app.name, std::nullopt, 0, false};
        // An application whose program cannot be found as a file stays in the list with 0 bytes.
        if (const auto st = Folder::statPath(app.path); st && st->isFile()) row.bytes = st->allocated;
        appRows.emplace_back(app.path, std::move(row));
    }
    std::vector<AppSize> apps;
    for (const auto& [path, row] : appRows) {
        AppSize app;
        app.name = row.name;
        app.path = path;
        const InstalledApp* catalogue = nullptr;
        if (auto it = installed_.find(path); it != installed_.end()) {
            catalogue = &it->second;
            app.bundleID = catalogue->id;
        } else if (auto info = BundleInfo::read(path); info && !info->identifier.empty()) {
            app.bundleID = info->identifier;
        }
        // The bytes stay in `data` after a match, so two applications that share a folder name
        // both show them, and the sum over applications can exceed the category.
        for (const auto& name : dataNamesOf(row.name, app.bundleID, catalogue))
            if (auto it = data.find(name); it != data.end()) app.dataBytes += it->second;
        app.appBytes = row.bytes;
        // The program file is asked for its last use where the catalogue knows it; otherwise the
        // row's path has to do.
        app.lastUsed = Scanner::lastUsed(catalogue && catalogue->program ? *catalogue->program : path);
        apps.push_back(std::move(app));
    }
    sortLargestFirst(apps, [](const AppSize& a) { return a.total(); });
    return apps;
}

}  // namespace kestrova
