#include "platform/PackageDatabase.h"

#include "platform/AtomicFile.h"
#include "platform/Folder.h"
#include "platform/PathText.h"
#include "platform/SmallFile.h"

#include <sys/stat.h>
#include <algorithm>
#include <array>
#include <climits>
#include <string_view>

namespace kestrova {

namespace {

// The status file of a large installation is a few megabytes; one list is
// rarely past one.
constexpr std::size_t kStatusCap = 64 * 1024 * 1024;
constexpr std::size_t kListCap = 16 * 1024 * 1024;
// The index of a large installation's lists: some tens of megabytes.
constexpr std::size_t kIndexCap = 512 * 1024 * 1024;
// One index line's parts: a path the kernel would take, and a package name
// a list's file name can hold.
constexpr std::size_t kPathCap = PATH_MAX;
constexpr std::size_t kPackageCap = NAME_MAX;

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

bool indexablePath(std::string_view path) {
    return !path.empty() && path.front() == '/' && path.size() <= kPathCap &&
           path.find_first_of(std::string_view("\t\n\0", 3)) == std::string_view::npos;
}

bool indexablePackage(std::string_view name) {
    return !name.empty() && name.size() <= kPackageCap &&
           name.find_first_of(std::string_view("\t\n\0/:", 5)) == std::string_view::npos;
}

// Whether an index body is what one is made as: "<path>\t<package>\n"
// lines within their bounds, strictly ascending by path. Anything else
// came from elsewhere, and the halving search would give wrong owners in
// it, miss some, or crawl through a giant line at every look-up.
bool wellFormedIndex(std::string_view body) {
    constexpr std::size_t lineCap = kPathCap + 1 + kPackageCap;
    std::string_view previous;
    std::size_t start = 0;
    while (start < body.size()) {
        const auto newline = body.substr(start, lineCap + 1).find('\n');
        if (newline == std::string_view::npos) return false;  // too long, or cut short
        const auto line = body.substr(start, newline);
        const auto tab = line.find('\t');
        if (tab == std::string_view::npos) return false;
        const auto path = line.substr(0, tab);
        if (!indexablePath(path) || !indexablePackage(line.substr(tab + 1))) return false;
        if (start > 0 && !(previous < path)) return false;
        previous = path;
        start += newline + 1;
    }
    return true;
}

// The package of `path` in an index of "<path>\t<package>" lines sorted by
// path, found by halving the text itself: splitting a large index into
// lines would cost more than the few look-ups it serves.
std::optional<std::string> indexedOwner(std::string_view index, std::string_view path) {
    const auto lineAt = [&](std::size_t start) {
        const auto end = index.find('\n', start);
        return index.substr(start, (end == std::string_view::npos ? index.size() : end) - start);
    };
    const auto pathOf = [](std::string_view line) {
        const auto tab = line.rfind('\t');
        return tab == std::string_view::npos ? line : line.substr(0, tab);
    };
    std::size_t lo = 0, hi = index.size();  // lo starts a line; lines before it name smaller paths
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        const auto newline = mid == 0 ? std::string_view::npos : index.rfind('\n', mid - 1);
        const std::size_t start = newline == std::string_view::npos ? 0 : std::max(lo, newline + 1);
        const auto line = lineAt(start);
        if (pathOf(line) < path)
            lo = start + line.size() + 1;
        else
            hi = start;
    }
    if (lo >= index.size()) return std::nullopt;
    const auto line = lineAt(lo);
    const auto tab = line.rfind('\t');
    if (tab == std::string_view::npos || line.substr(0, tab) != path) return std::nullopt;
    return std::string(line.substr(tab + 1));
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
        s.ctime = st.st_ctim;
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

void PackageDatabase::loadInfo() {
    const auto now = stampOf(root_ + "/info");
    if (infoRead_ && now == infoStamp_) return;
    infoStamp_ = now;
    infoRead_ = true;
    listFiles_.clear();
    paths_.clear();
    indexRead_ = false;
    indexText_.clear();
    indexStart_ = 0;
    for (auto& n : sortedNames(root_ + "/info"))
        if (n.size() > 5 && n.ends_with(".list")) listFiles_.push_back(std::move(n));
}

// The database it indexes and the info folder's change and modification
// times: any install, removal or upgrade renames a list into the folder and
// so changes both.
std::string PackageDatabase::indexHeader() const {
    const auto time = [](const struct timespec& t) {
        return std::to_string(t.tv_sec) + "." + std::to_string(t.tv_nsec);
    };
    return "kestrova package index 1\n" + root_ + "\n" + time(infoStamp_.ctime) + " " +
           time(infoStamp_.mtime) + " " + std::to_string(infoStamp_.size) + "\n";
}

void PackageDatabase::loadIndex() {
    if (indexRead_) return;
    indexRead_ = true;
    if (!infoStamp_.present) return;
    const std::string header = indexHeader();
    // Kept only in the folder held: while that is away, the index lives in
    // memory alone.
    const auto folder = indexFolder_ ? indexFolder_->open(false) : std::nullopt;
    auto text = folder ? SmallFile::readAt(folder->fd(), indexName_, kIndexCap) : std::nullopt;
    if (text && startsWith(*text, header) && wellFormedIndex(std::string_view(*text).substr(header.size()))) {
        indexText_ = std::move(*text);
        indexStart_ = header.size();
        return;
    }
    text.reset();
    indexText_ = buildIndex();
    indexStart_ = 0;
    if (!indexFolder_) return;
    if (const auto made = indexFolder_->open(true)) AtomicFile::writeIn(*made, indexName_, header + indexText_);
}

// Every path of every list once, with the package of the first list in
// name order that names it (a shared folder is in many).
std::string PackageDatabase::buildIndex() const {
    // The paths are views into the lists' texts, all kept until the index
    // is written: reserved, so no text moves (a short one would move its
    // characters with it).
    std::vector<std::string> texts;
    texts.reserve(listFiles_.size());
    std::vector<std::pair<std::string_view, std::uint32_t>> paths;
    for (std::uint32_t i = 0; i < listFiles_.size(); ++i) {
        const auto& f = listFiles_[i];
        if (!indexablePackage(bareName(f.substr(0, f.size() - 5)))) continue;
        auto list = SmallFile::read(root_ + "/info/" + f, kListCap);
        if (!list) continue;
        texts.push_back(std::move(*list));
        forEachLine(texts.back(), [&](std::string_view line) {
            if (indexablePath(line)) paths.emplace_back(line, i);
        });
    }
    std::sort(paths.begin(), paths.end());
    std::string index;
    std::string_view previous;
    for (std::size_t k = 0; k < paths.size(); ++k) {
        const auto& [path, i] = paths[k];
        if (k > 0 && path == previous) continue;
        previous = path;
        const auto& f = listFiles_[i];
        index.append(path).append("\t").append(bareName(f.substr(0, f.size() - 5))).append("\n");
    }
    return index;
}

std::string PackageDatabase::listFileOf(const std::string& package) const {
    const auto name = bareName(package);
    for (const auto& f : listFiles_) {
        const std::string_view stem(f.data(), f.size() - 5);
        if (stem == package || stem == name || (startsWith(stem, name + ":") && package == name)) return f;
    }
    return {};
}

const std::vector<std::string>& PackageDatabase::listOf(const std::string& package) {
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

void PackageDatabase::keepIndexIn(const std::string& file) {
    keepIndexIn(HeldFolder::root(PathText::parent(file), true), PathText::lastComponent(file));
}

void PackageDatabase::keepIndexIn(HeldFolder folder, std::string name) {
    std::lock_guard guard(lock_);
    indexFolder_ = std::move(folder);
    indexName_ = std::move(name);
}

std::optional<std::string> PackageDatabase::ownerOf(const std::string& path,
                                                    const std::vector<std::string>& likely) {
    std::lock_guard guard(lock_);
    loadInfo();
    const auto names = mergedUsrNames(path);
    for (const auto& package : likely) {
        const auto& list = listOf(package);
        for (const auto& name : names)
            if (std::find(list.begin(), list.end(), name) != list.end()) return bareName(package);
    }
    loadIndex();
    for (const auto& name : names)
        if (auto owner = indexedOwner(std::string_view(indexText_).substr(indexStart_), name)) return owner;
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
    loadInfo();
    return listOf(package);
}

void PackageDatabase::release() {
    std::lock_guard guard(lock_);
    // Swapped with empty ones, so the memory goes too, not only the contents.
    statusRead_ = false;
    std::unordered_map<std::string, std::string>().swap(versions_);
    infoRead_ = false;
    std::vector<std::string>().swap(listFiles_);
    std::unordered_map<std::string, std::vector<std::string>>().swap(paths_);
    indexRead_ = false;
    std::string().swap(indexText_);
    indexStart_ = 0;
}

}  // namespace kestrova
