#pragma once

#include "core/Clock.h"
#include "core/Processes.h"
#include "engine/monitor/Snapshot.h"
#include "platform/ProcTable.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kestrova::Probe {

// The memory-pressure levels from PSI avg10 percentages and the share of
// memory available; the first matching row wins.
struct PressureTable {
    static constexpr double criticalFull = 5.0;           // full avg10 at or above: critical
    static constexpr std::int64_t criticalAvailable = 5;  // available percent at or below: critical
    static constexpr double warningSome = 10.0;           // some avg10 at or above: warning
    static constexpr std::int64_t warningAvailable = 10;  // available percent at or below: warning
};

// Online processors, never below 1: it divides processor use.
std::int64_t cores();
// MemTotal in bytes; 0 when unreadable.
std::int64_t physicalMemory();
// The kernel's page size in bytes.
std::int64_t pageSize();

// One record per live process of ours but this one, then the machine
// counters; `date` is taken after the process pass.
Snapshot snapshot(const ProcTable& table = ProcTable::live(), const Clock& clock = SystemClock::shared());
// The same from entries already read from `table`.
Snapshot snapshot(const std::vector<ProcEntry>& entries, const ProcTable& table,
                  const Clock& clock = SystemClock::shared());
// The machine counters; each unreadable one keeps its default.
SystemReading system(const ProcTable& table = ProcTable::live(), const Clock& clock = SystemClock::shared());

std::vector<std::int32_t> allPids(const ProcTable& table = ProcTable::live());
// Executable path; empty when unreadable or not ours.
std::string path(std::int32_t pid, const ProcTable& table = ProcTable::live());
// cwd(pid) and listeningPorts(pid) of the live table are in core/Processes.h;
// kept single so their addresses stay unambiguous. A fake table answers
// them itself.

// Our processes that the user's service manager runs as services (their
// cgroup is a *.service unit below user@<uid>.service).
std::set<std::int32_t> launchdJobs(const ProcTable& table = ProcTable::live());
// The same among `pids` only: one cgroup read each.
std::set<std::int32_t> launchdJobs(const std::vector<std::int32_t>& pids, const ProcTable& table);
// The parents an orphaned process is handed to: pid 1 and the user's
// service manager (a child sub-reaper, found by its init.scope cgroup).
std::set<std::int32_t> adoptionParents(const ProcTable& table = ProcTable::live());
// The same with the manager looked for among `pids` only.
std::set<std::int32_t> adoptionParents(const std::vector<std::int32_t>& pids, const ProcTable& table);

// Pieces of the mapping, public for tests.
std::int64_t coresFrom(long online);
std::int64_t pressureLevel(const MemoryInfo& memory, const std::optional<MemoryPressure>& pressure);
std::int64_t thermalState(const std::vector<ThermalZone>& zones);
// Where swap lives (partitions and files on a disk, zram devices in memory)
// and the compressed memory in use: zram when a zram swap device holds
// memory, zswap when its pool does; the one holding more when both do, none
// when neither holds anything.
SwapPlaces swapPlaces(const MachineCounters& m);
// The name of a record: comm, or the executable's file name when comm is
// the kernel's 15-byte cut of it.
std::string displayedName(const std::string& comm, const std::string& exe);
// The executable is an anonymous memory file ("/memfd:...").
bool isMemfd(const std::string& exe);
// The name of a process running from a memory file: the file name of its
// first argument, else comm unless that is the memory file's name too;
// displayedName for any other.
std::string commandName(const std::string& comm, const std::string& exe, const std::vector<std::string>& arguments);

}  // namespace kestrova::Probe
