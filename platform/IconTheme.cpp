#include "platform/IconTheme.h"

#include "platform/SmallFile.h"

#include <sys/stat.h>
#include <algorithm>
#include <charconv>
#include <climits>
#include <functional>
#include <set>
#include <sstream>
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

bool folderThere(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool regularThere(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

IconTheme::IconTheme(Places places) : places_(std::move(places)) {}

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
    std::lock_guard lock(mutex_);
    return themes_.try_emplace(name, std::move(read)).first->second;
}

std::string IconTheme::inTheme(const std::string& themeName, const Theme& theme, const std::string& name,
                               int pixels) const {
    std::string nearest;
    int best = INT_MAX;
    for (const Folder& f : theme.folders) {
        const int distance = f.distance(pixels);
        if (distance >= best) continue;
        for (const auto& base : places_.themeFolders) {
            const std::string folder = base + "/" + themeName + "/" + f.path;
            if (!folderThere(folder)) continue;
            for (const char* ext : kExtensions) {
                std::string file = folder + "/" + name + ext;
                if (!regularThere(file)) continue;
                if (distance == 0) return file;
                best = distance;
                nearest = std::move(file);
                break;
            }
            if (best == distance) break;
        }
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
        if (auto file = inTheme(t, theme(t), name, pixels); !file.empty()) return file;
    for (const auto& folder : places_.looseFolders)
        for (const char* ext : kExtensions)
            if (std::string file = folder + "/" + name + ext; regularThere(file)) return file;
    return {};
}

}  // namespace kestrova
