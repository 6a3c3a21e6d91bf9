/*
 * Builds small made-up /proc and /sys trees and checks what the probe makes of them: process
 * records, a system reading, and the sets of managed jobs and adopting parents. Tests on whole
 * trees go through a ProcTable given the fake roots, the user's uid and the test's own pid. Rules
 * with exact limits, such as names, pressure, heat and swap places, are called directly with
 * values in memory. Missing files are a normal case and lead to defaults.
 */
#include "engine/monitor/Probe.h"
#include "engine/monitor/RunningApp.h"
#include "engine/monitor/Vitals.h"
#include "tests/support/FakeTree.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <limits>

namespace kestrova {
namespace {

using test::FakeProc;

using test::me;
using test::self;
constexpr std::int64_t btime = 1700000000;

std::string statWithBoot(std::int64_t boot) {
    return "cpu  10 0 5 100 0 0 0 0\nbtime " + std::to_string(boot) + "\n";
}

class ProbeSnapshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake.write("stat", statWithBoot(btime));
        // Start and processor times are written in clock ticks, so they are scaled by the system's
        // own rate. The start of 250.5 s after boot must come back as 1700000250.5.
        const auto hz = static_cast<unsigned long long>(ProcTable::ticksPerSecond());

        FakeProc::Process odd;
        odd.pid = 120;
        odd.ppid = 7;
        // The stat file puts the name in parentheses, so a name with parentheses and spaces of its
        // own shows that it ends at the last closing one, not the first.
        odd.name = "my (odd) app) x";
        odd.startTicks = 250 * hz + hz / 2;  // 250.5 s after boot
        // User and system time are added: 3 s and a quarter make 3,250,000,000 ns.
        odd.utime = 3 * hz;
        odd.stime = hz / 4;
        // The footprint is anonymous memory in RAM plus what is swapped out: 2048 + 512 = 2560 kB.
        odd.rssAnonKb = 2048;
        odd.swapKb = 512;
        odd.exe = "/opt/tool/bin/tool";
        fake.add(odd);

        FakeProc::Process noExe;  // exe link unreadable
        noExe.pid = 9;
        noExe.name = "bash";
        fake.add(noExe);

        FakeProc::Process cut;  // comm is the kernel's 15-byte cut of the file name
        cut.pid = 300;
        cut.name = "very-long-progr";
        cut.exe = "/home/u/bin/very-long-program-name";
        fake.add(cut);

        FakeProc::Process ownProcess;
        ownProcess.pid = self;
        fake.add(ownProcess);

        // Any one of real, effective or saved uid not ours keeps it out.
        FakeProc::Process other;
        other.pid = 140;
        other.uid = 0;
        fake.add(other);
        FakeProc::Process effective;
        effective.pid = 150;
        effective.effectiveUid = 0;
        fake.add(effective);
        FakeProc::Process saved;
        saved.pid = 160;
        saved.savedUid = 1001;
        fake.add(saved);
    }

    ProcTable table() const { return ProcTable(fake.procRoot(), fake.sysRoot(), me, self); }
    FakeProc fake;
    ManualClock clock{1800000000};
};

