#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace kestrova {

// Finds the picture file of an icon by name the way the desktop's icon
// themes lay them out: the named themes in turn, each followed by the themes
// it inherits, then hicolor; in each theme the folders its index.theme lists,
// under every icon folder, as .png, .svg or .xpm; the size asked for first,
// else the nearest; at last the loose folders (/usr/share/pixmaps). Only
// regular files count, so a FIFO or a device under an icon's name is passed
// over. Nothing is opened but the index.theme files, each read once; the
// pictures are only looked at. Safe to use from several threads.
class IconTheme {
public:
    struct Places {
        std::vector<std::string> themeFolders;  // each holds themes by name ("~/.local/share/icons")
        std::vector<std::string> looseFolders;  // pictures by their bare name ("/usr/share/pixmaps")
        std::vector<std::string> themes;        // the desktop's theme first; hicolor always comes last
        bool operator==(const Places&) const = default;
    };

    // index.theme files past this are no theme's.
    static constexpr std::size_t kIndexCap = 1024 * 1024;

    explicit IconTheme(Places places);
    const Places& places() const { return places_; }

    // The picture file for `name` nearest `pixels` square; empty when there
    // is none, or when `name` is no bare name (empty, a path, "." or "..").
    std::string find(const std::string& name, int pixels) const;

private:
    struct Folder {
        enum class Type { fixed, scalable, threshold };
        std::string path;  // below the theme's own folder: "48x48/apps"
        Type type = Type::threshold;
        int size = 0, minSize = 0, maxSize = 0, threshold = 2, scale = 1;
        int distance(int pixels) const;
    };
    struct Theme {
        std::vector<Folder> folders;  // in the index's order
        std::vector<std::string> inherits;
    };

    const Theme& theme(const std::string& name) const;
    std::string inTheme(const std::string& themeName, const Theme& theme, const std::string& name, int pixels) const;
    static Theme parse(const std::string& index);

    Places places_;
    mutable std::mutex mutex_;
    mutable std::map<std::string, Theme> themes_;  // read once each, under mutex_
};

}  // namespace kestrova
