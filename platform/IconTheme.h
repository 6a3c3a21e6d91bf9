#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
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
// over. Nothing is opened but the index.theme files, each read once, and
// the folders: each is listed once and its pictures looked up from memory,
// and listed again when its time says it changed (looked at every few
// seconds at most), so an application installed later gets its icon.
// Safe to use from several threads.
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

    using Now = std::function<std::chrono::steady_clock::time_point()>;
    // Folders are looked at again for changes at most this often.
    static constexpr std::chrono::seconds kCheckEvery{2};

    explicit IconTheme(Places places, Now now = std::chrono::steady_clock::now);
    ~IconTheme();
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
    class Shelf;  // folders listed once, their pictures looked up by name
    struct Theme {
        std::vector<Folder> folders;  // in the index's order
        std::vector<std::string> inherits;
        std::unique_ptr<Shelf> shelf;  // each folder under each icon folder, folder by folder
    };

    const Theme& theme(const std::string& name) const;
    std::string inTheme(const Theme& theme, const std::string& name, int pixels) const;
    static Theme parse(const std::string& index);

    Places places_;
    Now now_;
    mutable std::mutex mutex_;
    mutable std::map<std::string, Theme> themes_;  // read once each, under mutex_
    std::unique_ptr<Shelf> loose_;
};

}  // namespace kestrova
