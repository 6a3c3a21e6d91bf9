/*
 * Turns what a process table reads into one snapshot: a record per process entry, then the machine
 * counters reduced to pressure, thermal, memory and swap readings. A missing counter leaves its
 * field at a default instead of failing the whole probe. Separately, it picks out by cgroup path
 * the processes that the user's service manager runs and the parents that adopt orphans. Nothing
 * is kept between calls except three machine constants, each read at its first use.
 */
#include "engine/monitor/Probe.h"

#include "core/Text.h"
#include "platform/SwapFiles.h"

#include <algorithm>

namespace kestrova::Probe {

namespace {

constexpr std::size_t commLimit = 15;  // the kernel keeps 15 bytes of a name

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string managerFolder(uid_t uid) { return "/user@" + std::to_string(uid) + ".service/"; }

}  // namespace

// A zero or negative count, as a failed query may give, becomes 1, so dividing by the result stays
// defined.
std::int64_t coresFrom(long online) { return online > 0 ? static_cast<std::int64_t>(online) : 1; }

std::int64_t cores() {
    static const std::int64_t value = coresFrom(ProcTable::onlineProcessors());
    return value;
}

std::int64_t physicalMemory() {
    // Read at the first call and fixed from then on; a caller that divides by it must check for 0.
    static const std::int64_t value = ProcTable::live().machine().memory.total.value_or(0);
    return value;
}

std::int64_t pageSize() {
    static const std::int64_t value = ProcTable::pageBytes();
    return value;
}

bool isMemfd(const std::string& exe) { return exe.rfind("/memfd:", 0) == 0; }

std::string commandName(const std::string& comm, const std::string& exe, const std::vector<std::string>& arguments) {
    if (!isMemfd(exe)) return displayedName(comm, exe);
    // An anonymous memory file's name says nothing about the program; its
    // arguments do.
    if (!arguments.empty() && !arguments.front().empty()) {
        const auto& first = arguments.front();
        // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole argument is the
        // name. "/opt/tool" gives "tool"; "/opt/" gives an empty name and falls through to comm.
        const auto name = first.substr(first.rfind('/') + 1);
        if (!name.empty() && name.rfind("memfd:", 0) != 0) return name;
    }
    return comm.rfind("memfd:", 0) == 0 ? std::string("memfd") : comm;
}

std::string displayedName(const std::string& comm, const std::string& exe) {
    // Only a comm of exactly 15 bytes can have been cut. "gnome-terminal-" with the executable
    // "/usr/libexec/gnome-terminal-server" becomes "gnome-terminal-server"; a 15-byte name that
    // does not begin the file name stays as it is.
    if (comm.size() != commLimit || exe.empty()) return comm;
    const std::string file = exe.substr(exe.rfind('/') + 1);
    return file.size() > commLimit && file.compare(0, commLimit, comm) == 0 ? file : comm;
}

Snapshot snapshot(const ProcTable& table, const Clock& clock) {
    // Each process's files are read once; the working folder is not needed.
    return snapshot(table.entries(false), table, clock);
}

Snapshot snapshot(const std::vector<ProcEntry>& entries, const ProcTable& table, const Clock& clock) {
    Snapshot snap;
    const auto boot = table.bootTime();
    const auto hz = static_cast<std::uint64_t>(ProcTable::ticksPerSecond());
    for (const auto& e : entries) {
        const ProcStatus& s = e.status;
        ProcRecord r;
        r.pid = s.pid;
        r.ppid = s.ppid;
        r.exe = Text::sanitizeUtf8(e.exe);
        // Arguments are read only for a process running from a memory file; the others are named
        // from what the entry already holds.
        r.name = isMemfd(r.exe) ? Text::sanitizeUtf8(commandName(s.name, r.exe, table.arguments(s.pid)))
                                : displayedName(Text::sanitizeUtf8(s.name), r.exe);
        r.startTicks = s.startTicks;
        // Start ticks count from boot: boot at 1000 and 250 ticks at 100 per second give 1002.5.
        // With no boot time the result is just seconds since boot.
        r.start =
            static_cast<Date>(boot.value_or(0)) + static_cast<Date>(s.startTicks) / static_cast<Date>(hz);
        r.cpuNanos = s.cpuNanos;
        r.footprint = s.footprint;
        r.responsible = s.pid;
        // emplace keeps the first record if a pid comes twice.
        snap.procs.emplace(r.pid, std::move(r));
    }
    snap.date = clock.now();
    snap.system = system(table, clock);
    return snap;
}

std::int64_t pressureLevel(const MemoryInfo& memory, const std::optional<MemoryPressure>& pressure) {
    std::optional<std::int64_t> availablePercent;
    // Integer division drops the fraction, so 5.9 percent available counts as 5 and is already
    // critical. Without a usable total the share stays unset and PSI alone decides; with neither
    // the level is 1.
    if (memory.total && memory.available && *memory.total > 0)
        availablePercent = *memory.available * 100 / *memory.total;
    using T = PressureTable;
    if ((pressure && pressure->fullAvg10 >= T::criticalFull) ||
        (availablePercent && *availablePercent <= T::criticalAvailable))
        return 4;
    if ((pressure && pressure->someAvg10 >= T::warningSome) ||
        (availablePercent && *availablePercent <= T::warningAvailable))
        return 2;
    return 1;
}

std::int64_t thermalState(const std::vector<ThermalZone>& zones) {
    std::int64_t state = 0;
    for (const auto& z : zones) {
        // The highest threshold a zone has reached counts, and a threshold it lacks is passed
        // over. With passive 80, hot 90 and critical 100, a zone at 92 gives 2, and a milder zone
        // after it cannot lower that.
        if (z.critical && z.temperature >= *z.critical)
            state = std::max<std::int64_t>(state, 3);
        else if (z.hot && z.temperature >= *z.hot)
            state = std::max<std::int64_t>(state, 2);
        else if (z.passive && z.temperature >= *z.passive)
            state = std::max<std::int64_t>(state, 1);
    }
    return state;
}

SwapPlaces swapPlaces(const MachineCounters& m) {
    SwapPlaces p;
    for (const auto& area : m.swaps) (SwapFiles::isZram(area) ? p.zram : p.disk) = true;
    const std::int64_t zswapHeld = m.memory.zswap.value_or(0);
    // A compressor switched on but holding nothing compresses nothing, and
    // zswap keeps what it holds after it is switched off: only the memory
    // held tells which is in use.
    const bool zswap = zswapHeld > 0;
    // Memory held by zram counts only when a zram device is among the swap areas.
    const bool zram = p.zram && m.zramUsed > 0;
    // Both at once is rare: the one holding more is the one in use.
    if (zram && (!zswap || m.zramUsed >= zswapHeld))
        p.compressor = Compressor::zram;
    else if (zswap)
        p.compressor = Compressor::zswap;
    return p;
}

SystemReading system(const ProcTable& table, const Clock& clock) {
    SystemReading r;
    // A stand-by value, replaced further down when the boot time can be read.
    r.bootDate = clock.now();
    const auto m = table.machine();
    if (m.cpu) {
        r.cpuBusy = m.cpu->busy();
        r.cpuTotal = m.cpu->total();
    }
    r.pressureLevel = pressureLevel(m.memory, m.pressure);
    if (m.memory.total && m.memory.available && *m.memory.total > 0)
        r.freePercent = std::clamp<std::int64_t>(*m.memory.available * 100 / *m.memory.total, 0, 100);
    if (m.memory.swapTotal && m.memory.swapFree) {
        r.swapTotal = *m.memory.swapTotal;
        // Held at 0 in case the free figure exceeds the total.
        r.swapUsed = std::max<std::int64_t>(0, *m.memory.swapTotal - *m.memory.swapFree);
    }
    r.compressed = {m.zramUsed, m.memory.zswap.value_or(0)};
    r.swapPlaces = swapPlaces(m);
    // The counter is in pages: 1000 pages of 4096 bytes become 4,096,000 bytes.
    if (m.swappedOutPages) r.swappedOut = static_cast<std::int64_t>(*m.swappedOutPages) * pageSize();
    // The boot time kept from the first read, as the start dates use it.
    if (auto boot = table.bootTime()) r.bootDate = static_cast<Date>(*boot);
    r.thermal = thermalState(m.thermal);
    return r;
}

std::vector<std::int32_t> allPids(const ProcTable& table) { return table.allPids(); }

std::string path(std::int32_t pid, const ProcTable& table) { return Text::sanitizeUtf8(table.exe(pid)); }

namespace {
std::vector<std::int32_t> pidsOf(const std::vector<ProcStatus>& processes) {
    std::vector<std::int32_t> pids;
    pids.reserve(processes.size());
    for (const auto& p : processes) pids.push_back(p.pid);
    return pids;
}
}  // namespace

std::set<std::int32_t> launchdJobs(const ProcTable& table) { return launchdJobs(pidsOf(table.processes()), table); }

std::set<std::int32_t> launchdJobs(const std::vector<std::int32_t>& pids, const ProcTable& table) {
    std::set<std::int32_t> jobs;
    const std::string manager = managerFolder(table.ownUid());
    for (const auto pid : pids) {
        const auto group = table.cgroup(pid);
        if (!group) continue;
        const auto at = group->find(manager);
        if (at == std::string::npos) continue;
        const std::string unit = group->substr(group->rfind('/') + 1);
        if (group->size() > at + manager.size() && endsWith(unit, ".service")) jobs.insert(pid);
    }
    return jobs;
}

std::set<std::int32_t> adoptionParents(const ProcTable& table) {
    return adoptionParents(pidsOf(table.processes()), table);
}

std::set<std::int32_t> adoptionParents(const std::vector<std::int32_t>& pids, const ProcTable& table) {
    // Pid 1 is in from the start, so an empty list or unreadable cgroups still give one parent.
    std::set<std::int32_t> parents{1};
    const std::string init = managerFolder(table.ownUid()) + "init.scope";
    for (const auto pid : pids) {
        const auto group = table.cgroup(pid);
        if (group && endsWith(*group, init)) parents.insert(pid);
    }
    return parents;
}

}  // namespace kestrova::Probe
