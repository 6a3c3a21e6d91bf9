#pragma once

#include <optional>
#include <string>

namespace kestrova {

// The desktop's user folders (xdg-user-dirs): where the user's desktop,
// documents, downloads, music, pictures and videos live. A folder the
// settings file does not name is the English default below the home folder
// ("Videos" and the like); one it sets to the home folder itself is turned
// off and has none.
struct UserDirs {
    std::optional<std::string> desktop;
    std::optional<std::string> documents;
    std::optional<std::string> downloads;
    std::optional<std::string> music;
    std::optional<std::string> pictures;
    std::optional<std::string> videos;

    bool operator==(const UserDirs&) const = default;

    // Reads `configHome`/user-dirs.dirs; a missing or unreadable file gives
    // the defaults.
    static UserDirs read(const std::string& home, const std::string& configHome);
    // The settings file's text: lines XDG_<NAME>_DIR="$HOME/<path>" or
    // "<absolute path>", with backslash escapes; anything else is ignored.
    static UserDirs parse(const std::string& text, const std::string& home);
};

}  // namespace kestrova
