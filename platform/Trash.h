#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kestrova {

struct PinnedEntry;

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
    // gives the path inside files/, or none with `error` set. The trash
    // folder, files/ and info/ must be real folders: a link among them is
    // refused, never followed. The trash folder, once opened, is held while
    // it exists: another folder at its path meanwhile is refused.
    std::optional<std::string> moveToTrash(const PinnedEntry& entry, std::string* error = nullptr);
    // The same for `path`, its parent opened by that path.
    std::optional<std::string> moveToTrash(const std::string& path, std::string* error = nullptr);
    // Moves a trashed entry back into the folder `original` is pinned in
    // (refusing to overwrite an existing entry) and removes its .trashinfo.
    bool putBack(const std::string& trashedPath, const PinnedEntry& original, std::string* error = nullptr);
    // The same for `originalPath`, its parent opened by that path.
    bool putBack(const std::string& trashedPath, const std::string& originalPath,
                 std::string* error = nullptr);
    // Removes everything in files/ and info/ without following links out of
    // the trash, and nothing at all when the trash folder is a link. False
    // with `error` set when something could not be removed.
    bool empty(std::string* error = nullptr);

private:
    struct Held;
    std::string folder_;
    std::shared_ptr<Held> held_;  // shared by copies
};

}  // namespace kestrova
