/*
 * Turns mountinfo text into rows and answers which mount holds a path or an open descriptor. A
 * path is matched by the longest mount point, a descriptor by comparing the mount id from statx
 * with the row's own. placeOf and stillMounted read the table anew on each call, while a
 * MountTable stays as it was when parsed. volumeLabel works without the table, comparing resolved
 * device links.
 */
#include "platform/MountTable.h"

#include "platform/PathText.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace kestrova {

namespace {

// udev writes label links with \xNN escapes for unsafe bytes.
std::string unescapeHex(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x') {
            int h = PathText::hexDigit(s[i + 2]), l = PathText::hexDigit(s[i + 3]);
            if (h >= 0 && l >= 0) {
                out.push_back(static_cast<char>(h * 16 + l));
                i += 3;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

std::optional<std::string> resolved(const std::string& path) {
    char buf[PATH_MAX];
    if (!::realpath(path.c_str(), buf)) return std::nullopt;
    return std::string(buf);
}

}  // namespace

namespace {

// None means the file could not be opened, which stillMounted must tell from a table that lacks
// the mount; an empty file gives empty text.
std::optional<std::string> readTable(const std::string& path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

MountTable MountTable::read(const std::string& mountinfoPath) {
    const auto text = readTable(mountinfoPath);
    return text ? parse(*text) : MountTable{};
}

MountTable MountTable::parse(const std::string& text) {
    MountTable table;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // id parent major:minor root mountpoint options [optional...] - type source superoptions
        std::istringstream fields(line);
        std::string id, parent, devno, root, point, options;
        if (!(fields >> id >> parent >> devno >> root >> point >> options)) continue;
        std::string word;
        bool dash = false;
        // The optional fields vary in number and may be absent, so the dash alone marks where the
        // type begins: in "41 28 8:17 /alice /home/alice rw shared:5 - ext4 /dev/sdb1 rw" the loop
        // passes over shared:5 and the next word read is ext4.
        while (fields >> word) {
            if (word == "-") {
                dash = true;
                break;
            }
        }
        if (!dash) continue;
        MountEntry e;
        if (!(fields >> e.fsType >> e.source)) continue;
        auto colon = devno.find(':');
        if (colon == std::string::npos) continue;
        e.major = static_cast<unsigned>(std::strtoul(devno.substr(0, colon).c_str(), nullptr, 10));
        e.minor = static_cast<unsigned>(std::strtoul(devno.substr(colon + 1).c_str(), nullptr, 10));
        // Undone only after the row is parted at blanks, since an escaped \040 stands for a space
        // within a path.
        e.mountPoint = PathText::undoOctalEscapes(point);
        e.root = PathText::undoOctalEscapes(root);
        e.source = PathText::undoOctalEscapes(e.source);
        e.id = std::strtoull(id.c_str(), nullptr, 10);
        fields >> e.superOptions;
        table.entries_.push_back(std::move(e));
    }
    return table;
}

std::optional<std::string> MountEntry::option(std::string_view name) const {
    // The kernel writes a comma inside a value as \054, so commas part the options.
    std::string_view rest = superOptions;
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        const std::string_view one = rest.substr(0, comma);
        if (one.size() > name.size() && one.starts_with(name) && one[name.size()] == '=')
            return PathText::undoOctalEscapes(one.substr(name.size() + 1));
        // The last option has no comma: npos + 1 wraps to 0, and removing nothing would loop for
        // ever.
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return std::nullopt;
}

std::optional<std::string> MountEntry::folderOption(std::string_view name) const {
    const auto value = option(name);
    if (!value) return std::nullopt;
    // option() has already undone the kernel's octal escapes; here a backslash gives way to the
    // character after it, so "/up\:1" becomes "/up:1", and one at the very end stays.
    std::string out;
    for (std::size_t i = 0; i < value->size(); ++i)
        out.push_back((*value)[i] == '\\' && i + 1 < value->size() ? (*value)[++i] : (*value)[i]);
    return out;
}

std::optional<MountEntry> MountTable::mountOf(const std::string& path,
                                              std::optional<std::pair<unsigned, unsigned>> device) const {
    // Length decides first, so a device match on a shorter mount point never wins. Without
    // `device` nothing matches and the later of equals is taken.
    const MountEntry* best = nullptr;
    bool bestMatchesDevice = false;
    for (const auto& e : entries_) {
        if (!PathText::isSameOrInside(path, e.mountPoint)) continue;
        bool matches = device && device->first == e.major && device->second == e.minor;
        // Longer mount points win; among equals the later one hides the
        // earlier. A device match beats a mismatch of the same length.
        if (!best || e.mountPoint.size() > best->mountPoint.size() ||
            (e.mountPoint.size() == best->mountPoint.size() && (matches || !bestMatchesDevice))) {
            best = &e;
            bestMatchesDevice = matches;
        }
    }
    if (!best) return std::nullopt;
    return *best;
}

std::optional<MountEntry> MountTable::withId(std::uint64_t id) const {
    for (const auto& e : entries_)
        if (e.id == id) return e;
    return std::nullopt;
}

std::optional<MountEntry> MountTable::holding(int fd) const {
    const auto id = mountIdOf(fd);
    return id ? withId(*id) : std::nullopt;
}

std::optional<std::uint64_t> mountIdOf(int fd) {
    struct statx sx {};
    // A kernel that does not know the field still succeeds, so the mask must be checked before the
    // id is used.
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &sx) != 0 || !(sx.stx_mask & STATX_MNT_ID)) return std::nullopt;
    return sx.stx_mnt_id;
}

std::optional<std::string> pathOfOpen(int fd) {
    char buf[PATH_MAX];
    const std::string handle = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(handle.c_str(), buf, sizeof buf);
    // readlink cuts a long name silently and adds no terminator, so a full buffer is refused;
    // pipes and sockets have names that are no path.
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buf || buf[0] != '/') return std::nullopt;
    return std::string(buf, static_cast<std::size_t>(n));
}

