#pragma once

#include "core/ScanProgress.h"
#include "core/UnreadableFolders.h"
#include "engine/storage/StoragePlan.h"
#include "engine/storage/StorageReport.h"
#include "platform/FileClone.h"
#include "platform/InodeSet.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace kestrova {

// Hard-linked files already counted in one measurement.
using LinkSet = InodeSet;

// Blocks files share (reflink copies, snapshots) already counted in one
// measurement, each for the file that claimed it first; safe to share among
// threads. Block addresses are a file system's own: each is claimed within
// its `space` (the device numbers of its mounts, one for all of a btrfs'
// subvolumes), so blocks of two file systems never meet.
class BlockSet {
public:
    // The bytes of `runs` no file claimed before (they are claimed now), and
    // the number the file claimed them as.
    std::pair<std::int64_t, int> claim(std::uint64_t space, const std::vector<FileClone::BlockRun>& runs) {
        std::lock_guard hold(lock_);
        const int owner = static_cast<int>(spaceOf_.size());
        spaceOf_.push_back(space);
        return {spaces_[space].claim(runs, owner), owner};
    }
    // Marks where `runs` start, to bound the compressed runs claimed later.
    void wall(std::uint64_t space, const std::vector<FileClone::BlockRun>& runs) {
        std::lock_guard hold(lock_);
        spaces_[space].wall(runs);
    }
    // Whether another file the measurement met holds some of the blocks the
    // file claimed as `owner`: a copy of it (reflink), not a snapshot.
    bool copied(int owner) {
        std::lock_guard hold(lock_);
        if (owner < 0 || static_cast<std::size_t>(owner) >= spaceOf_.size()) return false;
        return spaces_[spaceOf_[static_cast<std::size_t>(owner)]].twinned(owner);
    }

private:
    std::mutex lock_;
    std::map<std::uint64_t, FileClone::BlockClaims> spaces_;
    std::vector<std::uint64_t> spaceOf_;  // by owner
};

// Bytes a walk counted on one device, with a path there to find its disk by.
struct PlacedBytes {
    std::uint64_t device = 0;
    std::string path;
    std::int64_t bytes = 0;         // outside any project
    std::int64_t projectBytes = 0;  // in its projects
    // Something on it was walked besides the folders the device was met
    // at (mount points, not entered or empty): only then is it measured.
    bool measured = false;
};

// What the walk of one unit counted.
struct UnitWalk {
    bool started = false;        // false: cancelled before it began, so it adds nothing
    bool isFolder = false;       // the unit's path is a real folder
    std::int64_t unitBytes = 0;  // outside any project
    std::vector<std::pair<std::string, std::int64_t>> projects;  // project folder, bytes
    std::int64_t files = 0;
    int unreadable = 0;
    int unreadableOurs = 0;  // of them, the user's own folders
    std::vector<BigFile> candidates;  // in walk order
    // Of the candidates, those sharing blocks: path, and the number they
    // claimed them as (see BlockSet).
    std::vector<std::pair<std::string, int>> sharing;
    // Files whose extents lie compressed: the bytes they have allocated,
    // as st_blocks counts them, and the most they take, as counted here.
    std::int64_t compressedReads = 0, compressedTakes = 0;
    // Where those bytes lie, each device once: a folder's walk stays on its
    // root's file system but for the roots of other volumes it meets, and
    // the files of a list may lie on several.
    std::vector<PlacedBytes> placed;
};

// The mounts a measurement's walks gave up inside, as the home's paths read:
// shared by those walks, so none enters one of them again.
class GivenUpMounts {
public:
    // Also tells the account of silent mounts, so no read by name goes into
    // it again until it answers.
    void add(const std::string& at);
    bool covers(const std::string& path) const;
    std::vector<std::string> paths() const {
        std::lock_guard hold(lock_);
        return paths_;
    }

private:
    mutable std::mutex lock_;
    std::vector<std::string> paths_;
};

