#pragma once

#include "platform/FileClone.h"
#include "platform/TrashedEntry.h"

#include <cstdint>
#include <functional>
#include <unordered_map>

// What an emptying freed, counted as a measurement counts it: a file with
// other links once the last of them went, a file sharing extents with clones
// by its own extents alone. Clones that all go in one emptying free their
// shared extents once: the last of them to go reads them as its own.
//
// On a file system that frees an unlinked file's blocks later (XFS), a clone
// about to go is unlinked first and only then, through a handle opened
// before, truncated: so its extents come back at once for the next clone to
// read as its own. Truncation touches only what no name reaches any more:
// the very file, with no link left after the unlink, under a write lease
// still held (nothing else has it open or mapped, nor waits to open it). A
// file moved out or linked elsewhere meanwhile, or one whose unlink failed,
// keeps every byte; wherever the process ends, every file that has a name is
// whole.

namespace kestrova {

class Folder;

class TrashFreed {
public:
    // Where files share extents (`clones`) and the file system frees
    // unlinked ones later (`freesLater`).
    using Extents = FileClone::Extents;
    explicit TrashFreed(Extents extents) : extents_(extents) {}

    // Unlinks the file (not a folder) `name` of `folder`, seen as `f`, and
    // counts what it held of its own. 0 when it went, else the unlink's errno
    // (ENOENT: it was gone already; nothing is counted).
    int unlinkFile(const Folder& folder, const char* name, const TrashFacts& f);
    // `bytes` of the entry `f` went.
    void went(const TrashFacts& f, std::int64_t bytes);
    std::int64_t total() const;

    // The steps of letting a clone go early, for a test to act between them:
    // `opened`, the file open (and leased where it may be truncated), not yet unlinked; `unlinked`, not
    // yet truncated. An empty hook restores the plain run.
    enum class Step { opened, unlinked };
    static void setStepHook(std::function<void(Step)> hook);

private:
    struct Key {
        dev_t dev;
        ino_t inode;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const { return std::hash<std::uint64_t>()(k.inode * 31 + k.dev); }
    };
    struct Link {
        std::int64_t bytes = 0;
        nlink_t links = 0;  // at first sight, before any of them went
        nlink_t seen = 0;
    };

    // unlinkFile for a clone whose extents are freed only later: none when it
    // cannot be opened as the very file `f`, so it goes the plain way.
    std::optional<int> unlinkLettingGo(const Folder& folder, const char* name, const TrashFacts& f);

    Extents extents_;
    std::int64_t sure_ = 0;
    std::unordered_map<Key, Link, KeyHash> links_;
};

}  // namespace kestrova
