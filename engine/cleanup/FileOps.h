#pragma once

#include "core/Environment.h"
#include "platform/PinnedEntry.h"
#include "platform/Trash.h"
#include "platform/TreeRemoval.h"

#include <map>
#include <optional>
#include <string>

namespace kestrova {

// The file operations a clean performs, behind one seam so tests can make
// any of them fail. Each acts on an entry inside a folder held open, never
// on a path that could lead elsewhere by now. Nothing throws.
class FileOps {
public:
    virtual ~FileOps() = default;

    // Removes the entry and everything below it. Links are never followed,
    // the entry's own included: a link is removed as a link; another file
    // system mounted below it is never entered. False with `error` set when
    // anything could not be removed; `left` says where a mount point was kept
    // and whether anything went all the same.
    virtual bool remove(const PinnedEntry& entry, std::string* error, TreeRemoval::Left* left) = 0;
    // Moves the entry into the Trash; gives where it now is, or none with
    // `error` set.
    virtual std::optional<TrashedEntry> moveToTrash(const PinnedEntry& entry, std::string* error) = 0;
    // Moves a trashed entry back into the folder held for it and forgets its
    // trash record; only that very entry, never another one of its name.
    virtual bool putBack(const TrashedEntry& trashed, const PinnedEntry& original, std::string* error) = 0;
    virtual bool emptyTrash(std::string* error) = 0;
    // Removes from the Trash only `entries` (the path each was moved from,
    // and where it went), each while it is still the very entry moved there;
    // `done` counts what went and what stayed.
    virtual bool expungeFromTrash(const std::map<std::string, TrashedEntry>& entries, std::string* error,
                                  Expunged* done) = 0;
    // The home the Trash lies in is held as its `holding` now (Remover::
    // takeHome): a Trash folder held on an earlier holding is let go, and
    // the one at its path taken as it stands.
    virtual void holdTrashFor(std::uint64_t /*holding*/) {}
};

// The real operations on this machine's file system and a freedesktop Trash.
class RealFileOps final : public FileOps {
public:
    // The user's own Trash, in the data home `env` names.
    explicit RealFileOps(const Environment& env = Environment::current());
    explicit RealFileOps(Trash trash);

    bool remove(const PinnedEntry& entry, std::string* error, TreeRemoval::Left* left) override;
    std::optional<TrashedEntry> moveToTrash(const PinnedEntry& entry, std::string* error) override;
    bool putBack(const TrashedEntry& trashed, const PinnedEntry& original, std::string* error) override;
    bool emptyTrash(std::string* error) override;
    bool expungeFromTrash(const std::map<std::string, TrashedEntry>& entries, std::string* error,
                          Expunged* done) override;
    void holdTrashFor(std::uint64_t holding) override;

    // The process-wide instance on the user's Trash.
    static RealFileOps& shared();

private:
    Trash trash_;
};

}  // namespace kestrova
