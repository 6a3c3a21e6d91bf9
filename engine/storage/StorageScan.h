#pragma once

#include "core/Clock.h"
#include "core/DiskInfo.h"
#include "core/FS.h"
#include "core/ScanProgress.h"
#include "engine/storage/StoragePlan.h"
#include "engine/storage/StorageReport.h"
#include "engine/storage/StorageWalk.h"
#include "engine/storage/SystemVolumes.h"
#include "platform/HomeMounts.h"
#include "platform/MountTable.h"
#include "platform/SilentMounts.h"
#include "platform/Volume.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kestrova {

// Fires the partial reports of a measurement on a thread other than the one
// running it: first after `first` seconds, then every `every` seconds.
class PartialTimer {
public:
    virtual ~PartialTimer() = default;
    virtual void start(double first, double every, std::function<void()> fire) = 0;
    // No firing begins after this returns; one under way completes first.
    virtual void stop() = 0;

    // A real timer thread.
    static std::unique_ptr<PartialTimer> thread();
};

// One measurement of where the disk's space goes: the units of its plan,
// `first` ones one after another and the rest together, sorted into
// categories and rows, with the biggest files, code projects, unreadable
// counts and the applications with their Library data.
class StorageScan {
public:
    using Unit = StorageUnit;

    // A report row while the measurement runs.
    struct Entry {
        StorageKind kind = StorageKind::other;
        std::string name;
        std::optional<std::string> detail;
        std::int64_t bytes = 0;
        bool isFolder = false;
        bool ownRow = false;  // no other unit adds to it
    };

    // Files below this size are never listed among the biggest.
    static constexpr std::int64_t bigFileFloor = 100'000'000;

    struct Options {
        StoragePlanContext plan;
        std::unique_ptr<PartialTimer> timer;                    // none: a real timer thread
        const Clock* clock = nullptr;                           // none: the system clock
        std::function<std::optional<SystemVolumes>()> volumes;  // none: StorageScan::volumes
        std::function<DiskInfo(const std::string& home)> disk;  // none: DiskInfo::of
        unsigned threads = 0;                                   // 0: one per core
        std::int64_t floor = bigFileFloor;                      // big-file floor at the start
        std::function<bool(const std::string& path)> refuseFolder;  // tests: folders taken as unreadable
        SilentMounts::Ask askMount;  // none: each FUSE or network mount in the home asked for real
        // How long the walk inside such a mount may go without a step
        // ending before the mount is given up and named as left out.
        std::chrono::milliseconds mountBound = SilentMounts::kBound;

        static Options live();
    };

    explicit StorageScan(const ScanToken& cancel);
    StorageScan(const ScanToken& cancel, Options options);
    StorageScan(const StorageScan&) = delete;
    StorageScan& operator=(const StorageScan&) = delete;

    // Runs the whole measurement on the calling thread; `progress` receives
    // the partial reports on the timer's thread. Call once.
    StorageReport run(const std::function<void(const StorageReport&)>& progress);

    const std::string& home() const { return options_.plan.home; }

    // Bundle identifier to the folder names its application keeps in the Library.
    static const std::map<std::string, std::vector<std::string>, std::less<>>& dataFolders();
    // Desktop id to the folder names its application keeps in the home
    // folder's data folders (~/.config, ~/.local/share, ~/.cache, the home
    // folder itself).
    static const std::map<std::string, std::vector<std::string>, std::less<>>& linuxDataFolders();
    // The lower-cased folder names whose data belongs to an application:
    // its name, identifier and data folders, and for a catalogue
    // application also the last piece of its desktop id and its program's
    // file name.
    static std::set<std::string> dataNamesOf(const std::string& name, const std::optional<std::string>& id,
                                             const InstalledApp* catalogue = nullptr);
    // The system's own volumes: Linux has none to list, so always none.
    static std::optional<SystemVolumes> volumes();

private:
    void merge(const Unit& unit, UnitWalk&& walk);
    void dropRowsBelowKept(StorageKind kind);
    StorageReport snapshot(bool complete, std::vector<AppSize> apps);
    std::vector<AppSize> appSizes();
    Date now() const;

    const ScanToken& cancel_;
    Options options_;
    std::mutex lock_;
    std::map<StorageKind, std::int64_t> totals_;
    std::map<std::string, Entry> entries_;
    std::set<std::string> vaults_;  // the cipher folders of the vaults walked, wherever they lie
    // Rows no other unit adds to are final once walked: those below the
    // smallest row a report keeps are dropped, so a folder of a million
    // small files holds no million rows.
    std::map<StorageKind, std::int64_t> rowFloor_;
    std::map<StorageKind, std::size_t> ownRows_;
    std::map<StorageKind, int> unreadable_;
    std::map<StorageKind, int> unreadableOurs_;
    std::vector<BigFile> big_;
    std::int64_t bigFloor_;
    std::atomic<std::int64_t> sharedFloor_;  // bigFloor_ for the walkers to read without the lock
    std::int64_t files_ = 0;
    std::int64_t compressedReads_ = 0, compressedTakes_ = 0;
    bool homeUnreadable_ = false;  // set before the timer starts
    UnreadableLog unreadableLog_;  // the folders inside the home it could not list
    LinkSet links_;
    BlockSet blocks_;
    std::map<std::string, int> sharing_;  // big-file candidates sharing blocks, by path: their claims' number
    Date started_;
    std::vector<Unit> appUnits_;
    std::vector<InstalledApp> apart_;                // sized apart: another unit counts their program
    std::map<std::string, InstalledApp> installed_;  // the catalogue's applications by row key
    // The bytes of each category by the device they lie on, with a path there.
    struct Placed {
        std::string path;
        std::map<StorageKind, std::int64_t> bytes;
        bool measured = false;  // more than the folders it was met at: see PlacedBytes
    };
    std::map<std::uint64_t, Placed> placed_;
    // The disk of each device met, none where the home's disk holds it or
    // no mount does; read by the snapshots alone, which never overlap.
    struct OtherDisk {
        std::string name;
        std::vector<std::string> mountedAt;  // its mount points in the home
    };
    std::map<std::uint64_t, std::optional<OtherDisk>> elsewhere_;
    std::optional<Volume::Disk> homeDisk_;
    std::uint64_t homeDevice_ = 0;
    // Read once per measurement, before the timer starts.
    MountTable mounts_;
    std::optional<HomeMounts> inHome_;
    SilentMounts silent_;
    GivenUpMounts givenUp_;  // stopped answering while the walk was inside
    void placeElsewhere(StorageReport& report, const std::map<std::uint64_t, Placed>& placed);
};

}  // namespace kestrova
