#pragma once

#include "platform/SwapFiles.h"

#include <sys/types.h>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

// What /proc/<pid>/stat and /proc/<pid>/status say about one process.
struct ProcStatus {
    std::int32_t pid = 0;
    std::int32_t ppid = 0;
    char state = '?';  // R, S, D, Z, ...
    uid_t realUid = 0;
    uid_t effectiveUid = 0;
    uid_t savedUid = 0;
    std::uint64_t startTicks = 0;  // clock ticks after boot; the identity with pid
    std::uint64_t cpuNanos = 0;    // user + system processor time, nanoseconds
    std::int64_t footprint = 0;    // RssAnon + VmSwap, bytes
    bool kernelThread = false;
    std::string name;  // comm, as the kernel keeps it (up to 15 bytes)
    bool operator==(const ProcStatus&) const = default;
};

// The aggregate "cpu" line of /proc/stat, clock ticks.
struct CpuTicks {
    std::uint64_t user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0, steal = 0;
    std::uint64_t busy() const { return user + nice + system + irq + softirq + steal; }
    std::uint64_t total() const { return busy() + idle + iowait; }
    bool operator==(const CpuTicks&) const = default;
};

// /proc/meminfo values, bytes; absent lines stay none.
struct MemoryInfo {
    std::optional<std::int64_t> total, available, swapTotal, swapFree, zswap;
    bool operator==(const MemoryInfo&) const = default;
};

// PSI /proc/pressure/memory, the avg10 percentages.
struct MemoryPressure {
    double someAvg10 = 0;
    double fullAvg10 = 0;
    bool operator==(const MemoryPressure&) const = default;
};

// One /sys/class/thermal zone: temperature and trip points, millidegrees.
struct ThermalZone {
    std::int64_t temperature = 0;
    std::optional<std::int64_t> passive, hot, critical;  // lowest trip of each type
    bool operator==(const ThermalZone&) const = default;
};

// A listed process with its paths, read in one go.
struct ProcEntry {
    ProcStatus status;
    std::string exe;                 // empty when unreadable
    std::optional<std::string> cwd;  // none when unreadable or empty
    bool operator==(const ProcEntry&) const = default;
};

// The machine counters a probe reads, each absent when unreadable.
struct MachineCounters {
    std::optional<CpuTicks> cpu;
    std::optional<std::int64_t> bootTime;  // btime, seconds since 1970
    MemoryInfo memory;
    std::optional<MemoryPressure> pressure;        // none without PSI
    std::optional<std::uint64_t> swappedOutPages;  // pswpout of /proc/vmstat
    std::int64_t zramUsed = 0;                     // mem_used_total summed over the zram swap areas
    std::vector<SwapArea> swaps;                   // the kernel's swap table, /proc/swaps
    std::vector<ThermalZone> thermal;
    bool operator==(const MachineCounters&) const = default;
};

// Reads the process table and machine counters below configurable roots, so
// tests can use a fake tree of plain files and symlinks. Per-process facts
// are given only for processes of our own user (real, effective and saved
// uid all equal `ownUid`) that are alive: a zombie counts as gone. Nothing
// throws; failures give none or empty.
class ProcTable {
public:
    explicit ProcTable(std::string procRoot = "/proc", std::string sysRoot = "/sys");
    ProcTable(std::string procRoot, std::string sysRoot, uid_t ownUid, pid_t ownPid);

    // The live table (/proc, /sys, getuid(), getpid()).
    static const ProcTable& live();
    // Closes the handles kept from one pass to the next; the next pass opens
    // them anew. The live table otherwise keeps up to three per process for
    // as long as the program runs.
    void closeKeptHandles() const;

    const std::string& procRoot() const { return procRoot_; }
    uid_t ownUid() const { return ownUid_; }
    pid_t ownPid() const { return ownPid_; }

    // Every numeric entry of the root above 0, ascending (any user).
    std::vector<std::int32_t> allPids() const;
    // stat + status of one of our live processes; none otherwise.
    std::optional<ProcStatus> status(std::int32_t pid) const;
    // Our own live processes, never this one nor kernel threads, ascending.
    std::vector<ProcStatus> processes() const;
    // processes() with each one's executable and, when asked, working folder.
    std::vector<ProcEntry> entries(bool withCwd = true) const;
    // The start ticks of one of our live processes (identity checks).
    std::optional<std::uint64_t> startTicks(std::int32_t pid) const;

    // The following also check ownership first.
    // Executable path (" (deleted)" dropped); empty when unreadable.
    std::string exe(std::int32_t pid) const;
    // Working folder; none when unreadable or empty.
    std::optional<std::string> cwd(std::int32_t pid) const;
    // cmdline split at NUL bytes, raw bytes; empty on failure.
    std::vector<std::string> arguments(std::int32_t pid) const;
    // Link texts of /proc/<pid>/fd/*, by descriptor number; none when the
    // folder cannot be read.
    std::optional<std::vector<std::string>> fdTargets(std::int32_t pid) const;
    // Local ports of TCP sockets in state LISTEN (0A) whose inodes the
    // process holds, from its own net/tcp and net/tcp6; ascending, unique.
    std::vector<int> listeningPorts(std::int32_t pid) const;
    // The unified (cgroup v2 "0::") path; none when unreadable.
    std::optional<std::string> cgroup(std::int32_t pid) const;

    MachineCounters machine() const;

    // btime of the stat file, read once per table and then kept: the kernel
    // recomputes it and it may move by a second, which would change the start
    // date of a process that did not change. None until one read succeeds.
    std::optional<std::int64_t> bootTime() const;
    // Clock ticks per second of the start and processor times (at least 1).
    static std::int64_t ticksPerSecond();
    // Bytes of a memory page (4,096 when unknown) and processors online (0 when unknown).
    static std::int64_t pageBytes();
    static std::int64_t onlineProcessors();

    // Parsers, public for tests.
    static std::optional<ProcStatus> parseStat(std::string_view statText);
    // The lines of a status text that were found and read.
    struct StatusLines {
        bool uids = false;             // Uid: real, effective and saved
        bool nameStateParent = false;  // Name, State and PPid, all three
    };
    static StatusLines parseStatus(std::string_view statusText, ProcStatus& into);
    static std::set<std::uint64_t> socketInodes(const std::vector<std::string>& fdTargets);
    // Ports of rows in state 0A whose inode is in `inodes`.
    static std::vector<int> listeningPortsIn(const std::string& netTcpText,
                                             const std::set<std::uint64_t>& inodes);

private:
    std::string pidPath(std::int32_t pid, const char* leaf) const;
    // One pass over the table through the kept handles.
    std::vector<ProcEntry> pass(bool withExe, bool withCwd) const;
    bool owned(std::int32_t pid) const;
    std::string rawExe(std::int32_t pid) const;
    std::optional<std::string> rawCwd(std::int32_t pid) const;

    std::string procRoot_;
    std::string sysRoot_;
    uid_t ownUid_;
    pid_t ownPid_;
    struct BootCache {
        std::mutex lock;
        std::optional<std::int64_t> value;
    };
    std::shared_ptr<BootCache> boot_ = std::make_shared<BootCache>();
    // Handles on each listed process's files, kept from one pass over the
    // table to the next; shared by copies of the table.
    struct Handles;
    std::shared_ptr<Handles> handles_;
};

}  // namespace kestrova
