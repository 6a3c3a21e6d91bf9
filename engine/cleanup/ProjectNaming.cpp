/*
 * Derives the names, owners and dates shown for projects from paths, processes and note texts. Git
 * roots give folder names, and sibling roots may share a group name. Editors are recognised by
 * executable path first, then by desktop id, with window classes as a further source for running
 * applications; the JetBrains table is consulted after the table of other editors. ProcessApps
 * climbs from a process through its parents to the application that owns it, and sharedPackages
 * weighs package folders that several applications of a card have in common. Overloads that lack a
 * home, a time or a measure supply the real one and forward.
 */
#include "engine/cleanup/ProjectNaming.h"

#include "core/CalendarDay.h"
#include "core/FS.h"
#include "core/Fmt.h"
#include "core/Num.h"
#include "core/Text.h"
#include "core/Units.h"
#include "engine/cleanup/CatalogueSource.h"
#include "engine/monitor/KnownApps.h"
#include "engine/monitor/RunningApp.h"
#include "platform/PathText.h"

#include <algorithm>
#include <set>

namespace kestrova::Projects {

namespace {
constexpr int kGitLevels = 10;
// The saving has to exceed this; exactly 300 MB is not reported.
constexpr std::int64_t kMinSaving = 300 * MB;
constexpr std::size_t kMinCommon = 20;
constexpr std::size_t kMinApps = 3;

// The start of the calendar day `days` before the one holding `now`.
Date dayStart(Date now, int days) { return localDayStart(now, days).value_or(now - 86'400.0 * days); }

// Gregorian rule: 2000 is a leap year, 1900 is not.
bool leapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
// The month must be 1 to 12, since it indexes the table directly.
int daysIn(int year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && leapYear(year) ? 29 : kDays[month - 1];
}

// "MMM d" or "MMM d, yyyy" with English month names; the whole text must match.
struct ReadDay {
    int month = 0;
    int day = 0;
    // Empty for the short form, which leaves lastChange to work out the year.
    std::optional<int> year;
};
// The number of words selects the form: two for "Mar 5", three for "Mar 5, 2024", where the comma
// is required.
std::optional<ReadDay> readDay(const std::string& text) {
    auto parts = Text::split(Text::trim(text), ' ');
    if (parts.size() != 2 && parts.size() != 3) return std::nullopt;
    ReadDay r;
    r.month = Fmt::monthFromAbbrev(parts[0]);
    if (r.month == 0) return std::nullopt;
    std::string dayText = parts[1];
    if (parts.size() == 3) {
        if (!Text::endsWith(dayText, ",")) return std::nullopt;
        dayText.pop_back();
        auto y = Num::parseInt(parts[2]);
        // The digits-only test refuses a sign, whatever parseInt makes of one.
        if (!y || *y < 1 || *y > 9999 || parts[2].find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        r.year = static_cast<int>(*y);
    }
    // With at most two characters, all digits, std::stoi below can neither throw nor overflow.
    if (dayText.empty() || dayText.size() > 2 || dayText.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    r.day = std::stoi(dayText);
    if (r.day < 1 || r.day > 31) return std::nullopt;
    if (r.year && r.day > daysIn(*r.year, r.month)) return std::nullopt;
    // Without a year Feb 29 has to be let through, because the year found later may be a leap
    // year. Other months have the same length every year, so 2001 serves for them.
    if (!r.year && r.day > (r.month == 2 ? 29 : daysIn(2001, r.month))) return std::nullopt;
    return r;
}

// Bounds the climb in ProcessApps::of, so parent links that form a loop still come to an end.
constexpr int kMaxAncestors = 64;

// The editors as Linux installs them.
struct LinuxEditor {
    std::string_view name;
    std::vector<std::string_view> processNames;  // as /proc/<pid>/comm gives them
    std::vector<std::string_view> desktopIDs;    // packages, Snaps and Flatpaks
    std::vector<std::string_view> programs;      // tails of the executable's path
    std::string_view appImage;                   // lower-case start of its AppImage's file name
    std::vector<std::string_view> windowClasses{};  // WM_CLASS, in any case
};
const std::vector<LinuxEditor>& linuxEditors() {
    // Built once and handed out by reference. The views point at string literals, so they stay
    // valid for the whole run.
    static const std::vector<LinuxEditor> table{
        {"VS Code Insiders",
         {"code-insiders"},
         {"code-insiders", "code-insiders-url-handler", "com.visualstudio.code.insiders"},
         {"share/code-insiders/code-insiders", "VSCode-linux-x64/code-insiders"},
         "",
         {"Code - Insiders"}},
        {"VS Code",
         {"code"},
         {"code", "code-url-handler", "code_code", "com.visualstudio.code"},
         {"share/code/code", "extra/vscode/code", "VSCode-linux-x64/code"},
         "",
         {"Code"}},
        {"VSCodium",
         {"codium"},
         {"codium", "codium-url-handler", "codium_codium", "com.vscodium.codium"},
         {"share/codium/codium", "VSCodium/codium"},
         "",
         {"VSCodium"}},
        {"Cursor",
         {"cursor"},
         {"cursor", "cursor-url-handler"},
         {"share/cursor/cursor"},
         "cursor",
         {"Cursor"}},
        {"Windsurf",
         {"windsurf"},
         {"windsurf", "windsurf-url-handler"},
         {"share/windsurf/windsurf", "Windsurf/windsurf"},
         "windsurf",
         {"Windsurf"}},
        {"Zed",
         {"zed-editor", "zed"},
         {"dev.zed.Zed", "dev.zed.Zed-Preview", "zed"},
         {"libexec/zed-editor", "lib/zed/zed-editor"},
         "",
         {"dev.zed.Zed", "dev.zed.Zed-Preview"}},
        {"Sublime Text",
         {"sublime_text"},
         {"sublime_text", "com.sublimetext.three", "sublime-text_subl"},
         {"sublime_text/sublime_text"},
         "",
         {"sublime_text"}},
    };
    return table;
}

// JetBrains IDEs: the launcher in their bin folder, the start of their
// install folder's name (/opt, Toolbox/apps), of their desktop ids after
// "jetbrains-" or "com.jetbrains.", and of their Snaps' names.
struct JetBrainsIDE {
    std::string_view launcher;
    std::string_view name;
    std::vector<std::string_view> keys;  // lower case
};
const std::vector<JetBrainsIDE>& jetBrainsIDEs() {
    static const std::vector<JetBrainsIDE> table{
        {"idea", "IntelliJ IDEA", {"idea", "intellij-idea", "intellij idea"}},
        {"pycharm", "PyCharm", {"pycharm"}},
        {"webstorm", "WebStorm", {"webstorm"}},
        {"clion", "CLion", {"clion"}},
        {"goland", "GoLand", {"goland"}},
        {"rider", "Rider", {"rider", "jetbrains rider"}},
        {"phpstorm", "PhpStorm", {"phpstorm"}},
        {"rubymine", "RubyMine", {"rubymine"}},
        {"datagrip", "DataGrip", {"datagrip"}},
        {"rustrover", "RustRover", {"rustrover"}},
    };
    return table;
}

// A key starts `text` and ends there or before "-", "_", "." or a blank.
std::optional<std::string> jetBrainsByKey(std::string_view text) {
    for (const auto& ide : jetBrainsIDEs())
        for (auto key : ide.keys) {
            // The comparison is case-sensitive and the keys are lower case, so callers lower the
            // text first. "pycharm-ce" matches "pycharm", but "ideal" does not match "idea"
            // because an "l" follows the key.
            if (!text.starts_with(key)) continue;
            if (text.size() == key.size() ||
                std::string_view("-_. ").find(text[key.size()]) != std::string_view::npos)
                return std::string(ide.name);
        }
    return std::nullopt;
}

// A launcher counts only directly inside a bin folder, as in "/opt/pycharm/bin/pycharm", so a
// program that merely shares its name elsewhere is not taken for the IDE.
std::optional<std::string> jetBrainsByProgram(const std::string& exe) {
    const std::string file = PathText::lastComponent(exe);
    const std::string folder = PathText::parent(exe);
    if (PathText::lastComponent(folder) == "bin")
        for (const auto& ide : jetBrainsIDEs())
            if (file == ide.launcher) return std::string(ide.name);
    // Started through its shell script, the IDE is the Java of its own runtime.
    if (!Text::endsWith(exe, "/jbr/bin/java")) return std::nullopt;
    // The first path component that fits a key names the IDE: "/opt/clion-2024/jbr/bin/java" is
    // CLion through "clion-2024".
    for (const auto& part : Text::split(exe, '/'))
        if (auto name = jetBrainsByKey(Text::lower(part))) return name;
    return std::nullopt;
}

std::optional<std::string> linuxEditorByProgram(const std::string& exe) {
    const std::string lowerFile = Text::lower(PathText::lastComponent(exe));
    for (const auto& e : linuxEditors()) {
        // The slash put before the tail makes it start at a component boundary:
        // "/usr/share/code/code" matches, "/opt/myshare/code/code" does not.
        for (auto tail : e.programs)
            if (Text::endsWith(exe, std::string("/").append(tail))) return std::string(e.name);
        // An empty prefix would match every AppImage, by file name and by mount folder alike, so
        // editors without one must be skipped here.
        if (e.appImage.empty()) continue;
        if (Text::startsWith(lowerFile, std::string(e.appImage)) && Text::endsWith(lowerFile, ".appimage"))
            return std::string(e.name);
        // A running AppImage's files are under /tmp/.mount_<first six
        // characters of its file name><random>.
        const std::string mount = ".mount_" + std::string(e.appImage.substr(0, 6));
        // The mount folder can be any component of the path. For Windsurf the text sought is
        // ".mount_windsu", compared in lower case.
        for (const auto& part : Text::split(exe, '/'))
            if (Text::startsWith(Text::lower(part), mount)) return std::string(e.name);
    }
    return jetBrainsByProgram(exe);
}

std::optional<std::string> editorOfDesktopID(const std::string& id) {
    // Table ids must match exactly, case included; only the JetBrains forms below ignore case.
    for (const auto& e : linuxEditors())
        if (std::find(e.desktopIDs.begin(), e.desktopIDs.end(), id) != e.desktopIDs.end())
            return std::string(e.name);
    const std::string lower = Text::lower(id);
    // Once a prefix fits, its result is final, even when no key follows it.
    // "com.jetbrains.PyCharm-Community" is read as "pycharm-community" and gives PyCharm.
    for (std::string_view prefix : {"jetbrains-", "com.jetbrains."})
        if (Text::startsWith(lower, std::string(prefix)))
            return jetBrainsByKey(std::string_view(lower).substr(prefix.size()));
    // The underscore is required so that an ordinary id that happens to start with a key, such as
    // "rider", is not taken for a Snap.
    if (Text::contains(lower, "_")) return jetBrainsByKey(lower);  // a Snap's <name>_<app>
    return std::nullopt;
}

std::optional<std::string> editorOfWindowClass(const std::string& windowClass) {
    const std::string lower = Text::lower(windowClass);
    if (lower.empty()) return std::nullopt;
    // Whole classes are compared, so "code - insiders" cannot end up as plain VS Code.
    for (const auto& e : linuxEditors())
        for (auto c : e.windowClasses)
            if (Text::lower(std::string(c)) == lower) return std::string(e.name);
    // JetBrains IDEs name their windows as their desktop ids: "jetbrains-pycharm-ce".
    if (Text::startsWith(lower, "jetbrains-")) return jetBrainsByKey(std::string_view(lower).substr(10));
    return std::nullopt;
}

Date midnight(int year, int month, int day) { return LocalTime{year, month, day, 0, 0, 0}.startOfDay(); }

std::set<std::string> packageSet(const std::string& modules) {
    std::set<std::string> names;
    for (const auto& entry : FS::children(modules)) {
        if (Text::startsWith(entry, ".")) continue;
        // A scope folder is not a package itself. Its children are recorded as "@babel/core" and
        // the like, so two applications match on the package and not merely on the scope. Names
        // with a leading dot, such as ".bin", are left out at both levels.
        if (Text::startsWith(entry, "@") && FS::isDir(modules + "/" + entry)) {
            for (const auto& inner : FS::children(modules + "/" + entry))
                if (!Text::startsWith(inner, ".")) names.insert(entry + "/" + inner);
            continue;
        }
        names.insert(entry);
    }
    return names;
}
}  // namespace

std::optional<std::string> gitRoot(const std::string& path) { return gitRoot(path, FS::home()); }

std::optional<std::string> gitRoot(const std::string& path, const std::string& home) {
    std::string folder = path;
    for (int i = 0; i < kGitLevels; ++i) {
        // Tested before looking for ".git", so a repository at the home folder itself is never
        // taken as the root of what lies below it.
        if (!PathText::isInside(folder, home)) return std::nullopt;
        // Existence is enough: in a worktree or submodule ".git" is a file, not a folder.
        if (FS::exists(folder + "/.git")) return folder;
        folder = PathText::parent(folder);
    }
    return std::nullopt;
}

std::string rootName(const std::string& path) { return rootName(path, FS::home()); }

std::string rootName(const std::string& path, const std::string& home) {
    // With ".git" in "app", the path "app/src" is named "app"; without a root it is named "src".
    return PathText::lastComponentOrRoot(gitRoot(path, home).value_or(path));
}

std::optional<std::string> groupName(const std::string& parent, const std::vector<std::string>& roots) {
    return groupName(parent, roots, FS::home());
}

std::optional<std::string> groupName(const std::string& parent, const std::vector<std::string>& roots,
                                     const std::string& home) {
    if (roots.size() < 2) return std::nullopt;
    if (!PathText::isInside(parent, home)) return std::nullopt;
    // A folder directly in the home, such as ~/work, never names a group, even when it holds a
    // marker file.
    if (PathText::parent(parent) == home) return std::nullopt;
    const std::string name = PathText::lastComponentOrRoot(parent);
    // One marker settles it, whatever the roots are called. Otherwise all of them must begin with
    // the parent's name, ignoring case: "shop" covers "shop-api" and "Shop-web", but a root "docs"
    // beside them means no group.
    for (auto marker : monorepoMarkers)
        if (FS::exists(parent + "/" + std::string(marker))) return name;
    const std::string lowered = Text::lower(name);
    for (const auto& root : roots)
        if (!Text::startsWith(Text::lower(PathText::lastComponentOrRoot(root)), lowered)) return std::nullopt;
    return name;
}

std::optional<std::string> editorName(const std::string& exe) {
    // The slashes on both sides make the marker a whole path component, so the bundle must be a
    // folder above the program.
    for (const auto& e : editors)
        if (Text::contains(exe, std::string("/").append(e.marker).append("/"))) return std::string(e.name);
    // The Linux lookup takes absolute paths only, which also turns away the empty path of an
    // unreadable process.
    if (!Text::startsWith(exe, "/")) return std::nullopt;
    return linuxEditorByProgram(exe);
}

std::optional<std::string> editorName(const ProcRecord& process) {
    if (auto name = editorName(process.exe)) return name;
    // Reached when the path is empty or unknown; the first id of the unit that names an editor
    // wins.
    for (const auto& id : RunningApps::unitApplicationIds(process.unit))
        if (auto name = editorOfDesktopID(id)) return name;
    return std::nullopt;
}

std::optional<std::string> editorOfProcessName(std::string_view name) {
    // The whole process name must match, so "code-insiders" is not mistaken for "code".
    for (const auto& e : linuxEditors())
        if (std::find(e.processNames.begin(), e.processNames.end(), name) != e.processNames.end())
            return std::string(e.name);
    for (const auto& ide : jetBrainsIDEs())
        if (name == ide.launcher) return std::string(ide.name);
    return std::nullopt;
}

std::optional<std::string> editorOfApplication(const RunningApp& app) {
    if (auto name = editorOfDesktopID(app.bundleIdentifier)) return name;
    return editorOfWindowClass(app.windowClass);
}

std::string applicationLabel(const RunningApp& app) {
    if (auto editor = editorOfApplication(app)) return *editor;
    // A nameless application is labelled by its id.
    return app.name.empty() ? app.bundleIdentifier : app.name;
}

ProcessApps::ProcessApps(std::map<std::int32_t, ProcessLink> links, std::map<std::int32_t, RunningApp> apps)
    : links_(std::move(links)), apps_(std::move(apps)) {
    // Only applications running a known program enter the folder index. Indexing any program would
    // let one in a shared folder such as /usr/bin claim everything else there. If two share a
    // folder, emplace keeps the one with the lower pid, as the map is walked in pid order.
    const auto& known = KnownApps::programLocations();
    for (const auto& app : apps_)
        if (const auto l = links_.find(app.first); l != links_.end() && known.count(l->second.exe))
            folders_.emplace(PathText::parent(l->second.exe), app.first);
}

const RunningApp* ProcessApps::of(std::int32_t pid, bool throughShells) const {
    const auto self = links_.find(pid);
    std::int32_t at = pid;
    for (int depth = 0; depth < kMaxAncestors; ++depth) {
        // Looked up before any stop rule, so a process that is an application's main process
        // always yields that application, even when a shell started it.
        if (const auto a = apps_.find(at); a != apps_.end()) return &a->second;
        const auto l = links_.find(at);
        // The climb ends at a process that is not in the map, at one whose parent is pid 1 or
        // lower, and at one that names itself as parent.
        if (l == links_.end() || l->second.ppid <= 1 || l->second.ppid == at) break;
        const auto parent = links_.find(l->second.ppid);
        // With job 300 under shell 250 under editor 200, the climb stops at 300 by default. With
        // throughShells it goes on and returns the editor.
        if (!throughShells && parent != links_.end() && SourceInput::shells().count(parent->second.name))
            break;
        // What a terminal starts itself ("-e job") is that job, as it would be in its shell.
        if (const auto a = apps_.find(l->second.ppid); a != apps_.end() && a->second.terminal) break;
        at = l->second.ppid;
    }
    // Stopping the climb is not yet an answer: the folder index is still tried, using the program
    // of the process asked about, not of the ancestor reached.
    if (self == links_.end() || self->second.exe.empty()) return nullptr;
    const auto f = folders_.find(PathText::parent(self->second.exe));
    // The index holds only pids taken from apps_, so at() cannot throw. The pointer refers into
    // this object and must not outlive it.
    return f == folders_.end() ? nullptr : &apps_.at(f->second);
}

std::optional<Date> lastChange(const std::string& note) {
    return lastChange(note, SystemClock::shared().now());
}

std::optional<Date> lastChange(const std::string& note, Date now) {
    const auto at = note.find("changed ");
    if (at == std::string::npos) return std::nullopt;
    const std::string rest = note.substr(at + 8);
    // Only the beginning is compared, so text may follow. "today" gives the present moment, while
    // "yesterday" and day counts give the start of a calendar day.
    if (Text::startsWith(rest, "today")) return now;
    if (Text::startsWith(rest, "yesterday")) return dayStart(now, 1);
    const auto words = Text::split(rest, ' ');
    if (!words.empty() && Text::contains(rest, "days ago")) {
        // The limits keep the count well inside int before the cast. "3 days ago" gives the start
        // of the day three days back.
        if (auto n = Num::parseInt(words[0]); n && *n > -100000 && *n < 100000)
            return dayStart(now, static_cast<int>(*n));
    }
    const auto read = readDay(rest);
    if (!read) return std::nullopt;
    if (read->year) return midnight(*read->year, read->month, read->day);
    // "MMM d" was written in the year it names: take the latest such day that
    // is not after now (Feb 29 only exists in leap years).
    const int year = LocalTime::of(now).year;
    // Read on 10 January 2025, "Dec 20" would lie ahead in 2025, so 2024 is taken. "Feb 29" read
    // in May 2026 skips 2026 and 2025 and gives 2024. Eight years are tried because leap years can
    // be that far apart around a century.
    for (int y = year; y > year - 8; --y) {
        if (read->day > daysIn(y, read->month)) continue;
        const Date d = midnight(y, read->month, read->day);
        if (d <= now) return d;
    }
    return std::nullopt;
}

std::optional<SharedPackages> sharedPackages(const ProjectCard& card) {
    // Only the bytes FS::measure reports as exclusive count here, not its whole result.
    return sharedPackages(
        card, [](const std::vector<std::string>& folders) { return FS::measure(folders).exclusive; });
}

std::optional<SharedPackages> sharedPackages(const ProjectCard& card, const FolderMeasure& measure) {
    struct AppPackages {
        std::string folder;
        std::set<std::string> names;
    };
    std::vector<AppPackages> apps;
    for (const auto& app : card.apps)
        if (FS::isDir(app.id + "/node_modules"))
            apps.push_back({app.id, packageSet(app.id + "/node_modules")});
    // Checked before the median is taken, which also guarantees that counts is not empty.
    if (apps.size() < kMinApps) return std::nullopt;

    std::vector<std::size_t> counts;
    for (const auto& a : apps) counts.push_back(a.names.size());
    std::sort(counts.begin(), counts.end());
    // For an even number of applications this is the upper of the two middle counts. Counts of 10,
    // 100, 120 and 200 give 120, so the limit is 72 and the application with 10 packages is
    // dropped; left in, it would shrink the common set to 10 at most.
    const double median = static_cast<double>(counts[counts.size() / 2]);
    std::erase_if(apps,
                  [&](const AppPackages& a) { return static_cast<double>(a.names.size()) < 0.6 * median; });
    // The filter may have removed too many, so the minimum has to hold again.
    if (apps.size() < kMinApps) return std::nullopt;

    std::set<std::string> common = apps.front().names;
    for (std::size_t i = 1; i < apps.size(); ++i) {
        std::set<std::string> both;
        // std::set_intersection needs both inputs sorted in the same order, which std::set
        // provides.
        std::set_intersection(common.begin(), common.end(), apps[i].names.begin(), apps[i].names.end(),
                              std::inserter(both, both.end()));
        common = std::move(both);
    }
    if (common.size() < kMinCommon) return std::nullopt;

    std::int64_t today = 0;
    std::int64_t largest = 0;
    for (const auto& a : apps) {
        std::vector<std::string> folders;
        for (const auto& name : common) {
            const std::string folder = a.folder + "/node_modules/" + name;
            // packageSet also records plain files, so entries that are not folders are dropped
            // before measuring.
            if (FS::isDir(folder)) folders.push_back(folder);
        }
        const std::int64_t copy = measure(folders);
        today += copy;
        largest = std::max(largest, copy);
    }
    // One copy would still be needed, so the largest is subtracted. Three copies of 200 MB total
    // 600 and could save 400, which is reported; three of 150 MB would save exactly 300 and are
    // not.
    if (today - largest <= kMinSaving) return std::nullopt;
    return SharedPackages{card.name, static_cast<int>(apps.size()), static_cast<int>(common.size()), today,
                          largest};
}

}  // namespace kestrova::Projects
