#pragma once

#include "core/DesktopSession.h"
#include "core/Processes.h"
#include "engine/monitor/Snapshot.h"
#include "platform/DesktopEntries.h"
#include "platform/ProcTable.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

// One running application: the main process of a bundle or of a desktop
// entry. A current-user process is one when
//  (a) it runs the outermost bundle's Contents/MacOS/<CFBundleExecutable>;
//  (b) its systemd user unit is an application unit naming a catalogue entry
//      (app-[<launcher>-]<id>-<random>.scope, app-[<launcher>-]<id>[@<random>].service,
//      app-flatpak-<id>-<n>.scope, snap.<name>.<app>-<uuid>.scope);
//  (c) its executable is the resolved program of a catalogue entry, or a
//      known browser's or editor's program that a launcher script starts;
//  (d) it drew a top-level window whose WM_CLASS names an entry by its
//      desktop id or its StartupWMClass, in any case;
// and, for (b) to (d), its nearest ancestor that is an application's is not
// of the same one. Every process of its unit or below it belongs to it.
struct RunningApp {
    std::int32_t pid = 0;
    std::string bundlePath;        // the bundle, or the desktop entry's file: the group key
    std::string bundleIdentifier;  // empty when the bundle has none; the desktop id for an entry
    std::string name;              // the bundle's display name or the entry's Name, trimmed
    bool isAccessory = false;      // LSUIElement, LSBackgroundOnly or NoDisplay: no Dock icon, no main menu
    bool isActive = false;         // owns the frontmost window
    std::string unit{};            // the application unit it runs in; empty when none
    bool desktopPart = false;      // the desktop's own: never quit or relaunched
    bool terminal = false;         // a terminal emulator: kept, as the jobs it runs would die with it
    std::string windowClass{};     // the entry's StartupWMClass: the class its windows carry
    bool byWindow = false;         // one only by (d): its process is no application without that window
    bool operator==(const RunningApp&) const = default;

    bool isDesktopEntry() const { return bundlePath.ends_with(".desktop"); }
};

namespace RunningApps {

// The systemd user unit of a cgroup v2 path when it is an application unit
// below a user manager (user@<uid>.service), else empty.
std::string applicationUnit(std::string_view cgroupPath);
// The desktop ids an application unit may name, best first: with a launcher
// part, then without; "\x2d" and the like unescaped.
std::vector<std::string> unitApplicationIds(std::string_view unit);

// Where a cgroup v2 path puts a process in the desktop session: in the
// desktop's own units below a user manager (session.slice,
// org.gnome.Shell@*.service, plasma-*, xfce4-*, cinnamon*, mate-* services),
// in a login session's scope (session-<n>.scope), or neither.
enum class SessionUnit { none, desktop, loginScope };
SessionUnit sessionUnit(std::string_view cgroupPath);

// Whether a cgroup v2 path puts a process among the system's services: the
// system slice, init.scope or another unit of the system's manager; below a
// user manager, its own init.scope, session.slice, and every service that is
// no application's unit (an autostart entry's is the desktop's). A login
// session's scope, an application's unit, the other scopes below a user
// manager (a terminal's tab, `systemd-run --scope`), the services
// `systemd-run --user` makes (run-u<n>, run-r<hex>) and, unless `asRoot`,
// cron's units (a job runs there as the crontab's owner) hold what the user
// started.
bool isServicePlace(std::string_view cgroupPath, bool asRoot = false);

// The application unit of each process, read once per process (pid + start
// ticks) and kept between samples. Safe to share between threads.
class UnitCache {
public:
    std::string unitOf(std::int32_t pid, std::uint64_t startTicks, const ProcTable& table);
    // Its place in the session, as read with its unit.
    SessionUnit sessionOf(std::int32_t pid);
    // Whether systemd runs it as a service (isServicePlace), as read with its unit.
    bool serviceOf(std::int32_t pid);
    // Each process's unit and whether it is a service, read as unitOf does.
    void place(Snapshot& snapshot, const ProcTable& table);
    // Forgets every process not in `entries`.
    void keepOnly(const std::vector<ProcEntry>& entries);

private:
    struct Known {
        std::uint64_t startTicks = 0;
        std::string unit;
        SessionUnit session = SessionUnit::none;
        bool service = false;
        int reads = 0;
    };
    std::mutex lock_;
    std::map<std::int32_t, Known> known_;
};

// What finds desktop applications besides bundles.
struct DesktopSources {
    const ProcTable& table;
    const DesktopEntries& catalogue;
    UnitCache& units;
    // What the desktop tells of its own processes and windows; none without one.
    const DesktopSession* session = nullptr;
};

// The applications among the entries, by pid: bundles, then the desktop
// entries the units and programs name.
std::map<std::int32_t, RunningApp> current(std::optional<std::int32_t> activePid,
                                           const std::vector<ProcEntry>& entries, const DesktopSources& desktop);

// The outermost ".app" folder of an executable path, or none.
std::optional<std::string> outermostBundle(const std::string& exe);

// The applications among `processes`, in their order (ascending pid for the
// live list). `activePid` marks the frontmost one, when known.
std::vector<RunningApp> fromProcesses(const std::vector<ProcInfo>& processes,
                                      std::optional<std::int32_t> activePid = std::nullopt);

// The applications running now.
std::vector<RunningApp> live(std::optional<std::int32_t> activePid = std::nullopt);

// The applications among the table's processes, by pid. `activePid` is the
// process owning the active window, when the desktop tells; without it no
// application is active.
std::map<std::int32_t, RunningApp> current(std::optional<std::int32_t> activePid,
                                           const ProcTable& table = ProcTable::live());
// The same from entries already read.
std::map<std::int32_t, RunningApp> current(std::optional<std::int32_t> activePid,
                                           const std::vector<ProcEntry>& entries);

// Whether the process `pid` is, by its own program, the application whose
// bundle or entry file is `bundlePath`: (a) to (c) read afresh from the
// table, never a window.
bool programNames(std::int32_t pid, const std::string& bundlePath, const ProcTable& table,
                  const DesktopEntries& catalogue);

// Whether `window` names the entry whose file is `entryFile` by its WM_CLASS,
// as (d) matches it.
bool windowNames(const DesktopSession::Window& window, const DesktopEntries& catalogue, const std::string& entryFile);

// `name` without left-to-right, right-to-left and embedding marks (U+200E,
// U+200F, U+202A, U+202C) or spaces at either end.
std::string trimmedName(const std::string& name);

}  // namespace RunningApps

}  // namespace kestrova
