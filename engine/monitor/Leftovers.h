#pragma once

#include "engine/monitor/Leftover.h"
#include "engine/monitor/RunningApp.h"
#include "engine/monitor/Snapshot.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kestrova {

class ProcTable;
struct SystemPaths;

namespace Leftovers {

// Process names of developer runtimes.
const std::set<std::string>& runtimes();

// A developer runtime: by name (or "python3.<minor>"), else by where its
// executable lives (version managers in the home folder, the node Cellars).
bool isRuntime(const ProcRecord& process);
bool isRuntime(const ProcRecord& process, const std::string& home, const SystemPaths& paths);

// What the search reads about processes beyond the snapshot. Each reader
// is asked only for the few candidates that passed the cheap tests.
struct Facts {
    std::function<std::optional<std::string>(std::int32_t)> cwd;
    std::function<std::vector<int>(std::int32_t)> listeningPorts;  // TCP LISTEN only
    std::function<std::vector<std::string>(std::int32_t)> arguments;
    std::function<std::optional<std::uint64_t>(std::int32_t)> startTicks;
    // The user's `systemd --user` manager: orphans of closed terminals land
    // on it (a child sub-reaper), so it adopts like pid 1.
    std::optional<std::int32_t> manager;
    std::string home;
    std::function<std::string(const std::string&)> projectName;  // of a working folder

    // Read from `table`, which must outlive the result.
    static Facts from(const ProcTable& table, std::optional<std::int32_t> manager, const std::string& home);
    // The live machine, with the manager the probe found.
    static Facts live(std::optional<std::int32_t> manager);
};

inline constexpr double defaultMinAge = 3600;
inline constexpr std::size_t maxDescendants = 200;

// Runtime trees adopted by pid 1 or the manager, not managed as services
// (`launchd`), no running application, not inside an application bundle,
// at least `minAge` seconds old, working in a folder inside the home folder,
// and serving no TCP port anywhere in the tree. Oldest first.
std::vector<Leftover> find(const Snapshot& snapshot, const std::map<std::int32_t, RunningApp>& apps,
                           const std::set<std::int32_t>& launchd, const Facts& facts,
                           double minAge = defaultMinAge);

// A short label for a command line (the program as invoked first): the
// module of "-m", the package of a script under node_modules, else the
// script's name, followed by its first plain short argument ("vite dev",
// "http.server", "server 3000"). `fallback` (the process name) when nothing
// better can be read.
std::string label(const std::vector<std::string>& arguments, const std::string& fallback);

}  // namespace Leftovers

}  // namespace kestrova
