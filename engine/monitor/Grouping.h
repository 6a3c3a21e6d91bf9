#pragma once

#include "core/Clock.h"
#include "core/Processes.h"
#include "engine/monitor/RunningApp.h"
#include "engine/monitor/Snapshot.h"
#include "platform/SystemPaths.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kestrova {

// One application group of a snapshot: the processes of one bundle, the
// system's services, or the processes of one name.
struct AppUsage {
    std::string id;  // the group key
    std::string name;
    std::optional<std::string> bundlePath;  // for a bundle group, equal to `id`
    std::optional<std::string> bundleID;
    std::optional<std::int32_t> mainPID;  // the running application owning the bundle
    std::vector<std::int32_t> pids;       // in the order they were added
    double cores = 0;                     // processor use over the last interval, 1.0 = one core
    std::int64_t memory = 0;              // summed footprints, bytes
    std::uint64_t cpuNanos = 0;           // summed processor time since each start
    std::optional<Date> started;          // the main process's start, else the earliest
    bool accessory = false;
    bool isFront = false;
    bool desktopPart = false;  // the desktop's own shell, panel or daemon: never quit or relaunched
    bool terminal = false;     // a terminal emulator: kept
    bool byWindow = false;     // its main process is an application only by a window it shows

    bool operator==(const AppUsage&) const = default;
};

namespace Grouping {

inline constexpr const char* servicesKey = "proc:macOS services";
inline constexpr const char* claudeIdentifier = "com.anthropic.claudefordesktop";
// Claude keeps bundles of its own in its support folder; they count as Claude.
inline constexpr const char* claudeSupportMarker = "/Application Support/Claude/";
// Parts of the executable paths of the extensions System Settings starts.
inline constexpr std::array<const char*, 2> settingsHelpers{"/ExtensionKit/Extensions/",
                                                            "StorageManagement.framework/PlugIns/"};

// The System Settings bundle (SystemPaths::systemSettings).
std::string settingsPath();

// Names that replace an application's own, by bundle identifier.
const std::map<std::string, std::string>& friendly();

// A group key for every process of `snapshot`: its bundle (through the
// running applications, its executable, its responsible process or its
// parents), else servicesKey for a process systemd runs as a service, else
// "proc:" + name.
std::map<std::int32_t, std::string> keys(const Snapshot& snapshot,
                                         const std::map<std::int32_t, RunningApp>& apps,
                                         const SystemPaths& paths = SystemPaths::current());

// The groups of `snapshot` by `keys`, with memory and processor time summed
// and `cores` measured against `previous`. Processes in `skip` are counted
// nowhere. In key order.
std::vector<AppUsage> usage(const Snapshot& snapshot, const Snapshot* previous,
                            const std::map<std::int32_t, RunningApp>& apps,
                            const std::map<std::int32_t, std::string>& keys,
                            const std::set<std::int32_t>& skip = {});

// Percent of processor time busy between the two readings, 0 to 100; none
// without a previous snapshot or when the totals did not move.
std::optional<double> machineBusy(const Snapshot& snapshot, const Snapshot* previous);

// The outermost application bundle holding an executable.
inline std::optional<std::string> bundle(const std::string& exe) { return bundleOfExe(exe); }

// Bundle facts, read once per bundle per process lifetime under one lock:
// a bundle that later changes keeps what was first read.
std::optional<std::string> bundleIdentifier(const std::string& bundlePath);
std::string displayName(const std::string& bundlePath);

}  // namespace Grouping

}  // namespace kestrova
