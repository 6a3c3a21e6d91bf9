/*
 * Gathers the mount points that fstab, pam_mount and systemd units declare, each with the file
 * that declares it, and tells which of them are plain folders with nothing mounted at present. The
 * way in is now(): it stamps the sources, compares that with the cached stamp and, on a
 * difference, has readDeclared run the three from... parsers, which work on text alone. The cache
 * is shared by the whole process and guarded by one lock. Callers get a shared pointer to a
 * constant result, so what they hold stays valid after a reload or a call of use().
 */
#include "platform/DeclaredMounts.h"

#include "platform/Folder.h"
#include "platform/PathText.h"
#include "platform/SmallFile.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <mutex>
#include <tuple>

namespace kestrova {

namespace {

// No newline, since lines are split first; the carriage return makes files with CRLF line ends
// read the same.
constexpr std::string_view kDeclaredBlank = " \t\r";

std::string_view blankTrimmed(std::string_view text) {
    const auto first = text.find_first_not_of(kDeclaredBlank);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kDeclaredBlank) - first + 1);
}

// Passes views into `text`, so they last as long as it does. Blank lines are passed as empty
// views, but a final newline adds none: "a\n\nb\n" gives "a", "" and "b".
template <typename Each>
void eachTrimmedLine(std::string_view text, Each each) {
    while (!text.empty()) {
        const auto end = text.find('\n');
        each(blankTrimmed(text.substr(0, end)));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}

// An absolute path as a declaration gives it; none where it is not one.
std::optional<std::string> declaredPoint(std::string path) {
    // Dropping trailing slashes makes "/mnt/data/" and "/mnt/data" the same key, which the exact
    // lookup in standsEmpty relies on.
    if (path.empty() || path.front() != '/') return std::nullopt;
    return PathText::withoutTrailingSlashes(std::move(path));
}

// One pass from left to right, so replaced text is not read again: "&amp;lt;" becomes "&lt;", not
// "<".
std::string xmlUnescaped(std::string_view text) {
    std::string out;
    while (!text.empty()) {
        const auto amp = text.find('&');
        out += text.substr(0, amp);
        if (amp == std::string_view::npos) break;
        text.remove_prefix(amp);
        bool known = false;
        static constexpr std::pair<std::string_view, char> kEntities[] = {
            {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}};
        for (const auto& [entity, c] : kEntities)
            if (text.substr(0, entity.size()) == entity) {
                out += c;
                text.remove_prefix(entity.size());
                known = true;
                break;
            }
        // An entity not in the table, such as a numeric one, stays as written. Stepping over its
        // "&" keeps the loop moving.
        if (!known) {
            out += '&';
            text.remove_prefix(1);
        }
    }
    return out;
}

// What changes when a source is edited: its time, size and inode.
using SourcesStamp = std::vector<std::tuple<std::int64_t, long, std::int64_t, std::uint64_t>>;

SourcesStamp sourcesStamp(const DeclaredMounts::Sources& s) {
    SourcesStamp stamp;
    const auto add = [&stamp](const std::string& path) {
        struct stat st {};
        // A missing source is stamped as zeros, so its appearing or vanishing changes the stamp
        // too. For unit folders the folder itself is stamped, whose time changes when an entry is
        // added, renamed or removed.
        if (::stat(path.c_str(), &st) != 0) st = {};
        stamp.emplace_back(st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_size, st.st_ino);
    };
    add(s.fstab);
    add(s.pamMount);
    for (const auto& folder : s.unitFolders) add(folder);
    return stamp;
}

// A source that is missing or cannot be read adds nothing and does not stop the others.
DeclaredMounts::Points readDeclared(const DeclaredMounts::Sources& s) {
    DeclaredMounts::Points points;
    if (const auto text = SmallFile::read(s.fstab, SmallFile::kDocumentCap))
        for (auto& p : DeclaredMounts::fromFstab(*text)) points.emplace(std::move(p), s.fstab);
    if (const auto text = SmallFile::read(s.pamMount, SmallFile::kDocumentCap))
        for (auto& p : DeclaredMounts::fromPamMount(*text, s.user, s.home))
            points.emplace(std::move(p), s.pamMount);
    for (const auto& folder : s.unitFolders) {
        DIR* dir = ::opendir(folder.c_str());
        if (!dir) continue;
        std::vector<std::string> units;
        while (const dirent* e = ::readdir(dir)) {
            const std::string_view name = e->d_name;
            for (const std::string_view kind : {".mount", ".automount"})
                if (name.size() > kind.size() && name.substr(name.size() - kind.size()) == kind)
                    units.emplace_back(name);
        }
        ::closedir(dir);
        // readdir gives names in no fixed order; sorting makes repeated reads take the units in
        // the same sequence.
        std::sort(units.begin(), units.end());
        for (const auto& unit : units) {
            const std::string path = PathText::joined(folder, unit);
            if (const auto text = SmallFile::read(path, SmallFile::kShortTextCap))
                if (auto p = DeclaredMounts::fromUnit(*text)) points.emplace(std::move(*p), path);
        }
    }
    return points;
}

// `lock` guards the other fields. `chosen` is empty until use() or the first now() fills it;
// `stamp` describes the sources as they were when `points` was read, so the two are set and
// dropped together.
struct DeclaredCache {
    std::mutex lock;
    std::optional<DeclaredMounts::Sources> chosen;
    std::optional<SourcesStamp> stamp;
    std::shared_ptr<const DeclaredMounts::Points> points;
};

DeclaredCache& declaredCache() {
    static DeclaredCache c;
    return c;
}

}  // namespace

