#pragma once

#include "core/Clock.h"

#include <cstdint>
#include <map>
#include <string>

namespace kestrova {

// One process of the current user, as one probe read it.
struct ProcRecord {
    std::int32_t pid = 0;
    std::int32_t ppid = 0;
    std::string name;  // empty when unreadable
    std::string exe;   // executable path, empty when unreadable
    Date start = 0;
    std::uint64_t cpuNanos = 0;    // user + system time since the start
    std::int64_t footprint = 0;    // physical memory footprint, bytes
    std::int32_t responsible = 0;  // the process itself where the system has no such notion
    std::uint64_t startTicks = 0;  // raw start, clock ticks after boot: with pid, the identity
    std::string unit{};            // the application unit (systemd) it runs in; empty when none
    bool service = false;          // systemd runs it as the system's or the desktop's service

    bool operator==(const ProcRecord&) const = default;
};

// The compressed memory in use, named once: zram (a swap device in memory)
// or zswap (a cache in front of swap on a disk).
enum class Compressor { none, zram, zswap };

// Where memory that does not fit in RAM goes, from the kernel's swap table:
// only partitions and files are on a disk; zram is compressed memory.
struct SwapPlaces {
    bool disk = false;  // a swap partition or file
    bool zram = false;  // a zram device among the swap areas
    Compressor compressor = Compressor::none;
    bool operator==(const SwapPlaces&) const = default;
};

// The room compressed memory takes in RAM, each compressor's own.
struct CompressedRoom {
    std::int64_t zram = 0;   // mem_used_total of the zram swap devices
    std::int64_t zswap = 0;  // zswap's pool
    bool operator==(const CompressedRoom&) const = default;
};

// The machine counters of one probe. A counter that cannot be read keeps its
// start value.
struct SystemReading {
    std::uint64_t cpuBusy = 0;
    std::uint64_t cpuTotal = 0;
    std::int64_t pressureLevel = 1;  // 1 normal, 2 warning, 4 critical
    std::int64_t freePercent = 100;
    CompressedRoom compressed;
    std::int64_t swapUsed = 0;
    std::int64_t swapTotal = 0;
    std::int64_t swappedOut = 0;
    Date bootDate = 0;         // the moment the value is made, until read
    std::int64_t thermal = 0;  // 0 nominal .. 3 critical
    SwapPlaces swapPlaces;

    SystemReading() : bootDate(SystemClock::shared().now()) {}
    SystemReading(std::uint64_t cpuBusy, std::uint64_t cpuTotal, std::int64_t pressureLevel,
                  std::int64_t freePercent, CompressedRoom compressed, std::int64_t swapUsed,
                  std::int64_t swapTotal, std::int64_t swappedOut, Date bootDate, std::int64_t thermal)
        : cpuBusy(cpuBusy),
          cpuTotal(cpuTotal),
          pressureLevel(pressureLevel),
          freePercent(freePercent),
          compressed(compressed),
          swapUsed(swapUsed),
          swapTotal(swapTotal),
          swappedOut(swappedOut),
          bootDate(bootDate),
          thermal(thermal) {}

    bool operator==(const SystemReading&) const = default;
};

// One probe of the current user's processes; our own process is never in
// `procs`, and the map's order carries no meaning.
struct Snapshot {
    Date date = 0;
    std::map<std::int32_t, ProcRecord> procs;
    SystemReading system;
};

}  // namespace kestrova
