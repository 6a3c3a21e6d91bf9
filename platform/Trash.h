#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kestrova {

// The freedesktop home trash: <dataHome>/Trash/{files,info}.
class Trash {
public:
    // The user's trash: `dataHome` is $XDG_DATA_HOME with its default.
    static Trash home(const std::string& dataHome) { return Trash(dataHome + "/Trash"); }
    explicit Trash(std::string trashFolder);

    const std::string& folder() const { return folder_; }
    std::string filesFolder() const { return folder_ + "/files"; }
    std::string infoFolder() const { return folder_ + "/info"; }

    // Moves `path` into the trash under a unique name and writes its
    // .trashinfo; gives the path inside files/, or none with `error` set.
    std::optional<std::string> moveToTrash(const std::string& path, std::string* error = nullptr);
    // Moves a trashed entry back to `originalPath` (refusing to overwrite an
    // existing entry) and removes its .trashinfo.
    bool putBack(const std::string& trashedPath, const std::string& originalPath,
                 std::string* error = nullptr);
    // Removes everything in files/ and info/ without following links out of
    // the trash. False with `error` set when something could not be removed.
    bool empty(std::string* error = nullptr);

private:
    std::string folder_;
};

}  // namespace kestrova
