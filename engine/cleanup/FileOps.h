#pragma once

#include "core/Environment.h"
#include "platform/Trash.h"

#include <optional>
#include <string>

namespace kestrova {

// The file operations a clean performs, behind one seam so tests can make
// any of them fail. Nothing throws.
class FileOps {
public:
    virtual ~FileOps() = default;

    // Removes the entry at `path` and everything below it. Links are never
    // followed, the last component's included: a link is removed as a link;
    // another file system mounted below the path is never entered.
    // False with `error` set when anything could not be removed.
    virtual bool remove(const std::string& path, std::string* error) = 0;
    // The fallback after a failed remove: "rm -rf" on the path under a time
    // limit, staying on the path's file system; its result is not read (the
    // caller looks at the path again).
    virtual void forceRemove(const std::string& path) = 0;
    // Moves the entry into the Trash; gives where it now is, or none with
    // `error` set.
    virtual std::optional<std::string> moveToTrash(const std::string& path, std::string* error) = 0;
    // Moves a trashed entry back to `original` and forgets its trash record.
    virtual bool putBack(const std::string& trashed, const std::string& original, std::string* error) = 0;
    virtual bool emptyTrash(std::string* error) = 0;
};

// The real operations on this machine's file system and a freedesktop Trash.
class RealFileOps final : public FileOps {
public:
    // The user's own Trash, in the data home `env` names.
    explicit RealFileOps(const Environment& env = Environment::current());
    explicit RealFileOps(Trash trash);

    bool remove(const std::string& path, std::string* error) override;
    void forceRemove(const std::string& path) override;
    std::optional<std::string> moveToTrash(const std::string& path, std::string* error) override;
    bool putBack(const std::string& trashed, const std::string& original, std::string* error) override;
    bool emptyTrash(std::string* error) override;

    // The process-wide instance on the user's Trash.
    static RealFileOps& shared();

private:
    Trash trash_;
};

}  // namespace kestrova
