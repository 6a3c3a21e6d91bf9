#include "engine/monitor/RunningApp.h"

#include "core/DesktopCatalogue.h"
#include "core/Support.h"
#include "core/Text.h"
#include "engine/monitor/KnownApps.h"
#include "platform/Bundles.h"
#include "platform/InstalledApps.h"
#include "platform/PathText.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <map>
#include <set>
#include <string_view>

namespace kestrova::RunningApps {

namespace {

using BundleCache = std::map<std::string, std::optional<BundleInfo>>;  // one plist read per bundle

std::optional<RunningApp> appOf(std::int32_t pid, const std::string& exe, BundleCache& bundles,
                                std::optional<std::int32_t> activePid) {
    if (exe.empty()) return std::nullopt;
    const auto bundlePath = outermostBundle(exe);
    if (!bundlePath) return std::nullopt;
    auto it = bundles.find(*bundlePath);
    if (it == bundles.end()) it = bundles.emplace(*bundlePath, BundleInfo::read(*bundlePath)).first;
    const auto& info = it->second;
    if (!info || info->executable.empty()) return std::nullopt;
    if (exe != *bundlePath + "/Contents/MacOS/" + info->executable)
        return std::nullopt;  // a helper inside it
    RunningApp app;
    app.pid = pid;
    app.bundlePath = *bundlePath;
    app.bundleIdentifier = info->identifier;
    app.name = trimmedName(info->name);
    app.isAccessory = info->uiElement || info->backgroundOnly;
    app.isActive = activePid && *activePid == pid;
    return app;
}

constexpr int maxAncestors = 64;
// A unit's cgroup is fixed within moments of the start; a process is read
// again on its next samples in case its launcher moved it only then.
constexpr int unitReads = 3;

bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// The units cron and anacron run their jobs in (Debian's cron, cronie).
bool isCronUnit(std::string_view unit) {
    return unit == "cron.service" || unit == "crond.service" || unit == "anacron.service";
}

// The names systemd-run gives a unit it makes without --unit: run-u<n>, from
// its bus connection's number, else run-r<random hex>.
bool isTransientRun(std::string_view unit) {
    if (!endsWith(unit, ".service")) return false;
    unit.remove_suffix(8);
    if (unit.size() < 6 || unit.substr(0, 4) != "run-" || (unit[4] != 'u' && unit[4] != 'r')) return false;
    const bool hex = unit[4] == 'r';
    return std::all_of(unit.begin() + 5, unit.end(), [hex](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) || (hex && c >= 'a' && c <= 'f');
    });
}

// An entry that starts a launcher names no application by its executable
// (a shell of a terminal would pass for it).
bool isLauncherProgram(const std::string& program) { return InstalledApps::isLauncher(program); }

// The entry whose program `exe` is. Of several, the one whose desktop id is
// the executable's name; then a visible one before a NoDisplay one, and of
// those the one whose StartupWMClass is that name; else the first by id. Any
// entry can claim a class, so the claim never outranks the program's own id
// or a visible entry.
const DesktopEntry* entryRunning(const std::string& exe, const DesktopEntries& catalogue) {
    if (exe.empty() || isLauncherProgram(exe)) return nullptr;
    const DesktopEntry* best = nullptr;
    int bestRank = 0;
    const auto file = PathText::lastComponent(exe);
    for (const DesktopEntry* e : catalogue.withProgram(exe)) {
        // Terminal programs live in a terminal's window; Flatpaks are found by their unit.
        if (e->terminal || !e->flatpakId.empty()) continue;
        if (e->id == file) return e;
        const int rank = (e->noDisplay ? 2 : 0) + (e->startupWmClass == file ? 0 : 1);
        if (!best || rank < bestRank) {
            best = e;
            bestRank = rank;
        }
    }
    return best;
}

// The entry a known browser's or editor's program runs under, when its
// launcher is a script that starts it.
const DesktopEntry* entryAtKnownLocation(const std::string& exe, const DesktopEntries& catalogue) {
    const auto& locations = KnownApps::programLocations();
    const auto it = locations.find(exe);
    if (it == locations.end()) return nullptr;
    for (const auto& id : it->second)
        if (const DesktopEntry* e = catalogue.find(id)) return e;
    return nullptr;
}

// The entry a process runs as by its own program: its application unit's
// entry first, then the entry running its executable, then a known
// launcher's. `unit` is cleared when it names no entry.
const DesktopEntry* entryOfProgram(std::string& unit, const std::string& exe, const DesktopEntries& catalogue) {
    for (const auto& id : unitApplicationIds(unit))
        if (const DesktopEntry* e = catalogue.find(id)) return e;
    unit.clear();
    if (const DesktopEntry* e = entryRunning(exe, catalogue)) return e;
    return entryAtKnownLocation(exe, catalogue);
}

bool sameLetters(std::string_view a, std::string_view b) {
    return !a.empty() && std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// The entry a window's WM_CLASS names, in any case: the entry of that desktop
// id first, then one whose StartupWMClass it is, a visible one before a
// NoDisplay one. An id is the application's own; any entry can claim a class.
const DesktopEntry* entryOfWindow(const DesktopSession::Window& w, const DesktopEntries& catalogue) {
    for (const bool byId : {true, false}) {
        const DesktopEntry* hidden = nullptr;
        for (const auto& e : catalogue.entries()) {
            if (e.terminal) continue;
            const std::string_view name = byId ? std::string_view(e.id) : std::string_view(e.startupWmClass);
            if (!sameLetters(name, w.windowClass) && !sameLetters(name, w.instance)) continue;
            if (!e.noDisplay) return &e;
            if (!hidden) hidden = &e;
        }
        if (hidden) return hidden;
    }
    return nullptr;
}

bool isDesktopComponent(const DesktopEntry& entry, const std::string& exe) {
    const auto& known = KnownApps::desktopComponents();
    return known.count(entry.id) || known.count(PathText::lastComponent(exe)) ||
           (!entry.program.empty() && known.count(PathText::lastComponent(entry.program)));
}

// The program a process runs: its executable, or the script its interpreter
// was started with (Terminator and Guake are python3 running theirs): the
// interpreter's first argument that is no option, when it is an absolute path.
std::string programRun(std::int32_t pid, const std::string& exe, const ProcTable& table) {
    if (exe.empty() || !isLauncherProgram(exe)) return exe;
    const auto args = table.arguments(pid);
    const auto script = std::find_if(args.begin() + (args.empty() ? 0 : 1), args.end(),
                                     [](const std::string& a) { return a.empty() || a.front() != '-'; });
    if (script == args.end() || script->empty() || script->front() != '/') return exe;
    const auto resolved = DesktopEntries::resolveProgram(*script, "");
    return resolved.empty() ? exe : resolved;
}

// A terminal: the program it runs is a known terminal program, or a visible
// entry whose program it runs says so in its Categories. Any file in the
// user's applications folder can say so; a hidden entry, or one that names
// the process by its unit or its window alone, would keep whatever runs there.
bool isTerminalEmulator(const DesktopEntry& entry, const std::string& program) {
    if (KnownApps::terminalPrograms().count(PathText::lastComponent(program))) return true;
    return !entry.noDisplay && !program.empty() && entry.program == program &&
           std::find(entry.categories.begin(), entry.categories.end(), "TerminalEmulator") !=
               entry.categories.end();
}

std::string unescapeUnitText(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' && std::isxdigit(static_cast<unsigned char>(text[i + 2])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 3]))) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 2, 2)), nullptr, 16));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

bool windowNames(const DesktopSession::Window& window, const DesktopEntries& catalogue, const std::string& entryFile) {
    const DesktopEntry* e = entryOfWindow(window, catalogue);
    return e && e->file == entryFile;
}

bool programNames(std::int32_t pid, const std::string& bundlePath, const ProcTable& table,
                  const DesktopEntries& catalogue) {
    const std::string exe = table.exe(pid);
    if (exe.empty()) return false;
    if (!bundlePath.ends_with(".desktop")) {
        BundleCache bundles;
        const auto app = appOf(pid, exe, bundles, std::nullopt);
        return app && app->bundlePath == bundlePath;
    }
    const auto group = table.cgroup(pid);
    std::string unit = group ? applicationUnit(*group) : std::string();
    const DesktopEntry* entry = entryOfProgram(unit, exe, catalogue);
    return entry && entry->file == bundlePath;
}

std::string applicationUnit(std::string_view cgroupPath) {
    if (cgroupPath.find("/user@") == std::string_view::npos) return {};
    while (!cgroupPath.empty()) {
        const auto slash = cgroupPath.rfind('/');
        const auto part = slash == std::string_view::npos ? cgroupPath : cgroupPath.substr(slash + 1);
        if (endsWith(part, ".scope") || endsWith(part, ".service")) {
            const bool app = (part.rfind("app-", 0) == 0 && part.size() > 4) ||
                             (part.rfind("snap.", 0) == 0 && endsWith(part, ".scope"));
            return app && !unitApplicationIds(part).empty() ? std::string(part) : std::string();
        }
        if (slash == std::string_view::npos) break;
        cgroupPath = cgroupPath.substr(0, slash);
    }
    return {};
}

SessionUnit sessionUnit(std::string_view cgroupPath) {
    const auto parts = Text::split(cgroupPath, '/');
    bool manager = false;
    for (const auto& part : parts) {
        if (part.rfind("user@", 0) == 0 && endsWith(part, ".service")) {
            manager = true;
        } else if (manager) {
            if (part == "session.slice") return SessionUnit::desktop;
            if (endsWith(part, ".service") &&
                (part.rfind("org.gnome.Shell@", 0) == 0 || part.rfind("plasma-", 0) == 0 ||
                 part.rfind("xfce4-", 0) == 0 || part.rfind("cinnamon", 0) == 0 || part.rfind("mate-", 0) == 0))
                return SessionUnit::desktop;
        } else if (part.rfind("session-", 0) == 0 && endsWith(part, ".scope") && part.size() > 14) {
            return SessionUnit::loginScope;
        }
    }
    return SessionUnit::none;
}

bool isServicePlace(std::string_view cgroupPath, bool asRoot) {
    std::vector<std::string> parts;
    for (auto& part : Text::split(cgroupPath, '/'))
        if (!part.empty()) parts.push_back(std::move(part));
    if (parts.empty()) return false;  // no systemd, or the root of a container
    // cron runs every job in its own unit, with the uid of the crontab's
    // owner: a job of ours is the user's, unless we are root as the daemon is.
    if (!asRoot && parts.size() >= 2 && parts.front() == "system.slice" && isCronUnit(parts[1])) return false;
    if (parts.front() == "system.slice" || parts.front() == "init.scope") return true;
    const auto manager = std::find_if(parts.begin(), parts.end(), [](const std::string& part) {
        return part.rfind("user@", 0) == 0 && endsWith(part, ".service");
    });
    const auto own = manager == parts.end() ? parts.begin() : manager + 1;
    if (own != parts.end() && *own == "session.slice") return true;
    // The innermost unit decides.
    const auto unit = std::find_if(
        parts.rbegin(), std::make_reverse_iterator(own),
        [](const std::string& part) { return endsWith(part, ".scope") || endsWith(part, ".service"); });
    if (unit == std::make_reverse_iterator(own)) return manager != parts.end() && own == parts.end();
    if (*unit == "init.scope") return true;
    if (endsWith(*unit, ".scope")) return false;  // a login session, a terminal's tab, an application
    if (manager == parts.end()) return true;      // the system's own units, wherever they sit
    if (isTransientRun(*unit)) return false;      // what `systemd-run --user` started
    const bool application = unit->rfind("app-", 0) == 0 && !unitApplicationIds(*unit).empty();
    return !application || endsWith(*unit, "@autostart.service");
}

std::vector<std::string> unitApplicationIds(std::string_view unit) {
    std::vector<std::string> ids;
    if (unit.rfind("snap.", 0) == 0 && endsWith(unit, ".scope")) {
        auto rest = unit.substr(5, unit.size() - 5 - 6);
        // The random part is a UUID: 36 characters after "-" (or "." in older snapd).
        constexpr std::size_t uuid = 36;
        if (rest.size() > uuid + 1 && (rest[rest.size() - uuid - 1] == '-' || rest[rest.size() - uuid - 1] == '.'))
            rest = rest.substr(0, rest.size() - uuid - 1);
        const auto dot = rest.find('.');
        if (dot == std::string_view::npos || dot == 0 || dot + 1 == rest.size()) return ids;
        ids.push_back(unescapeUnitText(rest.substr(0, dot)) + "_" + unescapeUnitText(rest.substr(dot + 1)));
        return ids;
    }
    if (unit.rfind("app-", 0) != 0) return ids;
    auto rest = unit.substr(4);
    if (endsWith(rest, ".scope")) {
        rest.remove_suffix(6);
        const auto dash = rest.rfind('-');
        if (dash == std::string_view::npos || dash == 0) return ids;
        rest = rest.substr(0, dash);
    } else if (endsWith(rest, ".service")) {
        rest.remove_suffix(8);
        if (const auto at = rest.find('@'); at != std::string_view::npos) rest = rest.substr(0, at);
    } else {
        return ids;
    }
    if (rest.empty()) return ids;
    if (const auto dash = rest.find('-'); dash != std::string_view::npos && dash + 1 < rest.size())
        ids.push_back(unescapeUnitText(rest.substr(dash + 1)));
    ids.push_back(unescapeUnitText(rest));
    return ids;
}

std::string UnitCache::unitOf(std::int32_t pid, std::uint64_t startTicks, const ProcTable& table) {
    {
        std::lock_guard guard(lock_);
        const auto it = known_.find(pid);
        if (it != known_.end() && it->second.startTicks == startTicks &&
            (!it->second.unit.empty() || it->second.reads >= unitReads))
            return it->second.unit;
    }
    const auto group = table.cgroup(pid);
    std::string unit = group ? applicationUnit(*group) : std::string();
    std::lock_guard guard(lock_);
    auto& k = known_[pid];
    if (k.startTicks != startTicks) k = Known{startTicks, {}, SessionUnit::none, false, 0};
    k.unit = unit;
    k.session = group ? sessionUnit(*group) : SessionUnit::none;
    k.service = group && isServicePlace(*group, table.ownUid() == 0);
    ++k.reads;
    return unit;
}

SessionUnit UnitCache::sessionOf(std::int32_t pid) {
    std::lock_guard guard(lock_);
    const auto it = known_.find(pid);
    return it == known_.end() ? SessionUnit::none : it->second.session;
}

bool UnitCache::serviceOf(std::int32_t pid) {
    std::lock_guard guard(lock_);
    const auto it = known_.find(pid);
    return it != known_.end() && it->second.service;
}

void UnitCache::place(Snapshot& snapshot, const ProcTable& table) {
    for (auto& [pid, proc] : snapshot.procs) {
        proc.unit = unitOf(pid, proc.startTicks, table);
        proc.service = serviceOf(pid);
    }
}

void UnitCache::keepOnly(const std::vector<ProcEntry>& entries) {
    std::vector<std::int32_t> alive;
    alive.reserve(entries.size());
    for (const auto& e : entries) alive.push_back(e.status.pid);
    std::sort(alive.begin(), alive.end());
    std::lock_guard guard(lock_);
    std::erase_if(known_, [&](const auto& k) { return !std::binary_search(alive.begin(), alive.end(), k.first); });
}

std::optional<std::string> outermostBundle(const std::string& exe) {
    const auto at = exe.find(".app/");
    if (at == std::string::npos) return std::nullopt;
    std::string bundle = exe.substr(0, at + 4);
    // ".app" alone as the name of a folder is no bundle.
    if (bundle.size() < 5 || bundle[bundle.size() - 5] == '/') return std::nullopt;
    return bundle;
}

std::string trimmedName(const std::string& name) {
    // UTF-8 of U+200E, U+200F, U+202A, U+202C, then the space.
    static constexpr std::array<std::string_view, 5> marks{"\xE2\x80\x8E", "\xE2\x80\x8F", "\xE2\x80\xAA",
                                                           "\xE2\x80\xAC", " "};
    std::string_view s = name;
    for (bool cut = true; cut && !s.empty();) {
        cut = false;
        for (auto m : marks) {
            if (s.substr(0, m.size()) == m) {
                s.remove_prefix(m.size());
                cut = true;
            }
            if (s.size() >= m.size() && s.substr(s.size() - m.size()) == m) {
                s.remove_suffix(m.size());
                cut = true;
            }
        }
    }
    return std::string(s);
}

std::vector<RunningApp> fromProcesses(const std::vector<ProcInfo>& processes,
                                      std::optional<std::int32_t> activePid) {
    std::vector<RunningApp> apps;
    BundleCache bundles;
    for (const auto& p : processes) {
        if (auto app = appOf(p.pid, p.exe, bundles, activePid)) apps.push_back(std::move(*app));
    }
    return apps;
}

std::vector<RunningApp> live(std::optional<std::int32_t> activePid) {
    std::vector<RunningApp> apps;
    for (auto& [pid, app] : current(activePid)) apps.push_back(std::move(app));
    return apps;
}

namespace {
UnitCache& sharedUnits() {
    static UnitCache units;
    return units;
}
}  // namespace

std::map<std::int32_t, RunningApp> current(std::optional<std::int32_t> activePid, const ProcTable& table) {
    const auto catalogue = DesktopCatalogue::live();
    return current(activePid, table.entries(false), DesktopSources{table, *catalogue, sharedUnits()});
}

std::map<std::int32_t, RunningApp> current(std::optional<std::int32_t> activePid,
                                           const std::vector<ProcEntry>& entries) {
    const auto catalogue = DesktopCatalogue::live();
    return current(activePid, entries, DesktopSources{ProcTable::live(), *catalogue, sharedUnits()});
}

std::map<std::int32_t, RunningApp> current(std::optional<std::int32_t> activePid,
                                           const std::vector<ProcEntry>& entries, const DesktopSources& desktop) {
    std::map<std::int32_t, RunningApp> apps;
    BundleCache bundles;
    // Each process's parent, by pid.
    std::vector<std::pair<std::int32_t, std::int32_t>> parents;
    parents.reserve(entries.size());
    std::map<std::int32_t, std::string> owner;  // the bundle or entry file a process would be the main process of
    struct Candidate {
        const DesktopEntry* entry;
        std::string unit;
        bool component = false;  // named as one of the desktop's components
        bool terminal = false;
        bool byWindow = false;   // named by a window alone
    };
    std::map<std::int32_t, Candidate> candidates;
    std::multimap<std::int32_t, const DesktopSession::Window*> windows;  // by the process that drew them
    if (desktop.session)
        for (const auto& w : desktop.session->windows) windows.emplace(w.pid, &w);
    // Another copy of Kestrova, or a report it started, is never another
    // entry's application, whatever that entry names as its program.
    const std::string ownExe = desktop.table.exe(desktop.table.ownPid());
    for (const auto& e : entries) {
        const auto pid = e.status.pid;
        parents.emplace_back(pid, e.status.ppid);
        if (auto app = appOf(pid, e.exe, bundles, activePid)) {
            owner[pid] = app->bundlePath;
            apps.emplace(pid, std::move(*app));
            continue;
        }
        if (auto bundle = outermostBundle(e.exe)) {
            owner[pid] = *bundle;
            continue;
        }
        Candidate c{nullptr, desktop.units.unitOf(pid, e.status.startTicks, desktop.table)};
        c.entry = entryOfProgram(c.unit, e.exe, desktop.catalogue);
        c.byWindow = !c.entry;
        for (auto [w, end] = windows.equal_range(pid); !c.entry && w != end; ++w)
            c.entry = entryOfWindow(*w->second, desktop.catalogue);
        if (!c.entry || (!ownExe.empty() && e.exe == ownExe && c.entry->id != kBundleIdentifier)) continue;
        c.component = isDesktopComponent(*c.entry, e.exe);
        c.terminal = isTerminalEmulator(*c.entry, programRun(pid, e.exe, desktop.table));
        owner[pid] = c.entry->file;
        candidates.emplace(pid, std::move(c));
    }
    desktop.units.keepOnly(entries);
    std::sort(parents.begin(), parents.end());
    auto parentOf = [&](std::int32_t pid) -> std::optional<std::int32_t> {
        const auto it = std::lower_bound(parents.begin(), parents.end(), std::pair{pid, INT32_MIN});
        if (it == parents.end() || it->first != pid) return std::nullopt;
        return it->second;
    };

    for (auto& [pid, c] : candidates) {
        // The nearest ancestor that belongs to an application decides.
        bool main = true;
        auto p = parentOf(pid);
        for (int depth = 0; main && depth < maxAncestors && p; ++depth) {
            const auto o = owner.find(*p);
            if (o != owner.end()) {
                main = o->second != c.entry->file;
                break;
            }
            p = parentOf(*p);
        }
        if (!main) continue;
        // The session's own processes: its units, the first of ours in a
        // login scope (started by the display manager, not adopted by init
        // nor started by us), and the ones the desktop names.
        const auto session = desktop.units.sessionOf(pid);
        const auto parent = parentOf(pid);
        const bool sessionHead =
            parent && *parent > 1 && *parent != desktop.table.ownPid() && !parentOf(*parent);
        RunningApp app;
        app.desktopPart = c.component || session == SessionUnit::desktop ||
                          (session == SessionUnit::loginScope && sessionHead) ||
                          (desktop.session && desktop.session->shellPids.count(pid));
        app.pid = pid;
        app.bundlePath = c.entry->file;
        app.bundleIdentifier = c.entry->id;
        app.name = trimmedName(c.entry->name);
        app.windowClass = c.entry->startupWmClass;
        app.isAccessory = c.entry->noDisplay;
        app.isActive = activePid && *activePid == pid;
        app.unit = std::move(c.unit);
        app.terminal = c.terminal;
        app.byWindow = c.byWindow;
        apps.emplace(pid, std::move(app));
    }
    return apps;
}

}  // namespace kestrova::RunningApps
