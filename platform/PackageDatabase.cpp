#include "platform/PackageDatabase.h"

#include "platform/SmallFile.h"

#include <dirent.h>
#include <sys/stat.h>
#include <algorithm>
#include <array>
#include <string_view>

namespace kestrova {

namespace {

// The status file of a large installation is a few megabytes; one list is
// rarely past one.
constexpr std::size_t kStatusCap = 64 * 1024 * 1024;
constexpr std::size_t kListCap = 16 * 1024 * 1024;

template <typename Fn>
void forEachLine(std::string_view text, Fn&& fn) {
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        fn(text.substr(start, end - start));
        start = end + 1;
    }
}

bool startsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// Debian merged /bin, /sbin and /lib into /usr; lists written before that
// still name the old places.
std::vector<std::string> mergedUsrNames(const std::string& path) {
    static constexpr std::array<std::string_view, 5> tops{"/bin/", "/sbin/", "/lib/", "/lib32/", "/lib64/"};
    std::vector<std::string> out{path};
    for (auto top : tops) {
        if (startsWith(path, top)) out.push_back("/usr" + path);
        else if (startsWith(path, "/usr" + std::string(top))) out.push_back(path.substr(4));
    }
    return out;
}

}  // namespace

PackageDatabase::PackageDatabase(std::string root) : root_(std::move(root)) {}

PackageDatabase& PackageDatabase::live() {
    static PackageDatabase db;
    return db;
}

PackageDatabase::Stamp PackageDatabase::stampOf(const std::string& path) {
    Stamp s;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        s.present = true;
        s.mtime = st.st_mtim;
        s.size = st.st_size;
    }
    return s;
}

std::string PackageDatabase::bareName(const std::string& package) {
    return package.substr(0, package.find(':'));
}

void PackageDatabase::loadStatus() {
    const auto now = stampOf(root_ + "/status");
    if (statusRead_ && now == statusStamp_) return;
    statusStamp_ = now;
    statusRead_ = true;
    versions_.clear();
    const auto text = SmallFile::read(root_ + "/status", kStatusCap);
    if (!text) return;
    std::string package, arch, version;
    bool installed = false;
    auto flush = [&] {
        if (!package.empty() && installed && !version.empty()) {
            versions_.try_emplace(package, version);
            if (!arch.empty()) versions_[package + ":" + arch] = version;
        }
        package.clear();
        arch.clear();
        version.clear();
        installed = false;
    };
    forEachLine(*text, [&](std::string_view line) {
        if (line.empty()) return flush();
        if (startsWith(line, "Package: ")) package = line.substr(9);
        else if (startsWith(line, "Architecture: ")) arch = line.substr(14);
        else if (startsWith(line, "Version: ")) version = line.substr(9);
        else if (startsWith(line, "Status: ")) installed = line.ends_with(" installed");
    });
    flush();
}

void PackageDatabase::loadLists() {
    const auto info = root_ + "/info";
    const auto now = stampOf(info);
    if (listsRead_ && now == infoStamp_) return;
    infoStamp_ = now;
    listsRead_ = true;
    listFiles_.clear();
    owners_.clear();
    paths_.clear();
    DIR* dir = ::opendir(info.c_str());
    if (!dir) return;
    while (dirent* e = ::readdir(dir)) {
        std::string_view n = e->d_name;
        if (n.size() > 5 && n.ends_with(".list")) listFiles_.emplace_back(n);
    }
    ::closedir(dir);
    std::sort(listFiles_.begin(), listFiles_.end());
    for (std::uint32_t i = 0; i < listFiles_.size(); ++i) {
        const auto text = SmallFile::read(info + "/" + listFiles_[i], kListCap);
        if (!text) continue;
        forEachLine(*text, [&](std::string_view line) {
            if (!line.empty() && line.front() == '/') owners_.try_emplace(std::string(line), i);
        });
    }
}

std::string PackageDatabase::listFileOf(const std::string& package) const {
    const auto name = bareName(package);
    for (const auto& f : listFiles_) {
        const std::string_view stem(f.data(), f.size() - 5);
        if (stem == package || stem == name || (startsWith(stem, name + ":") && package == name)) return f;
    }
    return {};
}

std::optional<std::string> PackageDatabase::ownerOf(const std::string& path) {
    std::lock_guard guard(lock_);
    loadLists();
    for (const auto& name : mergedUsrNames(path)) {
        const auto it = owners_.find(name);
        if (it == owners_.end()) continue;
        const auto& f = listFiles_[it->second];
        return bareName(f.substr(0, f.size() - 5));
    }
    return std::nullopt;
}

std::optional<std::string> PackageDatabase::versionOf(const std::string& package) {
    std::lock_guard guard(lock_);
    loadStatus();
    auto it = versions_.find(package);
    if (it == versions_.end()) it = versions_.find(bareName(package));
    if (it == versions_.end()) return std::nullopt;
    return it->second;
}

std::vector<std::string> PackageDatabase::pathsOf(const std::string& package) {
    std::lock_guard guard(lock_);
    loadLists();
    if (const auto it = paths_.find(package); it != paths_.end()) return it->second;
    auto& paths = paths_[package];
    const auto file = listFileOf(package);
    if (file.empty()) return paths;
    const auto text = SmallFile::read(root_ + "/info/" + file, kListCap);
    if (!text) return paths;
    forEachLine(*text, [&](std::string_view line) {
        if (!line.empty() && line.front() == '/') paths.emplace_back(line);
    });
    return paths;
}

}  // namespace kestrova
