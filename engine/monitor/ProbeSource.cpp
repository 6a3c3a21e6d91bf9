#include "engine/monitor/ProbeSource.h"

#include "core/DesktopCatalogue.h"
#include "engine/monitor/Leftovers.h"
#include "engine/monitor/Probe.h"

namespace kestrova {

std::map<std::int32_t, RunningApp> LiveProbes::runningApps() {
    return RunningApps::current(activePid_ ? activePid_() : std::nullopt);
}

Snapshot LiveProbes::snapshot() { return Probe::snapshot(); }

ProbeReading LiveProbes::read() {
    const ProcTable& table = ProcTable::live();
    const auto entries = table.entries(false);
    ProbeReading reading;
    const auto catalogue = DesktopCatalogue::live();
    reading.apps = RunningApps::current(activePid_ ? activePid_() : std::nullopt, entries,
                                        RunningApps::DesktopSources{table, *catalogue, units_});
    reading.snapshot = Probe::snapshot(entries, table);
    // Units were read for every process just now; these are cache hits.
    for (auto& [pid, proc] : reading.snapshot.procs) proc.unit = units_.unitOf(pid, proc.startTicks, table);
    return reading;
}

std::vector<Leftover> LiveProbes::leftovers(const Snapshot& snapshot,
                                            const std::map<std::int32_t, RunningApp>& apps) {
    // Orphans land on pid 1 or on the user's service manager.
    std::optional<std::int32_t> manager;
    for (const std::int32_t parent : Probe::adoptionParents())
        if (parent != 1) manager = parent;
    return Leftovers::find(snapshot, apps, Probe::launchdJobs(), Leftovers::Facts::live(manager),
                           Leftovers::defaultMinAge);
}

}  // namespace kestrova