TEST_F(ProbeSnapshotTest, ListsOurProcessesWithEveryField) {
    const auto snap = Probe::snapshot(table(), clock);
    std::vector<std::int32_t> pids;
    for (const auto& [pid, r] : snap.procs) pids.push_back(pid);
    // Left out are our own pid and the three with another real, effective or saved uid. The
    // unreadable exe link of 9 doesn't cost it its place.
    EXPECT_EQ(pids, (std::vector<std::int32_t>{9, 120, 300}));
    EXPECT_EQ(snap.date, 1800000000.0);

    const auto& r = snap.procs.at(120);
    EXPECT_EQ(r.pid, 120);
    EXPECT_EQ(r.ppid, 7);
    EXPECT_EQ(r.name, "my (odd) app) x");
    EXPECT_EQ(r.exe, "/opt/tool/bin/tool");
    EXPECT_DOUBLE_EQ(r.start, btime + 250.5);
    EXPECT_EQ(r.startTicks, 250 * ProcTable::ticksPerSecond() + ProcTable::ticksPerSecond() / 2);
    EXPECT_EQ(r.cpuNanos, 3'250'000'000ULL);
    EXPECT_EQ(r.footprint, (2048 + 512) * 1024);
    EXPECT_EQ(r.responsible, 120);

    EXPECT_EQ(snap.procs.at(9).exe, "");
    EXPECT_EQ(snap.procs.at(9).name, "bash");
    EXPECT_EQ(snap.procs.at(300).name, "very-long-program-name");
}

// One table serves both snapshots, and the boot time read first stays in use. Start dates are boot
// time plus ticks, so taking the new value would move them by a second and a process would no
// longer match its earlier record.
TEST_F(ProbeSnapshotTest, ABootTimeMovingASecondChangesNoStart) {
    const auto t = table();
    const auto first = Probe::snapshot(t, clock);
    fake.write("stat", statWithBoot(btime + 1));
    const auto second = Probe::snapshot(t, clock);
    EXPECT_EQ(second.procs.at(120).start, first.procs.at(120).start);
    EXPECT_EQ(second.system.bootDate, static_cast<Date>(btime));
}

// The file name replaces the kernel's name when that is 15 bytes long and the file name begins
// with it. The name "short" is below the limit and so complete; with another beginning, or no
// path, the kernel's name stays.
TEST(ProbeNames, OnlyAFifteenByteCutTakesTheFileName) {
    EXPECT_EQ(Probe::displayedName("very-long-progr", "/x/very-long-program"), "very-long-program");
    EXPECT_EQ(Probe::displayedName("very-long-progr", "/x/other-program-name"), "very-long-progr");
    EXPECT_EQ(Probe::displayedName("short", "/x/short-but-longer"), "short");
    EXPECT_EQ(Probe::displayedName("very-long-progr", ""), "very-long-progr");
}

// With no files to read, the boot date falls back to the clock's present time, 1234.5, pressure is
// at level 1 and available memory counts as 100 %.
TEST(ProbeSystem, EveryCounterMissingGivesTheDefaults) {
    FakeProc empty;
    ManualClock clock(1234.5);
    const auto r = Probe::system(ProcTable(empty.procRoot(), empty.sysRoot(), me, self), clock);
    EXPECT_EQ(r, SystemReading(0, 0, 1, 100, {}, 0, 0, 0, 1234.5, 0));
    EXPECT_TRUE(Probe::snapshot(ProcTable(empty.procRoot(), empty.sysRoot(), me, self), clock).procs.empty());
}

TEST(ProbeSystem, MapsTheCounters) {
    FakeProc fake;
    // Busy is user, nice, system, irq, softirq and steal, 161 in sum; idle 1000 and iowait 20 go
    // into the total of 1181 but aren't busy.
    fake.write("stat", "cpu  100 5 50 1000 20 3 2 1 0 0\nbtime 1700000000\n");
    // 305 of 1000 kB available is 30.5 %, cut to 30.
    fake.write(
        "meminfo",
        "MemTotal:  1000 kB\nMemAvailable:   305 kB\nSwapTotal:  400 kB\nSwapFree: 100 kB\nZswap: 7 kB\n");
    fake.write("pressure/memory",
               "some avg10=1.00 avg60=0 avg300=0 total=1\nfull avg10=0.00 avg60=0 avg300=0 total=0\n");
    fake.write("vmstat", "pswpin 3\npswpout 42\n");
    fake.write("swaps", "Filename Type Size Used Priority\n/dev/zram0 partition 400 300 100\n");
    // The third figure, 8192, is the RAM zram takes up, and is the one reported.
    fake.writeSys("block/zram0/mm_stat", "4096 2048 8192 0 8192 0 0 0 0\n");
    fake.writeSys("class/thermal/thermal_zone0/temp", "85000\n");
    fake.writeSys("class/thermal/thermal_zone0/trip_point_0_type", "passive\n");
    // 85000 has passed this trip at 80000, which gives thermal state 1.
    fake.writeSys("class/thermal/thermal_zone0/trip_point_0_temp", "80000\n");
    ManualClock clock(5);
    const auto r = Probe::system(ProcTable(fake.procRoot(), fake.sysRoot(), me, self), clock);
    SystemReading expected(100 + 5 + 50 + 3 + 2 + 1, 161 + 1000 + 20, 1, 30, {8192, 7 * 1024}, 300 * 1024,
                           400 * 1024, 42 * Probe::pageSize(), 1700000000, 1);
    expected.swapPlaces = {false, true, Compressor::zram};  // zram holds more than zswap
    EXPECT_EQ(r, expected);
    EXPECT_EQ(Vitals::of(std::nullopt, r).swapPlaces, expected.swapPlaces);
}

// Swap on a disk is a partition or a file; a zram device is compressed
// memory. The compressed memory in use is named once, zram or zswap, and
// only while it holds memory: one switched on but empty is none.
TEST(ProbeSystem, SwapPlacesFromTheSwapTableAndZswap) {
    const SwapArea file{"/swapfile", "file", 2 << 30, 0};
    const SwapArea partition{"/dev/nvme0n1p3", "partition", 8LL << 30, 1 << 30};
    const SwapArea zram{"/dev/zram0", "partition", 4LL << 30, 1 << 30};
    using C = Compressor;
    // The places read: swap on a disk, swap in zram, and the compressor in use. The two booleans
    // follow from the swap table, while the compressor goes by the bytes held, the larger winning.
    // Bytes in zram don't count unless the table has a zram device, as the last row shows.
    const struct {
        const char* what;
        std::vector<SwapArea> swaps;
        std::int64_t zswapHeld, zramHeld;
        SwapPlaces places;
    } cases[] = {
        {"no swap", {}, 0, 0, {false, false, C::none}},
        {"swap file on a disk", {file}, 0, 0, {true, false, C::none}},
        {"swap partition", {partition}, 0, 0, {true, false, C::none}},
        {"zram only", {zram}, 0, 300 << 20, {false, true, C::zram}},
        {"an empty zram device names no compressor", {zram}, 0, 0, {false, true, C::none}},
        {"zram and a swap file", {zram, file}, 0, 300 << 20, {true, true, C::zram}},
        {"zswap holding nothing in front of a partition", {partition}, 0, 0, {true, false, C::none}},
        {"zswap holding memory", {file}, 200 << 20, 0, {true, false, C::zswap}},
        {"zswap and zram: zram holds more", {zram, file}, 100 << 20, 300 << 20, {true, true, C::zram}},
        {"zswap and zram: zswap holds more", {zram, file}, 300 << 20, 100 << 20, {true, true, C::zswap}},
        {"zswap holds memory, zram swaps nothing yet", {zram, file}, 5 << 20, 0, {true, true, C::zswap}},
        {"zram figures without a zram swap area", {file}, 0, 50 << 20, {true, false, C::none}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MachineCounters m;
        m.swaps = c.swaps;
        m.memory.zswap = c.zswapHeld;
        m.zramUsed = c.zramHeld;
        EXPECT_EQ(Probe::swapPlaces(m), c.places);
    }
}

TEST(ProbeSystem, ReadsWhereSwapLivesFromTheKernel) {
    FakeProc fake;
    fake.write("swaps", "Filename Type Size Used Priority\n/dev/zram0 partition 4096 1024 100\n");
    // The first three sizes differ, so the test tells the RAM taken, 300000, from the stored and
    // the compressed size.
    fake.writeSys("block/zram0/mm_stat", "1048576 262144 300000 0 300000 0 0 0 0\n");
    fake.writeSys("module/zswap/parameters/enabled", "N\n");
    ManualClock clock(5);
    const auto r = Probe::system(ProcTable(fake.procRoot(), fake.sysRoot(), me, self), clock);
    EXPECT_EQ(r.swapPlaces, (SwapPlaces{false, true, Compressor::zram}));
    EXPECT_EQ(r.compressed, (CompressedRoom{300000, 0})) << "the room zram takes in RAM";
}

// The worst sign wins. A full stall of 5 or available memory of 5 % gives 4, a partial stall of 10
// or 10 % available gives 2, and otherwise it is 1; the limits themselves count. Without stall
// figures memory decides alone, and with neither the level is 1.
TEST(ProbeSystem, PressureTableAtEachEdge) {
    const auto mem = [](std::int64_t availablePercent) {
        MemoryInfo m;
        m.total = 100 * 1024;
        m.available = availablePercent * 1024;
        return m;
    };
    const auto psi = [](double some, double full) { return std::optional<MemoryPressure>({some, full}); };
    struct Case {
        MemoryInfo memory;
        std::optional<MemoryPressure> pressure;
        std::int64_t level;
    };
    const Case cases[] = {
        {mem(50), psi(0, 4.99), 1},    {mem(50), psi(0, 5.0), 4},       {mem(50), psi(9.99, 0), 1},
        {mem(50), psi(10.0, 0), 2},    {mem(6), psi(0, 0), 2},          {mem(5), psi(0, 0), 4},
        {mem(11), std::nullopt, 1},    {mem(10), std::nullopt, 2},      {mem(5), std::nullopt, 4},
        {MemoryInfo{}, psi(10, 0), 2}, {MemoryInfo{}, std::nullopt, 1}, {mem(50), psi(10, 5), 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "available " << c.memory.available.value_or(-1) << " some "
                                        << (c.pressure ? c.pressure->someAvg10 : -1) << " full "
                                        << (c.pressure ? c.pressure->fullAvg10 : -1));
        EXPECT_EQ(Probe::pressureLevel(c.memory, c.pressure), c.level);
    }
}

// The state is the number of the highest trip reached, the limit included: 79999 gives 0, 85000
// gives 1 and 90000 exactly gives 2. The zone at 100000 outweighs the one at 85000. Without trip
// points even 99000 counts as 0.
TEST(ProbeSystem, ThermalStateIsTheHottestZonesHighestTripReached) {
    const ThermalZone z{85000, 80000, 90000, 100000};
    EXPECT_EQ(Probe::thermalState({}), 0);
    EXPECT_EQ(Probe::thermalState({{79999, 80000, 90000, 100000}}), 0);
    EXPECT_EQ(Probe::thermalState({z}), 1);
    EXPECT_EQ(Probe::thermalState({{90000, 80000, 90000, 100000}}), 2);
    EXPECT_EQ(Probe::thermalState({{100000, 80000, 90000, 100000}, z}), 3);
    EXPECT_EQ(Probe::thermalState({{99000, std::nullopt, std::nullopt, std::nullopt}}), 0);
}

TEST(ProbeStatics, CoresAreNeverZero) {
    // A count of -1 or 0 becomes 1, so the result can be used as a divisor.
    EXPECT_EQ(Probe::coresFrom(-1), 1);
    EXPECT_EQ(Probe::coresFrom(0), 1);
    EXPECT_EQ(Probe::coresFrom(12), 12);
    EXPECT_GE(Probe::cores(), 1);
    EXPECT_GT(Probe::pageSize(), 0);
    EXPECT_GT(Probe::physicalMemory(), 0);
}

// A managed job is a process in a service below our own manager's folder; scopes, the login
// session and the manager's own folder don't qualify. Adopting parents are pid 1 and the process
// in our manager's init.scope. Another user's manager has paths of the same shape, so matching on
// the last part alone would fail here.
TEST(ProbeJobs, ServicesOfTheUsersManagerAndTheManagerItself) {
    FakeProc fake;
    const std::string user = "/user.slice/user-1000.slice/";
    const std::string mgr = user + "user@1000.service/";
    struct Case {
        int pid;
        std::string cgroup;
        uid_t uid;
    };
    const Case cases[] = {
        {10, mgr + "app.slice/dev-server.service", me},       // a service: a managed job
        {11, mgr + "app.slice/run-r1234.service", me},        // systemd-run --user
        {12, mgr + "app.slice/app-gnome-term-42.scope", me},  // an app scope: not
        {13, mgr + "init.scope", me},                         // the manager
        {14, user + "session-2.scope", me},                   // the login session
        {15, user + "user@1000.service", me},                 // the manager's own unit folder
        {16, "/user.slice/user-1001.slice/user@1001.service/app.slice/x.service",
         me},  // another user's manager
        {17, "/user.slice/user-1001.slice/user@1001.service/init.scope", 1001},
        {18, "/system.slice/cron.service", me},  // a system service
    };
    for (const auto& c : cases) {
        FakeProc::Process p;
        p.pid = c.pid;
        p.uid = c.uid;
        p.cgroup = c.cgroup;
        fake.add(p);
    }
    FakeProc::Process none;  // no cgroup file
    // Without a cgroup its manager can't be told, so it is in neither set.
    none.pid = 19;
    fake.add(none);
    const ProcTable t(fake.procRoot(), fake.sysRoot(), me, self);
    EXPECT_EQ(Probe::launchdJobs(t), (std::set<std::int32_t>{10, 11}));
    EXPECT_EQ(Probe::adoptionParents(t), (std::set<std::int32_t>{1, 13}));
    // Asked among some processes, only those are looked at.
    EXPECT_EQ(Probe::launchdJobs({11, 12, 13, 18}, t), (std::set<std::int32_t>{11}));
    // Pid 1 is returned though it wasn't asked about, and 17 is left out because it sits under
    // another user's manager.
    EXPECT_EQ(Probe::adoptionParents({10, 14, 17}, t), (std::set<std::int32_t>{1}));
    EXPECT_EQ(Probe::adoptionParents({12, 13}, t), (std::set<std::int32_t>{1, 13}));

    FakeProc empty;
    EXPECT_EQ(Probe::adoptionParents(ProcTable(empty.procRoot(), empty.sysRoot(), me, self)),
              std::set<std::int32_t>{1});
}

}  // namespace
}  // namespace kestrova