std::optional<MountPlace> placeOf(int fd, const std::string& mountinfoPath) {
    struct stat st {};
    // A removed folder has no links left, and /proc would add " (deleted)" to its name.
    if (::fstat(fd, &st) != 0 || st.st_nlink == 0) return std::nullopt;
    const auto text = readTable(mountinfoPath);
    if (!text) return std::nullopt;
    const auto mount = MountTable::parse(*text).holding(fd);
    // The kernel's own name of the folder, within this process's root as the
    // table's mount points are.
    const auto named = pathOfOpen(fd);
    // Also makes the substr below valid, as the path then begins with the mount point.
    if (!mount || !named || !PathText::isSameOrInside(*named, mount->mountPoint)) return std::nullopt;
    const std::string& path = *named;
    // With root "/alice" mounted at /home/alice, the path /home/alice/docs gives "/docs" and then
    // "/alice/docs". A mount at "/" keeps the whole path, as cutting one character would lose the
    // slash.
    const std::string below = mount->mountPoint == "/" ? path : path.substr(mount->mountPoint.size());
    std::string folder = mount->root == "/" ? below : mount->root + below;
    if (folder.empty()) folder = "/";
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    std::string layers;
    if (mount->fsType == "overlay")
        for (const char* name : {"lowerdir", "upperdir"})
            layers += std::string(name) + "=" + mount->option(name).value_or("") + "\n";
    return MountPlace{mount->source, mount->fsType, folder, layers};
}

bool stillMounted(int fd, const std::string& mountinfoPath) {
    struct statx sx {};
    if (::statx(fd, "", AT_EMPTY_PATH, 0, &sx) != 0) return false;
    // holding() gives none both without an id and without a row, so the missing id must be settled
    // first; otherwise it would read as unmounted.
    if (!mountIdOf(fd)) return true;
    const auto text = readTable(mountinfoPath);
    if (!text) return true;
    return MountTable::parse(*text).holding(fd).has_value();
}

std::optional<std::string> volumeLabel(const std::string& source, const std::string& byLabelFolder) {
    // Sources such as "tmpfs" or "server:/export" are no device path.
    if (source.empty() || source[0] != '/') return std::nullopt;
    auto target = resolved(source);
    if (!target) return std::nullopt;
    DIR* dir = ::opendir(byLabelFolder.c_str());
    if (!dir) return std::nullopt;
    std::optional<std::string> label;
    while (dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        auto dest = resolved(byLabelFolder + "/" + name);
        if (dest && *dest == *target) {
            label = unescapeHex(name);
            break;
        }
    }
    ::closedir(dir);
    return label;
}

}  // namespace kestrova
