#include "platform/IconTheme.h"

#include "platform/Folder.h"
#include "platform/SmallFile.h"

#include <dirent.h>
#include <sys/stat.h>
#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace kestrova {

namespace {

constexpr const char* kExtensions[] = {".png", ".svg", ".xpm"};
// A chain of inheriting themes longer than this is a loop or a mistake.
constexpr std::size_t kThemeChainCap = 32;

std::string trimIni(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

std::vector<std::string> commaList(const std::string& value) {
    std::vector<std::string> out;
    std::istringstream in(value);
    std::string item;
    while (std::getline(in, item, ','))
        if (auto t = trimIni(item); !t.empty()) out.push_back(std::move(t));
    return out;
}

int wholeNumber(const std::string& value, int otherwise) {
    int n = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), n);
    return error == std::errc() && end == value.data() + value.size() && n >= 0 ? n : otherwise;
}

// One name, never a path: the lookup stays inside the icon folders.
bool plainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

bool regularThere(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

class IconTheme::Shelf {
public:
    struct Hit {
        std::string path;
        std::size_t place;  // the folder's place in the shelf's order
        bool check;         // a link, or of a type the folder does not say: regular only once looked at
    };

    // `rootOf[i]` is the index in `roots` of the folder holding `places[i]`
    // (none past the end): while that one is missing, so is the place.
    Shelf(const std::vector<std::string>& places, std::vector<std::string> roots,
          const std::vector<std::size_t>& rootOf)
        : roots_(std::move(roots)) {
        for (std::size_t i = 0; i < places.size(); ++i)
            places_.push_back({places[i], rootOf[i], {}, false, {}});
    }

    // The pictures named `name`, folder by folder and in the order of the
    // extensions within one.
    std::vector<Hit> find(const std::string& name, const Now& now) {
        std::lock_guard lock(mutex_);
        const auto t = now();
        if (!listed_ || t - checked_ >= kCheckEvery) {
            refresh();
            listed_ = true;
            checked_ = t;
        }
        std::vector<Hit> hits;
        if (const auto it = byName_.find(name); it != byName_.end())
            for (const Entry& e : it->second)
                hits.push_back({places_[e.place].path + "/" + name + kExtensions[e.ext], e.place, e.check});
        return hits;
    }

private:
    // What a folder was when it was listed: whether it was there, which folder,
    // and its time (which moves whenever an entry is added, removed or renamed).
    struct Stamp {
        bool there = false;
        dev_t device = 0;
        ino_t inode = 0;
        std::int64_t seconds = 0;
        long nanoseconds = 0;
        bool operator==(const Stamp&) const = default;
    };

    static Stamp stampOf(const std::string& path) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
        return {true, st.st_dev, st.st_ino, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
    }

    // A folder's time moves in coarse ticks: one changed about when it was
    // listed may have changed again within the same tick, so it is listed again.
    static bool recent(const Stamp& s) {
        return s.there && s.seconds + 2 >= static_cast<std::int64_t>(std::time(nullptr));
    }

    struct Picture {
        std::string name;  // without the extension
        std::uint8_t ext;
        bool check;
    };
    struct Place {
        std::string path;
        std::size_t root;
        Stamp stamp;
        bool again;  // listed about when it changed: listed again at the next check
        std::vector<Picture> pictures;
    };
    struct Entry {
        std::uint32_t place;
        std::uint8_t ext;
        bool check;
    };

    // Lists the folders that are new, gone or changed since they were listed.
    void refresh() {
        std::vector<bool> rootThere;
        for (const auto& root : roots_) rootThere.push_back(stampOf(root).there);
        std::optional<FolderReader> reader;
        bool changed = false;
        for (Place& place : places_) {
            const Stamp now =
                place.root < roots_.size() && !rootThere[place.root] ? Stamp{} : stampOf(place.path);
            if (now == place.stamp && !place.again) continue;
            if (!reader) reader.emplace();
            relist(place, now, *reader);
            changed = true;
        }
        if (changed) index();
    }

    static void relist(Place& place, const Stamp& stamp, FolderReader& reader) {
        place.stamp = stamp;
        place.again = recent(stamp);
        place.pictures.clear();
        if (!stamp.there) return;
        const kestrova::Folder folder = kestrova::Folder::open(place.path);
        FolderListing listing;
        if (!folder || !reader.list(folder, listing, false)) return;
        for (const auto& e : listing.entries()) {
            // A FIFO, a device or a folder says so here; a link is looked at when asked for.
            if (e.type != DT_REG && e.type != DT_LNK && e.type != DT_UNKNOWN) continue;
            const std::string_view file = listing.name(e);
            for (std::uint8_t i = 0; i < std::size(kExtensions); ++i) {
                const std::string_view ext = kExtensions[i];
                if (file.size() > ext.size() && file.ends_with(ext)) {
                    place.pictures.push_back(
                        {std::string(file.substr(0, file.size() - ext.size())), i, e.type != DT_REG});
                    break;
                }
            }
        }
    }

    void index() {
        byName_.clear();
        for (std::uint32_t p = 0; p < places_.size(); ++p)
            for (const Picture& picture : places_[p].pictures)
                byName_[picture.name].push_back({p, picture.ext, picture.check});
        for (auto& [name, entries] : byName_)
            std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
                return std::pair(a.place, a.ext) < std::pair(b.place, b.ext);
            });
    }

    std::mutex mutex_;
    bool listed_ = false;
    std::chrono::steady_clock::time_point checked_;
    std::vector<std::string> roots_;
    std::vector<Place> places_;
    std::unordered_map<std::string, std::vector<Entry>> byName_;
};

