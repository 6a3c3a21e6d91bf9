#pragma once

#include <sys/types.h>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrova {

// One application of the freedesktop catalogue: a "Type=Application" desktop
// entry that is not Hidden.
struct DesktopEntry {
    std::string id;    // desktop id without ".desktop": "firefox-esr", "org.xfce.mousepad"
    std::string file;  // absolute path of the .desktop file
    std::string name;  // Name, localised
    std::string genericName;  // GenericName, localised; may be empty
    std::vector<std::string> exec;  // Exec split into arguments, field codes removed; empty without Exec
    std::string tryExec;            // TryExec as written
    std::string program;  // TryExec, else exec[0], through PATH with every link resolved; empty when missing
    std::string icon;     // Icon: a theme name or an absolute path
    std::string startupWmClass;
    std::vector<std::string> categories;
    std::vector<std::string> mimeTypes;   // MimeType: the kinds of file it opens
    std::vector<std::string> onlyShowIn;  // OnlyShowIn: the desktops it belongs to
    std::string flatpakId;  // X-Flatpak
    bool noDisplay = false;
    bool terminal = false;  // Terminal: runs inside a terminal emulator
    bool hidden = false;  // always false in a catalogue: a hidden id is removed
    bool dbusActivatable = false;
    bool operator==(const DesktopEntry&) const = default;
};

// The desktop entries of the data folders, read once. Later data folders
// never replace an id an earlier one has; a hidden entry removes its id. A
// malformed file, one that cannot be read or one over kFileCap is skipped.
// Links to folders are followed, but each real folder is read once, at most
// eight folders deep, and no more than kNameCap names are looked at in all.
// Immutable once read: `stale()` tells when an applications folder changed
// and a fresh catalogue should be read.
class DesktopEntries {
public:
    static constexpr std::size_t kFileCap = 1024 * 1024;
    // A real system has about a thousand.
    static constexpr std::size_t kNameCap = 50'000;

    struct Sources {
        std::vector<std::string> dataFolders;  // in precedence order; "applications/" below each
        std::string locale;                    // LC_ALL, else LC_MESSAGES, else LANG ("" or "C": none)
        std::string path;                      // PATH, ":"-separated
        bool operator==(const Sources&) const = default;
    };

    // $XDG_DATA_HOME, each of $XDG_DATA_DIRS (default /usr/local/share and
    // /usr/share; relative ones ignored), then the Flatpak export folders and
    // the Snap desktop folder when not named yet. `systemRoot` prefixes
    // /var/lib so tests can move it.
    static std::vector<std::string> dataFoldersFor(const std::string& home, const std::string& xdgDataHome,
                                                   const std::string& xdgDataDirs,
                                                   const std::string& systemRoot = "");
    // The first non-empty of the three, as the C library chooses LC_MESSAGES.
    static std::string messagesLocale(const char* lcAll, const char* lcMessages, const char* lang);

    explicit DesktopEntries(Sources sources, std::size_t nameCap = kNameCap);

    const Sources& sources() const { return sources_; }
    const std::vector<std::string>& dataFolders() const { return sources_.dataFolders; }
    // In id order.
    const std::vector<DesktopEntry>& entries() const { return entries_; }
    const DesktopEntry* find(std::string_view id) const;
    // The entries whose resolved program is `program`, in id order.
    std::vector<const DesktopEntry*> withProgram(const std::string& program) const;

    // True when an applications folder (or one below it) was added, removed
    // or modified since this catalogue was read.
    bool stale() const;
    // The folders `stale()` looks at: each folder read, and each missing
    // applications folder.
    std::vector<std::string> watchedFolders() const;
    // This catalogue when still fresh, else a newly read one.
    static std::shared_ptr<const DesktopEntries> refreshed(std::shared_ptr<const DesktopEntries> current,
                                                           const Sources& sources);

    // Parsers, public for tests. `parse` gives none for a malformed text, a
    // missing Name, another Type, or Exec with an unclosed quote.
    static std::optional<DesktopEntry> parse(std::string_view text, const std::string& locale);
    // Exec split by the quoting rules (value escapes already undone), field
    // codes dropped and "%%" made "%"; none when a quote is left open.
    static std::optional<std::vector<std::string>> splitExec(std::string_view exec);
    // `name` through `pathList` when it has no "/", then every link resolved;
    // empty when there is no such executable file.
    static std::string resolveProgram(const std::string& name, const std::string& pathList);
    // `name` itself when absolute, else the first executable file of that
    // name in `pathList`; links kept. Empty when there is none. A path that
    // is, or leads through a link to, a per-process one (/proc, /dev/fd,
    // /dev/stdin…) is no program: it would name the reader's own files.
    static std::string findInPath(const std::string& name, const std::string& pathList);

private:
    struct FolderStamp {
        std::string folder;
        bool present = false;
        struct timespec mtime {};
    };
    struct Reading {
        std::set<std::string> ids;
        std::set<std::pair<dev_t, ino_t>> folders;  // the real folders read
        std::size_t namesLeft = 0;
    };
    void readFolder(const std::string& folder, const std::string& idPrefix, int depth, Reading& reading);
    static FolderStamp stamp(const std::string& folder);

    Sources sources_;
    std::vector<DesktopEntry> entries_;
    std::vector<FolderStamp> stamps_;
    std::map<std::string, std::vector<std::size_t>> byProgram_;  // indexes into entries_
};

}  // namespace kestrova