DeclaredMounts::Sources DeclaredMounts::system() {
    Sources s;
    s.fstab = "/etc/fstab";
    // The administrator's units, the runtime ones and the generators' (fstab's
    // among them); not the vendor's, which a distribution ships whether or not
    // they are enabled, and only for the system's own folders.
    s.unitFolders = {"/etc/systemd/system", "/run/systemd/system", "/run/systemd/generator",
                     "/run/systemd/generator.late"};
    s.pamMount = "/etc/security/pam_mount.conf.xml";
    // pam_mount's "~" is the passwd entry's folder, whatever HOME says.
    passwd entry{}, *found = nullptr;
    std::vector<char> buffer(16384);
    // The call also returns 0 when there is no entry, leaving `found` null. User and home then
    // stay empty, and fromPamMount skips volumes that need the home folder. The strings point into
    // `buffer`, so they are copied.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
        s.user = found->pw_name ? found->pw_name : "";
        s.home = found->pw_dir ? found->pw_dir : "";
    }
    return s;
}

// Nothing given means that the next now() goes back to system(). Dropping the stamp and the points
// forces a fresh read in either case.
void DeclaredMounts::use(std::optional<Sources> sources) {
    DeclaredCache& c = declaredCache();
    std::lock_guard guard(c.lock);
    c.chosen = std::move(sources);
    c.stamp.reset();
    c.points.reset();
}

std::shared_ptr<const DeclaredMounts::Points> DeclaredMounts::now() {
    DeclaredCache& c = declaredCache();
    // Held during the file reads as well, so threads arriving together wait for one read instead
    // of each doing their own.
    std::lock_guard guard(c.lock);
    if (!c.chosen) c.chosen = system();
    // Taken before the sources are read: a change made during the read leaves an older stamp
    // behind, and the next call reads again.
    SourcesStamp stamp = sourcesStamp(*c.chosen);
    if (!c.points || stamp != c.stamp) {
        c.points = std::make_shared<const Points>(readDeclared(*c.chosen));
        c.stamp = std::move(stamp);
    }
    return c.points;
}

// With "/mnt/nas" declared in /etc/fstab but not mounted, "/mnt/nas/docs" gives {"/mnt/nas",
// "/etc/fstab"}. The first match in the map's order is returned, which need not be the nearest one
// above `path`.
std::optional<std::pair<std::string, std::string>> DeclaredMounts::emptyAtOrAbove(const std::string& path) {
    const auto declared = now();
    for (const auto& [at, by] : *declared) {
        // The root is left out because every absolute path lies inside it.
        if (at == "/" || !PathText::isSameOrInside(path, at)) continue;
        const auto st = Folder::statMountPoint(at);
        if (st && st->isFolder() && !st->mountRoot) return std::pair{at, by};
    }
    return std::nullopt;
}

// Looks for exactly `path`, not for folders above it, and asks the open folder rather than the
// path whether something is mounted there. A failed stat counts as not empty. The caller passes
// the points, so several folders can be checked against one result of now().
bool DeclaredMounts::standsEmpty(const Points& declared, const std::string& path, const Folder& folder) {
    if (!declared.count(path)) return false;
    const auto st = folder.stat("", StatWant::type);
    return st && !st->mountRoot;
}

std::vector<std::string> DeclaredMounts::fromFstab(std::string_view text) {
    std::vector<std::string> points;
    eachTrimmedLine(text, [&points](std::string_view line) {
        if (line.empty() || line.front() == '#') return;
        std::vector<std::string_view> fields;
        // Only the first three fields matter: device, mount point and type. Trimming after each
        // one swallows runs of blanks. Escapes are undone after the split, since a decoded blank
        // would cut the field in two: "/mnt/My\040Disk" stays one field and becomes "/mnt/My
        // Disk".
        while (!line.empty() && fields.size() < 3) {
            const auto end = line.find_first_of(kDeclaredBlank);
            fields.push_back(line.substr(0, end));
            if (end == std::string_view::npos) break;
            line = blankTrimmed(line.substr(end));
        }
        // Swap is not mounted on a folder. A mount point written as "none" is dropped by
        // declaredPoint, as it does not begin with a slash.
        if (fields.size() < 3 || fields[2] == "swap") return;
        // Blanks and backslashes in it are written \040, \011, \134.
        if (auto p = declaredPoint(PathText::undoOctalEscapes(fields[1]))) points.push_back(std::move(*p));
    });
    return points;
}