// Walks units the way an fts walk (physical, no chdir, one device, entries in
// name order) would visit them, with the project and package stacks and the
// big-file floor, but splits every unit's folders across worker threads. The
// results equal a one-thread walk: each folder carries the project and package
// it lies in, package sizes are summed when the unit ends, and hard-linked
// files and files sharing blocks are settled in walk order when the unit ends.
class StorageWalker {
public:
    struct Setup {
        const ScanToken* cancel = nullptr;
        LinkSet* links = nullptr;
        // Where files can share extents (btrfs, XFS), a shared block counts
        // once, for the first file in walk order that holds it; none: each
        // file counts all it has allocated.
        BlockSet* blocks = nullptr;
        const std::atomic<std::int64_t>* floor = nullptr;  // the shared big-file floor
        std::string excluded;                              // a folder no unit enters (the Trash)
        // The home folder: a unit's root below it is reached without
        // following any link on the way, so nothing outside the home is
        // measured for it (a link there counts as itself). Applications'
        // units are measured where their files are.
        std::string home;
        // Files that are units of their own (an AppImage in the home
        // folder): no other unit counts them where it meets them.
        std::set<std::pair<std::uint64_t, std::uint64_t>> ownUnits;  // device, inode
        // Mount points in the home that show a folder counted at another
        // place in it, or did not answer: units at or below them count
        // nothing.
        std::vector<std::string> mountedAgain;
        // Folders a FUSE home shows of another file system mounted in the
        // folder it shows: their files carry the FUSE mount's device, while
        // their bytes lie on `device`, whose disk is found at `real`.
        struct ShownThrough {
            std::string at, real;
            std::uint64_t device = 0;
        };
        std::vector<ShownThrough> shownThrough;
        // Where the home's vaults are open. A vault's cipher folder met
        // inside a unit in the home is the user's files, encrypted: it is
        // walked as a unit of its own (StoragePlan::vaultUnit), named by it.
        Vaults::Opened vaultsOpen;
        unsigned threads = 0;                              // 0: one per core
        // Folders the walk treats as unreadable (tests); none: only those
        // the system refuses.
        std::function<bool(const std::string& path)> refuseFolder;
        // Where the folders inside the home that cannot be listed go; none: nowhere.
        UnreadableLog* unreadable = nullptr;
        // The FUSE and network mounts in the home, as its paths read: a
        // server may stop at any moment, and a thread waiting on it cannot
        // be called back. A unit at or inside one is walked on threads of
        // its own, and given up (it counts nothing, and the mount goes to
        // `givenUp`) once no step of it ends for `stallBound`; the threads
        // are left to end with the server or the process.
        std::vector<std::string> mayStop;
        // Of each of them, the kernel's mount id and device as the mount
        // table gave them: a walk there in a child process (MountWalk)
        // checks it goes into that mount. One not here is walked on threads.
        std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> mayStopMounts;
        std::chrono::milliseconds stallBound{2000};
        GivenUpMounts* givenUp = nullptr;
        // Bumped at each step a walk takes (tests read it; a walk inside
        // a mount that may stop is watched by it).
        std::atomic<std::uint64_t>* steps = nullptr;
    };
    explicit StorageWalker(Setup setup);

    // Walks all `units` together and returns when every one has ended; `done`
    // runs on a worker thread once per unit, as soon as that unit has ended.
    // A unitPerEntry folder is no unit itself: each of its entries is.
    using Done = std::function<void(const StorageUnit& unit, UnitWalk&& result)>;
    void walk(const std::vector<const StorageUnit*>& units, const Done& done);

    // fts order of two paths of one walk; a post-order visit (a package
    // folder on the way out) comes after everything inside it.
    static bool walkBefore(std::string_view a, bool aPost, std::string_view b, bool bPost);

private:
    Setup setup_;
};

}  // namespace kestrova