IconTheme::IconTheme(Places places, Now now) : places_(std::move(places)), now_(std::move(now)) {
    loose_ = std::make_unique<Shelf>(places_.looseFolders, std::vector<std::string>{},
                                     std::vector<std::size_t>(places_.looseFolders.size(), SIZE_MAX));
}

IconTheme::~IconTheme() = default;

int IconTheme::Folder::distance(int pixels) const {
    int low = size, high = size;
    if (type == Type::scalable) {
        low = minSize;
        high = maxSize;
    } else if (type == Type::threshold) {
        low = size - threshold;
        high = size + threshold;
    }
    low *= scale;
    high *= scale;
    if (pixels < low) return low - pixels;
    if (pixels > high) return pixels - high;
    return 0;
}

IconTheme::Theme IconTheme::parse(const std::string& index) {
    struct Section {
        std::map<std::string, std::string> keys;
    };
    std::map<std::string, Section> sections;
    std::istringstream in(index);
    std::string line;
    Section* current = nullptr;
    while (std::getline(in, line)) {
        line = trimIni(line);
        if (line.empty() || line[0] == '#') continue;
        if (line.front() == '[' && line.back() == ']') {
            current = &sections[line.substr(1, line.size() - 2)];
            continue;
        }
        const auto eq = line.find('=');
        if (!current || eq == std::string::npos) continue;
        current->keys.emplace(trimIni(line.substr(0, eq)), trimIni(line.substr(eq + 1)));  // the first one counts
    }
    Theme theme;
    const auto head = sections.find("Icon Theme");
    if (head == sections.end()) return theme;
    const auto value = [](const Section& s, const char* key) {
        const auto it = s.keys.find(key);
        return it == s.keys.end() ? std::string() : it->second;
    };
    theme.inherits = commaList(value(head->second, "Inherits"));
    std::vector<std::string> paths = commaList(value(head->second, "Directories"));
    for (auto& scaled : commaList(value(head->second, "ScaledDirectories"))) paths.push_back(std::move(scaled));
    std::set<std::string> listed;
    for (const auto& path : paths) {
        const auto s = sections.find(path);
        // A folder without its own section, or with no size, is none of the theme's.
        if (s == sections.end() || !listed.insert(path).second) continue;
        Folder f;
        f.path = path;
        f.size = wholeNumber(value(s->second, "Size"), 0);
        if (f.size <= 0) continue;
        f.scale = std::max(1, wholeNumber(value(s->second, "Scale"), 1));
        f.minSize = wholeNumber(value(s->second, "MinSize"), f.size);
        f.maxSize = wholeNumber(value(s->second, "MaxSize"), f.size);
        f.threshold = wholeNumber(value(s->second, "Threshold"), 2);
        const std::string type = value(s->second, "Type");
        f.type = type == "Fixed"      ? Folder::Type::fixed
                 : type == "Scalable" ? Folder::Type::scalable
                                      : Folder::Type::threshold;
        theme.folders.push_back(std::move(f));
    }
    return theme;
}

const IconTheme::Theme& IconTheme::theme(const std::string& name) const {
    {
        std::lock_guard lock(mutex_);
        if (auto it = themes_.find(name); it != themes_.end()) return it->second;
    }
    // Read outside the lock: a slow disk holds up this lookup alone. The
    // first icon folder that holds the theme's index describes it.
    Theme read;
    for (const auto& folder : places_.themeFolders)
        if (const auto text = SmallFile::read(folder + "/" + name + "/index.theme", kIndexCap)) {
            read = parse(*text);
            break;
        }
    std::vector<std::string> roots, places;
    std::vector<std::size_t> rootOf;
    for (const auto& folder : places_.themeFolders) roots.push_back(folder + "/" + name);
    for (const Folder& f : read.folders)
        for (std::size_t b = 0; b < roots.size(); ++b) {
            places.push_back(roots[b] + "/" + f.path);
            rootOf.push_back(b);
        }
    read.shelf = std::make_unique<Shelf>(places, std::move(roots), rootOf);
    std::lock_guard lock(mutex_);
    return themes_.try_emplace(name, std::move(read)).first->second;
}

std::string IconTheme::inTheme(const Theme& theme, const std::string& name, int pixels) const {
    const std::size_t bases = places_.themeFolders.size();
    std::string nearest;
    int best = INT_MAX;
    for (auto& hit : theme.shelf->find(name, now_)) {
        const int distance = theme.folders[hit.place / bases].distance(pixels);
        if (distance >= best || (hit.check && !regularThere(hit.path))) continue;
        if (distance == 0) return hit.path;
        best = distance;
        nearest = std::move(hit.path);
    }
    return nearest;
}

std::string IconTheme::find(const std::string& name, int pixels) const {
    if (!plainName(name)) return {};
    // Each theme, then the ones it inherits, depth first; hicolor last of all.
    std::vector<std::string> chain;
    std::set<std::string> seen;
    std::function<void(const std::string&)> walk = [&](const std::string& t) {
        if (!plainName(t) || chain.size() >= kThemeChainCap || !seen.insert(t).second) return;
        chain.push_back(t);
        for (const auto& parent : theme(t).inherits) walk(parent);
    };
    for (const auto& t : places_.themes) walk(t);
    walk("hicolor");
    for (const auto& t : chain)
        if (auto file = inTheme(theme(t), name, pixels); !file.empty()) return file;
    for (auto& hit : loose_->find(name, now_))
        if (!hit.check || regularThere(hit.path)) return hit.path;
    return {};
}

}  // namespace kestrova
