#include "core/FileManagerName.h"

#include "core/DesktopCatalogue.h"
#include "core/Environment.h"
#include "platform/MimeApps.h"
#include "platform/SilentMounts.h"
#include "platform/Utf8.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

namespace kestrova::FileManagerName {

namespace {

constexpr const char* folderType = "inode/directory";

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// The file managers each desktop ships: their entries seldom say whose they are.
bool shippedBy(const std::string& id, const std::string& desktop) {
    static const std::vector<std::pair<const char*, std::vector<const char*>>> shipped{
        {"gnome", {"org.gnome.Nautilus", "nautilus"}},
        {"kde", {"org.kde.dolphin", "dolphin"}},
        {"xfce", {"thunar", "Thunar", "org.xfce.thunar"}},
        {"cinnamon", {"nemo"}},
        {"mate", {"caja-browser", "caja"}},
        {"lxqt", {"pcmanfm-qt"}},
        {"lxde", {"pcmanfm"}},
        {"pantheon", {"io.elementary.files"}},
    };
    for (const auto& [name, ids] : shipped)
        if (desktop == name)
            for (const char* shippedId : ids)
                if (id == shippedId) return true;
    return false;
}

bool names(const std::vector<std::string>& list, const std::string& desktop) {
    for (const auto& item : list) {
        std::string name = lower(item);
        if (name.rfind("x-", 0) == 0) name.erase(0, 2);
        if (name == desktop) return true;
    }
    return false;
}

// How much an entry is the running desktop's own: 0 shipped with it, 1 shown
// only in it, 2 filed under it, 3 not its own.
int ownness(const DesktopEntry& e, const std::vector<std::string>& desktops) {
    int best = 3;
    for (const auto& d : desktops) {
        if (shippedBy(e.id, d)) best = std::min(best, 0);
        if (names(e.onlyShowIn, d)) best = std::min(best, 1);
        if (names(e.categories, d)) best = std::min(best, 2);
    }
    return best;
}

bool has(const std::vector<std::string>& list, std::string_view item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// A file manager by its own entry, and nothing that only also opens folders;
// or the running desktop's own folder handler (`own` ownness below 2), kept
// off menus and filed under no FileManager as Caja's and Nemo's are.
bool managesFiles(const DesktopEntry& e, int own) {
    if (!has(e.mimeTypes, folderType)) return false;
    if (!(has(e.categories, "FileManager") && !e.noDisplay) && own > 1) return false;
    for (const char* other : {"TextEditor", "IDE", "Development", "WordProcessor"})
        if (has(e.categories, other)) return false;
    return !e.terminal && (!e.program.empty() || e.dbusActivatable);
}

bool isWordCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || (c & 0x80) != 0; }

// `name` without `generic` where it stands as whole words, with the blanks
// and dashes left at its ends; `name` itself when nothing else would be left.
std::string withoutGeneric(const std::string& name, const std::string& generic) {
    if (generic.empty() || generic.size() >= name.size()) return name;
    const std::string lowName = lower(name), lowGeneric = lower(generic);
    for (std::size_t at = lowName.find(lowGeneric); at != std::string::npos; at = lowName.find(lowGeneric, at + 1)) {
        const std::size_t end = at + generic.size();
        if ((at > 0 && isWordCharacter(name[at - 1])) || (end < name.size() && isWordCharacter(name[end]))) continue;
        std::string rest = name.substr(0, at) + " " + name.substr(end);
        const auto edge = [](char c) { return c == ' ' || c == '-' || c == ':' || c == ','; };
        while (!rest.empty() && edge(rest.front())) rest.erase(rest.begin());
        while (!rest.empty() && edge(rest.back())) rest.pop_back();
        for (std::size_t twice; (twice = rest.find("  ")) != std::string::npos;) rest.erase(twice, 1);
        return rest.empty() ? name : rest;
    }
    return name;
}

struct Stamp {
    bool present = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    struct timespec mtime {};
    bool operator==(const Stamp& o) const {
        return present == o.present && device == o.device && inode == o.inode && size == o.size &&
               mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
    }
};

std::vector<Stamp> stamps(const std::vector<std::string>& files) {
    std::vector<Stamp> out;
    out.reserve(files.size());
    for (const auto& f : files) {
        struct stat st {};
        Stamp s;
        if (!SilentMounts::passesOver(f) && ::stat(f.c_str(), &st) == 0)
            s = {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim};
        out.push_back(s);
    }
    return out;
}

struct Cache {
    std::mutex lock;  // held only to copy or store, never over file work
    std::shared_ptr<const DesktopEntries> catalogue;
    std::vector<Stamp> stamps;
    std::string name;
    std::optional<DesktopEntry> entry;
    bool read = false;
};

Cache& cache() {
    static Cache c;
    return c;
}

const std::vector<std::string>& listFiles() {
    static const std::vector<std::string> files = [] {
        const auto& env = Environment::current();
        return MimeApps::listFiles(env.xdgConfigHome, env.xdgConfigDirs, env.xdgDataHome, env.xdgDataDirs,
                                   env.currentDesktop);
    }();
    return files;
}

}  // namespace

const DesktopEntry* handler(const DesktopEntries& catalogue, const std::vector<std::string>& files,
                            const std::string& currentDesktop) {
    if (const auto id = MimeApps::handlerOf(folderType, files,
                                            [&](const std::string& id) { return catalogue.find(id) != nullptr; }))
        return catalogue.find(*id);
    const auto desktops = Environment::desktopsIn(currentDesktop);
    const DesktopEntry* best = nullptr;
    int bestOwnness = 4;
    // In id order: the first of equals stays.
    for (const auto& e : catalogue.entries()) {
        const int o = ownness(e, desktops);
        if (!managesFiles(e, o)) continue;
        if (o < bestOwnness) {
            best = &e;
            bestOwnness = o;
        }
    }
    return best;
}

std::string forEntry(const DesktopEntry* entry) {
    if (!entry) return kFallback;
    return withoutGeneric(Utf8::oneLine(entry->name), Utf8::oneLine(entry->genericName));
}

std::string of(const DesktopEntries& catalogue, const std::vector<std::string>& files,
               const std::string& currentDesktop) {
    return forEntry(handler(catalogue, files, currentDesktop));
}

void refresh() {
    auto& c = cache();
    auto catalogue = DesktopCatalogue::live();
    auto now = stamps(listFiles());
    {
        std::lock_guard guard(c.lock);
        if (c.read && catalogue == c.catalogue && now == c.stamps) return;
    }
    // Read without the lock, so a screen asking for the name never waits on it.
    const DesktopEntry* found = handler(*catalogue, listFiles(), Environment::current().currentDesktop);
    std::optional<DesktopEntry> entry;
    if (found) entry = *found;
    std::string name = forEntry(found);
    std::lock_guard guard(c.lock);
    c.name = std::move(name);
    c.entry = std::move(entry);
    c.catalogue = std::move(catalogue);
    c.stamps = std::move(now);
    c.read = true;
}

namespace {

// One field of the reading, read first when nothing was read yet.
template <typename T>
T readField(T Cache::*field) {
    auto& c = cache();
    {
        std::lock_guard guard(c.lock);
        if (c.read) return c.*field;
    }
    refresh();
    std::lock_guard guard(c.lock);
    return c.*field;
}

}  // namespace

std::string current() { return readField(&Cache::name); }

std::optional<DesktopEntry> currentEntry() { return readField(&Cache::entry); }

}  // namespace kestrova::FileManagerName
