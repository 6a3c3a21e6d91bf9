#include "engine/monitor/ProbeSource.h"

#include "core/DesktopCatalogue.h"
#include "core/FileManagerName.h"
#include "engine/monitor/Leftovers.h"
#include "engine/monitor/Probe.h"
#include "platform/ProcTable.h"

#include <set>

namespace kestrova {

std::map<std::int32_t, RunningApp> LiveProbes::runningApps() {
    const ProcTable& table = ProcTable::live();
    const auto catalogue = DesktopCatalogue::live();
    const auto session = session_ ? session_() : DesktopSession{};
    return RunningApps::current(activePid_ ? activePid_() : std::nullopt, table.entries(false),
                                RunningApps::DesktopSources{table, *catalogue, units_, &session});
}

Snapshot LiveProbes::snapshot() { return Probe::snapshot(); }

ProbeReading LiveProbes::read() {
    const ProcTable& table = ProcTable::live();
    const auto entries = table.entries(false);
    ProbeReading reading;
    const auto catalogue = DesktopCatalogue::live();
    // The catalogue was just checked here, off the UI thread: the file
    // manager's name follows it, so no screen ever reads a file for it.
    FileManagerName::refresh();
    const auto session = session_ ? session_() : DesktopSession{};
    reading.apps = RunningApps::current(activePid_ ? activePid_() : std::nullopt, entries,
                                        RunningApps::DesktopSources{table, *catalogue, units_, &session});
    reading.snapshot = Probe::snapshot(entries, table);
    // Units were read for every process just now; these are cache hits.
    units_.place(reading.snapshot, table);
    return reading;
}

std::vector<Leftover> LiveProbes::leftovers(const Snapshot& snapshot,
                                            const std::map<std::int32_t, RunningApp>& apps) {
    // Only an adopted process can be a leftover, and the user's service
    // manager, which adopts orphans too, is a service of pid 1: so only the
    // cgroups of pid 1's children, and then of the manager's, are read.
    auto childrenOf = [&](const std::set<std::int32_t>& parents) {
        std::vector<std::int32_t> pids;
        for (const auto& [pid, p] : snapshot.procs)
            if (parents.count(p.ppid)) pids.push_back(pid);
        return pids;
    };
    const ProcTable& table = ProcTable::live();
    const auto parents = Probe::adoptionParents(childrenOf({1}), table);
    std::optional<std::int32_t> manager;
    for (const std::int32_t parent : parents)
        if (parent != 1) manager = parent;
    return Leftovers::find(snapshot, apps, Probe::launchdJobs(childrenOf(parents), table),
                           Leftovers::Facts::live(manager), Leftovers::defaultMinAge);
}

}  // namespace kestrova
