#include "core/FileManagerName.h"

#include "core/DesktopCatalogue.h"
#include "core/Environment.h"
#include "platform/MimeApps.h"

#include <sys/stat.h>

#include <memory>
#include <mutex>

namespace kestrova::FileManagerName {

namespace {

std::size_t characters(const std::string& utf8) {
    std::size_t n = 0;
    for (const unsigned char c : utf8) n += (c & 0xC0) != 0x80 ? 1 : 0;
    return n;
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
        if (::stat(f.c_str(), &st) == 0) s = {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim};
        out.push_back(s);
    }
    return out;
}

struct Cache {
    std::mutex lock;  // held only to copy or store, never over file work
    std::shared_ptr<const DesktopEntries> catalogue;
    std::vector<Stamp> stamps;
    std::string name;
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

std::string forEntry(const DesktopEntry* entry) {
    if (!entry) return kFallback;
    if (characters(entry->name) > kMaxNameLength && !entry->genericName.empty()) return entry->genericName;
    return entry->name;
}

std::string of(const DesktopEntries& catalogue, const std::vector<std::string>& files) {
    const auto id = MimeApps::handlerOf("inode/directory", files,
                                        [&](const std::string& id) { return catalogue.find(id) != nullptr; });
    return forEntry(id ? catalogue.find(*id) : nullptr);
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
    std::string name = of(*catalogue, listFiles());
    std::lock_guard guard(c.lock);
    c.name = std::move(name);
    c.catalogue = std::move(catalogue);
    c.stamps = std::move(now);
    c.read = true;
}

std::string current() {
    auto& c = cache();
    {
        std::lock_guard guard(c.lock);
        if (c.read) return c.name;
    }
    refresh();
    std::lock_guard guard(c.lock);
    return c.name;
}

}  // namespace kestrova::FileManagerName
