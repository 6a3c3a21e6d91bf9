#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace kestrova {

struct PinnedEntry;

// An entry as moved into the trash: where it went and which entry it was,
// so that putting it back takes that very entry and never another one that
// got its name in the trash since.
struct TrashedEntry {
    std::string path;  // inside files/
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    bool operator==(const TrashedEntry&) const = default;
};

// The freedesktop home trash: <dataHome>/Trash/{files,info}.
class Trash {
public:
    // The user's trash: `dataHome` is $XDG_DATA_HOME with its default.
    static Trash home(const std::string& dataHome) { return Trash(dataHome + "/Trash"); }
    explicit Trash(std::string trashFolder);

    const std::string& folder() const { return folder_; }
    std::string filesFolder() const { return folder_ + "/files"; }
    std::string infoFolder() const { return folder_ + "/info"; }

    // Moves the entry out of the folder it is pinned in into the trash under
    // a unique name (shortened when the name and ".trashinfo" would not fit
    // a file name) and writes its .trashinfo with the entry's full path;
    // gives where it went, or none with `error` set. The trash
    // folder, files/ and info/ must be real folders: a link among them is
    // refused, never followed. The trash folder, once opened, is held while
    // it exists: another folder at its path meanwhile is refused.
    std::optional<TrashedEntry> moveToTrash(const PinnedEntry& entry, std::string* error = nullptr);
    // The same for `path`, its parent opened by that path.
    std::optional<TrashedEntry> moveToTrash(const std::string& path, std::string* error = nullptr);
    // Moves a trashed entry back into the folder `original` is pinned in
    // (refusing to overwrite an existing entry) and removes its .trashinfo;
    // only the entry moved (same device and inode) whose .trashinfo still
    // names `original`'s path: anything else under its name is left alone.
    bool putBack(const TrashedEntry& trashed, const PinnedEntry& original, std::string* error = nullptr);
    // The same for `originalPath`, its parent opened by that path.
    bool putBack(const TrashedEntry& trashed, const std::string& originalPath, std::string* error = nullptr);
    // Removes everything in files/ and info/ without following links out of
    // the trash, and nothing at all when the trash folder is a link. False
    // with `error` set when something could not be removed. Each entry is
    // first set aside in the trash's expunged/ folder, then its record goes,
    // then the entry: wherever the process ends, each entry left in files/
    // has its record and each record its entry, but for the one entry just
    // set aside; the next emptying finishes what is set aside. An entry that
    // could not be removed stays in files/ with its record.
    bool empty(std::string* error = nullptr);
    // The same for `entries` alone (the path each was moved from, and where
    // it went): only the very entry moved there (same device and inode)
    // whose .trashinfo still names that path. One that is gone, or another
    // entry under its name, and everything else in the trash stay.
    bool expunge(const std::map<std::string, TrashedEntry>& entries, std::string* error = nullptr);

private:
    struct Held;
    std::string folder_;
    std::shared_ptr<Held> held_;  // shared by copies
};

}  // namespace kestrova
