/*
 * Builds a read-only index of the applications described by .desktop files. The constructor walks
 * each data folder's applications tree through readFolder, which parses the files, resolves their
 * programs and stamps the folders it visits. Data folders come in order of precedence, and the
 * first file with an id claims it. Afterwards the entries are sorted by id, which find needs for
 * its binary search, and byProgram_ refers to them by position. refreshed compares the sources and
 * stamps and builds a new index when either has changed.
 */
#include "platform/DesktopEntries.h"

#include "platform/Folder.h"
#include "platform/InstalledApps.h"
#include "platform/PathText.h"
#include "platform/SilentMounts.h"
#include "platform/SmallFile.h"

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>

namespace kestrova {

namespace {

// Deep enough for any real menu layout; with each real folder read once, the
// depth only bounds a chain of links to ever new folders.
constexpr int kMaxFolderDepth = 8;
// Links followed while resolving one program, as the kernel allows.
constexpr int kMaxLinks = 40;

// Empty parts are kept: "a::b" gives "a", "" and "b", and an empty text gives one empty part.
// Callers skip the empty ones where they mean nothing.
std::vector<std::string> splitOn(std::string_view text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto end = std::min(text.find(separator, start), text.size());
        parts.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool validKeyName(std::string_view key) {
    if (key.empty()) return false;
    return std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
}

// "Name" or "Name[de_DE@euro]"; the locale part may not be empty.
bool validKey(std::string_view key) {
    const auto open = key.find('[');
    if (open == std::string_view::npos) return validKeyName(key);
    // Refuses "Name[]": the bracket is at 4 and the size is 6, so 4 + 2 >= 6 leaves no room for a
    // locale.
    if (key.back() != ']' || open + 2 >= key.size()) return false;
    // For "Name[de]", 8 - 4 - 2 leaves the two characters between the brackets.
    const auto locale = key.substr(open + 1, key.size() - open - 2);
    if (locale.find_first_of("[] ") != std::string_view::npos) return false;
    return validKeyName(key.substr(0, open));
}

// The value escapes \s \n \t \r \\; any other backslash stays as written
// (Exec's own quoting needs it).
std::string unescapeValue(std::string_view v) {
    std::string out;
    out.reserve(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (v[i] != '\\' || i + 1 == v.size()) {
            out += v[i];
            continue;
        }
        switch (v[i + 1]) {
        case 's': out += ' '; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case '\\': out += '\\'; break;
        default: out += '\\'; out += v[i + 1]; break;
        }
        ++i;
    }
    return out;
}

// Compares the raw text with "true" and "1" exactly; a missing key, or another spelling such as
// "True", is false.
bool booleanValue(const std::map<std::string, std::string, std::less<>>& keys, std::string_view key) {
    const auto it = keys.find(key);
    return it != keys.end() && (it->second == "true" || it->second == "1");
}

// A missing key and an empty value both give an empty string; parse uses keys.contains where the
// difference matters.
std::string stringValue(const std::map<std::string, std::string, std::less<>>& keys, std::string_view key) {
    const auto it = keys.find(key);
    return it == keys.end() ? std::string() : unescapeValue(it->second);
}

// lang_COUNTRY.ENCODING@MODIFIER -> the keys to try, best first.
std::vector<std::string> localeCandidates(const std::string& locale) {
    // These locales mean untranslated text, so no candidates are tried and the plain key is used.
    if (locale.empty() || locale == "C" || locale == "POSIX") return {};
    std::string rest = locale;
    std::string modifier;
    // The modifier is cut off first because it stands after the encoding; cutting at the dot first
    // would lose it.
    if (const auto at = rest.find('@'); at != std::string::npos) {
        modifier = rest.substr(at + 1);
        rest.erase(at);
    }
    if (const auto dot = rest.find('.'); dot != std::string::npos) rest.erase(dot);
    std::string lang = rest;
    std::string country;
    if (const auto us = rest.find('_'); us != std::string::npos) {
        lang = rest.substr(0, us);
        country = rest.substr(us + 1);
    }
    if (lang.empty()) return {};
    std::vector<std::string> out;
    // For "sr_RS.UTF-8@latin" the order is sr_RS@latin, sr_RS, sr@latin, sr.
    if (!country.empty() && !modifier.empty()) out.push_back(lang + "_" + country + "@" + modifier);
    if (!country.empty()) out.push_back(lang + "_" + country);
    if (!modifier.empty()) out.push_back(lang + "@" + modifier);
    out.push_back(lang);
    return out;
}

// The regular-file test matters because execute permission on a folder only means it may be
// entered. stat follows links, so a link to a program passes.
bool isExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Names whose meaning is the reading process's own (its program, its files,
// its descriptors): resolved here they would name Kestrova's, never the
// entry's.
bool isPerProcessPath(std::string_view path) {
    for (const std::string_view own : {"/proc", "/dev/fd", "/dev/stdin", "/dev/stdout", "/dev/stderr"})
        if (PathText::isSameOrInside(path, own)) return true;
    return false;
}

// realpath(3), but empty when any step of the way, a link's target included,
// is a per-process path.
std::string realPathOfOthers(const std::string& path) {
    // Walks the path one component at a time instead of calling realpath, so that each
    // intermediate name can be checked. An empty result also covers a relative path, a missing
    // step, too many links and a file used as a folder.
    if (path.empty() || path.front() != '/') return {};
    std::vector<std::string> pending;  // components still to walk, the next one last
    auto push = [&pending](std::string_view text) {
        // Pushed in reverse so that the first component is at the back, where the loop takes it. A
        // link's target is pushed the same way and is walked before what remained of the path.
        auto parts = splitOn(text, '/');
        for (auto it = parts.rbegin(); it != parts.rend(); ++it)
            if (!it->empty() && *it != ".") pending.push_back(std::move(*it));
    };
    push(path);
    std::string done;  // resolved so far; "" is the root
    int links = 0;
    while (!pending.empty()) {
        const std::string name = std::move(pending.back());
        pending.pop_back();
        if (name == "..") {
            // Drops the last component: "/usr/lib" becomes "/usr". At the root there is no slash
            // to find, so min gives 0 and the root stays the root.
            done.erase(std::min(done.rfind('/'), done.size()));
            continue;
        }
        std::string next = done + "/" + name;
        // Checked before the name is touched, and again for each component a link brings in, so a
        // link into /proc is refused as well.
        if (isPerProcessPath(next)) return {};
        struct stat st {};
        if (::lstat(next.c_str(), &st) != 0) return {};
        if (S_ISLNK(st.st_mode)) {
            char target[PATH_MAX];
            const ssize_t n = ::readlink(next.c_str(), target, sizeof target);
            // readlink neither ends the text with a null nor reports truncation, so a completely
            // filled buffer is treated as a target that did not fit.
            if (++links > kMaxLinks || n <= 0 || n == static_cast<ssize_t>(sizeof target)) return {};
            // An absolute target starts again from the root. A relative one continues from the
            // folder holding the link, since the link's own name was not added to done: with done
            // "/usr/bin", a link to "../lib/vim" leads to "/usr/lib/vim".
            if (target[0] == '/') done.clear();
            push(std::string_view(target, static_cast<std::size_t>(n)));
            continue;
        }
        if (!S_ISDIR(st.st_mode) && !pending.empty()) return {};  // a file cannot hold more
        done = std::move(next);
    }
    return done.empty() ? "/" : done;
}

// A folder's children, name and whether each is a folder (links followed),
// in name order; at most `budget` names are looked at, and each one looked
// at is taken from it.
std::vector<std::pair<std::string, bool>> sortedChildren(const std::string& folder, std::size_t& budget) {
    // An empty list also stands for a folder that could not be opened. A child that cannot be
    // examined is skipped without ending the listing, but it has already used up one of the
    // budget.
    std::vector<std::pair<std::string, bool>> out;
    const Folder listed = Folder::open(folder);
    if (!listed) return out;
    FolderReader().forEach(listed, [&](const char* n) {
        if (budget == 0) return false;
        --budget;
        struct stat st {};
        // A link is followed, but not into a mount that did not answer.
        if (::fstatat(listed.fd(), n, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            (S_ISLNK(st.st_mode) && SilentMounts::passesOver(folder + "/" + n)) ||
            ::fstatat(listed.fd(), n, &st, 0) != 0)
            return true;
        if (S_ISDIR(st.st_mode) || S_ISREG(st.st_mode)) out.emplace_back(n, S_ISDIR(st.st_mode));
        return true;
    });
    // The file system lists names in no fixed order, and the first file with an id wins, so
    // sorting keeps the outcome stable. Folder "a" holding "b.desktop" and the file "a-b.desktop"
    // both give the id "a-b"; "a" sorts first, so the nested file owns it.
    std::sort(out.begin(), out.end());
    return out;
}

bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

// The order is the precedence: the user's own folder, then the system's, then the Flatpak and snap
// exports. readFolder gives an id to the first file found, so moving a folder here changes which
// file wins.
std::vector<std::string> DesktopEntries::dataFoldersFor(const std::string& home, const std::string& xdgDataHome,
                                                        const std::string& xdgDataDirs,
                                                        const std::string& systemRoot) {
    std::vector<std::string> folders;
    auto add = [&](std::string folder) {
        if (folder.empty() || folder.front() != '/') return;
        // Trimmed before the comparison, so "/usr/share/" and "/usr/share" count as one folder,
        // kept at its earlier place.
        folder = PathText::withoutTrailingSlashes(std::move(folder));
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
    };
    // A relative XDG_DATA_HOME is treated like an unset one.
    add(!xdgDataHome.empty() && xdgDataHome.front() == '/' ? xdgDataHome : home + "/.local/share");
    bool anyDir = false;
    for (const auto& dir : splitOn(xdgDataDirs, ':')) {
        if (dir.empty() || dir.front() != '/') continue;
        anyDir = true;
        add(dir);
    }
    // The defaults stand in only when the list names no absolute folder; one valid entry is enough
    // to leave them out.
    if (!anyDir) {
        add("/usr/local/share");
        add("/usr/share");
    }
    add(home + "/.local/share/flatpak/exports/share");
    add(systemRoot + "/var/lib/flatpak/exports/share");
    add(systemRoot + "/var/lib/snapd/desktop");
    return folders;
}

// The first variable that is set and not empty decides; an empty one is passed over like an unset
// one.
std::string DesktopEntries::messagesLocale(const char* lcAll, const char* lcMessages, const char* lang) {
    for (const char* v : {lcAll, lcMessages, lang})
        if (v && *v) return v;
    return {};
}

// Splits an Exec line into arguments and drops its field codes. An argument made of nothing but
// field codes disappears, while one written as "" stays as an empty argument. So app --name="My
// App" %U "" gives app, --name=My App and an empty string, and --file=%f gives --file=.
std::optional<std::vector<std::string>> DesktopEntries::splitExec(std::string_view exec) {
    std::vector<std::string> args;
    std::string current;
    bool inArgument = false;
    bool quoted = false;
    bool hadFieldCode = false;
    auto finish = [&] {
        if (inArgument && !(current.empty() && hadFieldCode)) args.push_back(current);
        current.clear();
        inArgument = false;
        hadFieldCode = false;
    };
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (quoted) {
            if (c == '"') {
                // A closing quote does not end the argument: text that follows without a blank
                // joins it, as in "a"b, which gives ab.
                quoted = false;
            } else if (c == '\\' && i + 1 < exec.size() &&
                       std::string_view("\"`$\\").find(exec[i + 1]) != std::string_view::npos) {
                // Inside quotes a backslash is dropped only before a double quote, backtick,
                // dollar sign or backslash; before other characters it stays.
                current += exec[++i];
            } else if (c == '%' && i + 1 < exec.size()) {
                // Field codes mean the same inside quotes; "%%" is a percent sign.
                if (exec[i + 1] == '%') current += '%';
                else hadFieldCode = true;
                ++i;
            } else {
                current += c;
            }
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\n') {
            finish();
        } else if (c == '"') {
            quoted = true;
            // Marks an argument as begun even when nothing stands between the quotes, which is how
            // finish knows to keep an empty one.
            inArgument = true;
        } else if (c == '%' && i + 1 < exec.size()) {
            inArgument = true;
            if (exec[i + 1] == '%') current += '%';
            else hadFieldCode = true;
            ++i;
        } else {
            current += c;
            inArgument = true;
        }
    }
    // An unclosed quote makes the whole line invalid, and parse then refuses the entry.
    if (quoted) return std::nullopt;
    // The last argument has no blank after it to end it.
    finish();
    return args;
}

// Returns the path as found, with its links unresolved. A name containing a slash is not searched
// for and must be absolute; a bare name is tried in each absolute folder in order. The file must
// be executable and must also resolve without passing through a per-process path.
std::string DesktopEntries::findInPath(const std::string& name, const std::string& pathList) {
    if (name.empty()) return {};
    auto usable = [](const std::string& path) {
        return isExecutableFile(path) && !realPathOfOthers(path).empty();
    };
    if (name.find('/') != std::string::npos)
        return name.front() == '/' && usable(name) ? name : std::string();
    for (const auto& dir : splitOn(pathList, ':')) {
        if (dir.empty() || dir.front() != '/') continue;  // never the working folder
        const auto candidate = PathText::withoutTrailingSlashes(dir) + "/" + name;
        if (usable(candidate)) return candidate;
    }
    return {};
}

// Following the links gives different names for one program the same path, so byProgram_ can group
// their entries.
std::string DesktopEntries::resolveProgram(const std::string& name, const std::string& pathList) {
    const auto found = findInPath(name, pathList);
    return found.empty() ? found : realPathOfOthers(found);
}

// Strict about form: a malformed group header, a line without '=' or an invalid key refuses the
// whole file, even in a group whose values are not used. An entry also needs the type Application,
// a name, and either a command or D-Bus activation.
std::optional<DesktopEntry> DesktopEntries::parse(std::string_view text, const std::string& locale) {
    std::map<std::string, std::string, std::less<>> keys;  // of the [Desktop Entry] group
    std::string group;
    bool sawGroup = false;
    for (auto line : splitOn(text, '\n')) {
        std::string_view l = line;
        // Accepts files with Windows line ends; trimmed removes only blanks and tabs.
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        const auto t = trimmed(l);
        if (t.empty() || t.front() == '#') continue;
        if (t.front() == '[') {
            if (t.back() != ']' || t.size() < 3) return std::nullopt;
            const auto name = t.substr(1, t.size() - 2);
            if (name.find_first_of("[]") != std::string_view::npos) return std::nullopt;
            // The first group has to be [Desktop Entry], and the next check refuses a second one,
            // so keys comes from a single group.
            if (!sawGroup && name != "Desktop Entry") return std::nullopt;
            if (sawGroup && name == "Desktop Entry") return std::nullopt;
            group = name;
            sawGroup = true;
            continue;
        }
        const auto eq = t.find('=');
        if (!sawGroup || eq == std::string_view::npos) return std::nullopt;
        const auto key = trimmed(t.substr(0, eq));
        if (!validKey(key)) return std::nullopt;
        // Keys of other groups, such as actions, would otherwise overwrite the main entry's Name
        // or Exec.
        if (group != "Desktop Entry") continue;
        // Only the front needs trimming, because t has already lost its trailing blanks.
        auto value = t.substr(eq + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        keys[std::string(key)] = std::string(value);  // a repeated key: the last one, as GLib reads it
    }
    if (!sawGroup || stringValue(keys, "Type") != "Application") return std::nullopt;

    DesktopEntry e;
    // With the locale de_DE.UTF-8, "Name" is looked up as Name[de_DE], then Name[de], then plain
    // Name. The first key present is taken, even if its value is empty.
    const auto localised = [&](const std::string& key) {
        for (const auto& candidate : localeCandidates(locale))
            if (const auto it = keys.find(key + "[" + candidate + "]"); it != keys.end())
                return unescapeValue(it->second);
        return stringValue(keys, key);
    };
    e.name = localised("Name");
    if (e.name.empty()) return std::nullopt;
    e.genericName = localised("GenericName");
    e.dbusActivatable = booleanValue(keys, "DBusActivatable");
    if (keys.contains("Exec")) {
        // Two layers of escaping are undone in this order: stringValue first turns a double
        // backslash before a dollar sign into one, then splitExec removes that one inside quotes
        // and leaves the plain dollar sign.
        auto args = splitExec(stringValue(keys, "Exec"));
        if (!args) return std::nullopt;
        e.exec = std::move(*args);
    }
    if (e.exec.empty() && !e.dbusActivatable) return std::nullopt;
    e.tryExec = stringValue(keys, "TryExec");
    e.icon = stringValue(keys, "Icon");
    e.startupWmClass = stringValue(keys, "StartupWMClass");
    // Anything but a Flatpak id would name a path of its own.
    if (auto id = stringValue(keys, "X-Flatpak"); InstalledApps::isFlatpakID(id)) e.flatpakId = std::move(id);
    // These lists usually end in a semicolon, which leaves an empty last part to skip.
    for (auto& c : splitOn(stringValue(keys, "Categories"), ';'))
        if (!c.empty()) e.categories.push_back(std::move(c));
    for (auto& m : splitOn(stringValue(keys, "MimeType"), ';'))
        if (!m.empty()) e.mimeTypes.push_back(std::move(m));
    for (auto& d : splitOn(stringValue(keys, "OnlyShowIn"), ';'))
        if (!d.empty()) e.onlyShowIn.push_back(std::move(d));
    e.noDisplay = booleanValue(keys, "NoDisplay");
    e.terminal = booleanValue(keys, "Terminal");
    e.hidden = booleanValue(keys, "Hidden");
    return e;
}

// stale calls this again later and compares the result with the stored one, so both are taken
// under the same rules.
DesktopEntries::FolderStamp DesktopEntries::stamp(const std::string& folder) {
    FolderStamp s;
    s.folder = folder;
    struct stat st {};
    // One in a mount that did not answer reads as missing until it answers.
    if (!SilentMounts::passesOver(folder) && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        s.present = true;
        s.mtime = st.st_mtim;
    }
    return s;
}

// Reads one folder and, through recursion, those below it. The folders seen, the ids taken and the
// names left are shared through reading across all data folders, so an id found earlier is also
// closed to later ones.
void DesktopEntries::readFolder(const std::string& folder, const std::string& idPrefix, int depth,
                                Reading& reading) {
    struct stat st {};
    if (SilentMounts::passesOver(folder) || ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        // Only a missing applications folder is watched for its arrival.
        if (depth == 0) stamps_.push_back(stamp(folder));
        return;
    }
    // A link back to a folder already read (".", a parent, two links to each
    // other) is not read again: each real folder once.
    if (!reading.folders.emplace(st.st_dev, st.st_ino).second) return;
    // Taken before the listing, so a name added while the folder is being read moves its time past
    // the stamp and stale can notice it.
    stamps_.push_back(stamp(folder));
    auto& ids = reading.ids;
    for (const auto& [name, isFolder] : sortedChildren(folder, reading.namesLeft)) {
        const auto path = folder + "/" + name;
        if (isFolder) {
            // Subfolder names become part of the id: kde/foo.desktop gets the id "kde-foo".
            if (depth < kMaxFolderDepth) readFolder(path, idPrefix + name + "-", depth + 1, reading);
            continue;
        }
        // The suffix is 8 characters long, so a file named just ".desktop" would have an empty id.
        if (!endsWith(name, ".desktop") || name.size() == 8) continue;
        std::string id = idPrefix + name.substr(0, name.size() - 8);
        // The first file with an id owns it, even when it turns out unusable.
        if (!ids.insert(id).second) continue;
        const auto text = SmallFile::read(path, kFileCap);
        if (!text) continue;
        auto entry = parse(*text, sources_.locale);
        // The id is already claimed here, so a hidden entry in the user's folder also hides the
        // system's entry of the same id.
        if (!entry || entry->hidden) continue;
        entry->id = std::move(id);
        entry->file = path;
        // TryExec is preferred over the first word of Exec. An entry with neither, started over
        // D-Bus, gets an empty program and is still kept.
        entry->program =
            resolveProgram(!entry->tryExec.empty() ? entry->tryExec : (entry->exec.empty() ? "" : entry->exec[0]),
                           sources_.path);
        entries_.push_back(std::move(*entry));
    }
}

DesktopEntries::DesktopEntries(Sources sources, std::size_t nameCap) : sources_(std::move(sources)) {
    Reading reading;
    // One allowance for the whole walk, not one for each data folder; once it is used up, no
    // further names are read.
    reading.namesLeft = nameCap;
    for (const auto& data : sources_.dataFolders) {
        const auto root = PathText::withoutTrailingSlashes(data) + "/applications";
        readFolder(root, "", 0, reading);
    }
    // Has to come before byProgram_ is filled, since that map stores positions in entries_. Ids
    // are unique by now, so the order is fully determined.
    std::sort(entries_.begin(), entries_.end(),
              [](const DesktopEntry& a, const DesktopEntry& b) { return a.id < b.id; });
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (!entries_[i].program.empty()) byProgram_[entries_[i].program].push_back(i);
}

// The pointer refers into entries_ and is valid only as long as this index exists.
const DesktopEntry* DesktopEntries::find(std::string_view id) const {
    const auto it = std::lower_bound(entries_.begin(), entries_.end(), id,
                                     [](const DesktopEntry& e, std::string_view v) { return e.id < v; });
    return it != entries_.end() && it->id == id ? &*it : nullptr;
}

// Expects a path with its links resolved, as resolveProgram returns it; a link's own path would
// not match. The results come in id order, and the pointers live as long as this index.
std::vector<const DesktopEntry*> DesktopEntries::withProgram(const std::string& program) const {
    std::vector<const DesktopEntry*> out;
    if (const auto it = byProgram_.find(program); it != byProgram_.end())
        for (const auto i : it->second) out.push_back(&entries_[i]);
    return out;
}

std::vector<std::string> DesktopEntries::watchedFolders() const {
    std::vector<std::string> out;
    out.reserve(stamps_.size());
    for (const auto& s : stamps_) out.push_back(s.folder);
    return out;
}

// Compares whether each folder exists and its modification time to the nanosecond. A folder's time
// moves when a name in it is added, removed or renamed, and an applications folder that was
// missing counts as changed once it appears.
bool DesktopEntries::stale() const {
    for (const auto& s : stamps_) {
        const auto now = stamp(s.folder);
        if (now.present != s.present || now.mtime.tv_sec != s.mtime.tv_sec || now.mtime.tv_nsec != s.mtime.tv_nsec)
            return true;
    }
    return false;
}

// Returns the same pointer when nothing changed, so a caller can tell by comparing pointers.
// Otherwise a new index is built and the old one is left untouched for whoever still holds it; a
// null current simply leads to the first build.
std::shared_ptr<const DesktopEntries> DesktopEntries::refreshed(std::shared_ptr<const DesktopEntries> current,
                                                               const Sources& sources) {
    if (current && current->sources() == sources && !current->stale()) return current;
    return std::make_shared<const DesktopEntries>(sources);
}

}  // namespace kestrova