// The last usable `Where` wins, and a later one that is not an absolute path clears the result.
std::optional<std::string> DeclaredMounts::fromUnit(std::string_view text) {
    std::optional<std::string> where;
    std::string_view section;
    eachTrimmedLine(text, [&](std::string_view line) {
        if (line.empty() || line.front() == '#' || line.front() == ';') return;
        if (line.front() == '[') {
            // A view into `text`, not into a copy, so it is still valid for the lines that follow.
            section = line;
            return;
        }
        if (section != "[Mount]" && section != "[Automount]") return;
        const auto eq = line.find('=');
        if (eq == std::string_view::npos || blankTrimmed(line.substr(0, eq)) != "Where") return;
        const std::string_view value = blankTrimmed(line.substr(eq + 1));
        // Specifiers and quotes would need systemd's own expansion.
        if (value.find_first_of("%\"'\\") != std::string_view::npos) return;
        where = declaredPoint(std::string(value));
    });
    return where;
}

// A small scanner, not an XML parser: it removes comments, collects the attributes of each volume
// element, then keeps those that apply to `user`. For user "u1" with home "/home/u1", a mountpoint
// of "~/%(USER)-nas" gives "/home/u1/u1-nas".
std::vector<std::string> DeclaredMounts::fromPamMount(std::string_view text, const std::string& user,
                                                      const std::string& home) {
    std::string plain;  // without comments: the shipped file holds its examples in them
    while (!text.empty()) {
        const auto open = text.find("<!--");
        plain += text.substr(0, open);
        if (open == std::string_view::npos) break;
        const auto close = text.find("-->", open + 4);
        // A comment that is never closed swallows the rest of the text.
        if (close == std::string_view::npos) break;
        text.remove_prefix(close + 3);
    }
    std::vector<std::string> points;
    std::string_view rest = plain;
    while (true) {
        const auto at = rest.find("<volume");
        if (at == std::string_view::npos) break;
        rest.remove_prefix(at + 7);
        // The name must end here, or a longer one such as "<volumes" would be taken for a volume.
        if (rest.empty() || (rest.front() != ' ' && rest.front() != '\t' && rest.front() != '\n' &&
                             rest.front() != '/' && rest.front() != '>'))
            continue;
        std::map<std::string, std::string, std::less<>> attrs;
        bool selfClosing = false;
        while (true) {
            // With only blanks left the search gives npos, which the minimum turns into an empty
            // rest.
            rest = rest.substr(std::min(rest.size(), rest.find_first_not_of(" \t\r\n")));
            if (rest.empty()) break;
            if (rest.front() == '>') break;
            if (rest.substr(0, 2) == "/>") {
                selfClosing = true;
                break;
            }
            // The value must follow the equals sign directly, in quotes; any other form ends the
            // scan with `selfClosing` unset, so the volume is skipped. Searching for the same
            // quote lets a value contain ">" or "/>".
            const auto eq = rest.find('=');
            if (eq == std::string_view::npos || eq + 1 >= rest.size()) break;
            const char quote = rest[eq + 1];
            if (quote != '"' && quote != '\'') break;
            const auto end = rest.find(quote, eq + 2);
            if (end == std::string_view::npos) break;
            attrs[std::string(blankTrimmed(rest.substr(0, eq)))] =
                xmlUnescaped(rest.substr(eq + 2, end - eq - 2));
            rest.remove_prefix(end + 1);
        }
        // Conditions beyond a user's name (uid, groups, nested ones) are
        // left out: whether they take this user is not clear here.
        if (!selfClosing) continue;
        if (attrs.count("uid") || attrs.count("gid") || attrs.count("pgrp") || attrs.count("sgrp")) continue;
        // Without a `user` attribute, or with "*", the volume applies to everybody.
        if (const auto who = attrs.find("user");
            who != attrs.end() && who->second != "*" && who->second != user)
            continue;
        const auto mp = attrs.find("mountpoint");
        std::string path = mp == attrs.end() ? "~" : mp->second;
        // Only "~" alone or before a slash means this home. "~other/x" is left as it is, and
        // declaredPoint then refuses it.
        if (!path.empty() && path.front() == '~' && (path.size() == 1 || path[1] == '/')) {
            if (home.empty()) continue;
            path = home + path.substr(1);
        }
        for (std::size_t at = path.find("%(USER)"); at != std::string::npos; at = path.find("%(USER)", at)) {
            path.replace(at, 7, user);
            // Goes on behind the inserted name, so a name that itself held the pattern could not
            // keep the loop running for ever.
            at += user.size();
        }
        // Another variable is still in the path, so the real folder is not known and the volume is
        // left out.
        if (path.find("%(") != std::string::npos) continue;
        if (auto p = declaredPoint(std::move(path))) points.push_back(std::move(*p));
    }
    return points;
}

}  // namespace kestrova
