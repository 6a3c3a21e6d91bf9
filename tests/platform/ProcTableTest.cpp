/*
 * Checks how a process table reads /proc and /sys, first over trees of made-up files and then over
 * the running kernel. The fixture tests fill one tree with processes of different owner, state and
 * readability and look at who is listed and what is read; the machine tests write counter files
 * and compare the results. The pass tests keep one table across changes and hold it against a
 * table made new after each one, since kept handles must not give stale answers. Where both tables
 * read the kernel, the child that changes is brought to a standstill first.
 */
#include "platform/ProcTable.h"
#include "tests/support/FakeTree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/sched.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

namespace kestrova {
namespace {

using test::FakeProc;

using test::me;
using test::self;

const std::string& tcpHeader = FakeProc::tcpHeader;

// Clock ticks of stat as the nanoseconds a table gives.
std::uint64_t nanos(std::uint64_t ticks) {
    // Multiplies before dividing, so part of a second is not lost: at 100 ticks a second, 345
    // ticks give 3,450,000,000.
    return ticks * 1'000'000'000ULL / static_cast<std::uint64_t>(ProcTable::ticksPerSecond());
}
const auto tcpRow = &FakeProc::tcpRow;

// Gives each test its own tree of processes. Tests name them by id, so a process added here also
// has to be added to the expected lists below.
class ProcTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        FakeProc::Process odd;
        odd.pid = 120;
        odd.ppid = 7;
        // A stat line puts the name in parentheses, and this one holds both ") " and a closing
        // one: only the last parenthesis of the line ends the name.
        odd.name = "my (odd) app) x";
        odd.startTicks = 987654;
        odd.utime = 300;
        odd.stime = 45;
        odd.rssAnonKb = 2048;
        odd.swapKb = 512;
        // The kernel adds this ending to the link of a program whose file was deleted; the table
        // is expected to give the path without it.
        odd.exe = "/opt/tool/bin/tool (deleted)";
        odd.cwd = "/home/u/project";
        odd.args = {"tool", "--flag", "two words"};
        // The numbers in the socket links tie this process to rows of the net tables below, which
        // list the sockets of more than one process.
        odd.fds = {"/dev/null", "socket:[5001]", "/home/u/data.db", "pipe:[77]", "socket:[5002]"};
        odd.cgroup = "/user.slice/user-1000.slice/user@1000.service/app.slice/tool.service";
        fake.add(odd);
        // Ports are in hex: 1F90 is 8080, 270F is 9999 and 0016 is 22. A row counts when its state
        // is 0A, listening, and its last number is one of the sockets held above.
        fake.write("120/net/tcp", tcpHeader + tcpRow("0100007F:1F90", "0A", 5001) +  // 8080 listening
                                      tcpRow("0100007F:270F", "01", 5001) +          // established
                                      tcpRow("00000000:0016", "0A", 9999));          // not this process's
        // The second socket listens on 8080 again and on 0BB8, which is 3000, so 8080 turns up in
        // both tables and must be given once.
        fake.write("120/net/tcp6", tcpHeader + tcpRow("00000000000000000000000001000000:1F90", "0A", 5002) +
                                       tcpRow("00000000000000000000000000000000:0BB8", "0A", 5002));  // 3000

        FakeProc::Process zombie;
        zombie.pid = 130;
        zombie.state = 'Z';
        zombie.cwd = "/z";
        fake.add(zombie);

        FakeProc::Process other;
        other.pid = 140;
        other.uid = 0;
        other.cwd = "/root";
        other.args = {"daemon"};
        fake.add(other);

        FakeProc::Process setuid;  // effective uid differs
        setuid.pid = 150;
        setuid.effectiveUid = 0;
        setuid.cwd = "/";
        fake.add(setuid);

        FakeProc::Process noStatus;  // unreadable: status missing
        noStatus.pid = 160;
        noStatus.cwd = "/x";
        fake.add(noStatus);
        ::unlink((fake.procRoot() + "/160/status").c_str());

        FakeProc::Process kthread;
        kthread.pid = 2;
        kthread.name = "kthreadd";
        kthread.kernelThread = true;
        kthread.cwd = "/";
        fake.add(kthread);

        // Has the id that the table is told is its own, so it must stay out of listings while
        // direct questions about it are answered.
        FakeProc::Process ownProcess;
        ownProcess.pid = self;
        ownProcess.cwd = "/self";
        fake.add(ownProcess);

        FakeProc::Process plain;
        plain.pid = 9;
        plain.name = "bash";
        fake.add(plain);  // no cwd or exe links

        // Names without a number, as in a real /proc: they must not be taken for process ids.
        fake.tree().folder("proc/self");
        fake.tree().folder("proc/sys");
    }

    // A new table at each call, so nothing kept by an earlier one can answer. The user and the own
    // id are given here, so the results do not depend on who runs the tests.
    ProcTable table() const { return ProcTable(fake.procRoot(), fake.sysRoot(), me, self); }
    FakeProc fake;
};

TEST_F(ProcTableTest, ListsOnlyOurLiveProcessesButNotOurselves) {
    auto t = table();
    // Every numbered folder counts here, readable or not. The order is by number, not by text,
    // which would put 120 before 9; self has to lie between 9 and 120 for this list to be in
    // rising order.
    EXPECT_EQ(t.allPids(), (std::vector<std::int32_t>{2, 9, self, 120, 130, 140, 150, 160}));
    std::vector<std::int32_t> listed;
    for (const auto& p : t.processes()) listed.push_back(p.pid);
    // Left out are the kernel thread 2, the own process, the zombie 130, 140 and 150 for their
    // user ids, and 160, whose status cannot be read.
    EXPECT_EQ(listed, (std::vector<std::int32_t>{9, 120}));
}

TEST_F(ProcTableTest, ReadsEveryFieldOfANameWithBlanksAndParentheses) {
    auto s = table().status(120);
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->name, "my (odd) app) x");
    EXPECT_EQ(s->ppid, 7);
    EXPECT_EQ(s->state, 'S');
    EXPECT_EQ(s->startTicks, 987654u);
    // User and system time together: 300 + 45 ticks.
    EXPECT_EQ(s->cpuNanos, nanos(345));
    // Anonymous memory plus what was swapped out, from kB to bytes: 2560 * 1024 = 2,621,440.
    // Leaving out swap would make a process seem to shrink when it is swapped out.
    EXPECT_EQ(s->footprint, (2048 + 512) * 1024);
    EXPECT_EQ(s->realUid, me);
    EXPECT_FALSE(s->kernelThread);
}

TEST_F(ProcTableTest, PerProcessFactsOfOurProcess) {
    auto t = table();
    EXPECT_EQ(t.exe(120), "/opt/tool/bin/tool");
    EXPECT_EQ(t.cwd(120), "/home/u/project");
    EXPECT_EQ(t.arguments(120), (std::vector<std::string>{"tool", "--flag", "two words"}));
    EXPECT_EQ(t.fdTargets(120), (std::vector<std::string>{"/dev/null", "socket:[5001]", "/home/u/data.db",
                                                          "pipe:[77]", "socket:[5002]"}));
    // 8080 over IPv4 and IPv6 once, 3000 over IPv6; not the connected row
    // nor another process's listener.
    EXPECT_EQ(t.listeningPorts(120), (std::vector<int>{3000, 8080}));
    EXPECT_EQ(t.cgroup(120), "/user.slice/user-1000.slice/user@1000.service/app.slice/tool.service");
    EXPECT_EQ(t.startTicks(120), 987654u);
    auto entries = t.entries();
    // Stops the test here on another count, since the lines below index the list. The order is by
    // id, so 9 comes first.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].status.pid, 9);
    EXPECT_EQ(entries[0].exe, "");
    // A link that cannot be read does not drop the process from the pass: the folder is absent and
    // the program path empty.
    EXPECT_EQ(entries[0].cwd, std::nullopt);
    EXPECT_EQ(entries[1].cwd, "/home/u/project");
}

TEST_F(ProcTableTest, ZombieOtherUserAndUnreadableGiveNothing) {
    auto t = table();
    // After the four unsuitable processes come an id with no folder and two that no process can
    // have.
    for (std::int32_t pid : {130, 140, 150, 160, 999, 0, -1}) {
        SCOPED_TRACE(pid);
        EXPECT_FALSE(t.status(pid).has_value());
        EXPECT_FALSE(t.startTicks(pid).has_value());
        EXPECT_FALSE(t.cwd(pid).has_value());
        EXPECT_EQ(t.exe(pid), "");
        EXPECT_TRUE(t.arguments(pid).empty());
        // Absent, not an empty list, so a caller can tell a refused process from one that holds
        // nothing open. Arguments and ports make no such difference.
        EXPECT_FALSE(t.fdTargets(pid).has_value());
        EXPECT_TRUE(t.listeningPorts(pid).empty());
    }
    // Our own process may still be asked about directly.
    EXPECT_EQ(t.cwd(self), "/self");
}

TEST_F(ProcTableTest, UnreadableStatFileMeansGone) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    ::chmod((fake.procRoot() + "/120/stat").c_str(), 0);
    // The table is made after the mode change, so it has to open the file anew. The other files of
    // 120 can still be read, yet without stat the process counts as gone.
    EXPECT_FALSE(table().status(120).has_value());
}

TEST(ProcTableParse, StatRejectsMalformedLines) {
    // In turn: no text, no parentheses, too few fields after the name, and an id that is not a
    // number.
    for (const char* bad :
         {"", "12 noparen S 1", "12 (x) S 1 2", "abc (x) S 1 1 1 0 -1 0 0 0 0 0 1 1 0 0 20 0 1 0 5"}) {
        EXPECT_FALSE(ProcTable::parseStat(bad).has_value()) << bad;
    }
    // The shortest kind of line that is accepted: it ends with the start time, 5. An empty name is
    // allowed, and the processor time is the 1 and 2 before the two zeros, so 3 ticks.
    auto ok = ProcTable::parseStat("12 () R 1 1 1 0 -1 0 0 0 0 0 1 2 0 0 20 0 1 0 5");
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(ok->name, "");
    EXPECT_EQ(ok->cpuNanos, nanos(3));
    EXPECT_EQ(ok->startTicks, 5u);
}

TEST(ProcTableMachine, ReadsCountersAndLeavesMissingOnesAbsent) {
    FakeProc fake;
    // The first row sums up the machine and cpu0 repeats a part of it, so adding both would count
    // time twice.
    fake.write(
        "stat",
        "cpu  100 5 50 1000 20 3 2 1 0 0\ncpu0 50 2 25 500 10 1 1 0 0 0\nintr 1 2\nbtime 1700000000\n");
    fake.write("meminfo",
               "MemTotal:       16000000 kB\nMemFree:  100 kB\nMemAvailable:    4000000 kB\n"
               "SwapTotal:       2000000 kB\nSwapFree:        1500000 kB\nZswap:  1000 kB\n");
    // The two rows carry the same labels, so the first word of the row has to decide which avg10
    // is which.
    fake.write("pressure/memory",
               "some avg10=12.50 avg60=3.00 avg300=1.00 total=100\n"
               "full avg10=4.25 avg60=1.00 avg300=0.50 total=50\n");
    fake.write("vmstat", "nr_free_pages 5\npswpin 3\npswpout 42\n");
    fake.write("swaps", "Filename Type Size Used Priority\n/dev/zram0 partition 4 0 100\n/dev/zram1 partition 4 0 100\n");
    // The third number is the memory a device really takes, with the allocator's overhead: 8192
    // here and 1000 for zram1, which makes the 9192 expected below. The second, 2048, is only the
    // compressed data.
    fake.writeSys("block/zram0/mm_stat", "4096 2048 8192 0 8192 0 0 0 0\n");
    fake.writeSys("block/zram1/mm_stat", "4096 2048 1000 0 8192 0 0 0 0\n");
    // A block device without mm_stat, which must add nothing.
    fake.writeSys("block/sda/size", "1\n");
    const std::string zone = "class/thermal/thermal_zone0/";
    // Trip points are told apart by the word in their type file, and each temperature lies in a
    // file with the same number. Values are thousandths of a degree and stay so: 85000 is 85 °C.
    fake.writeSys(zone + "temp", "85000\n");
    fake.writeSys(zone + "trip_point_0_type", "passive\n");
    fake.writeSys(zone + "trip_point_0_temp", "80000\n");
    fake.writeSys(zone + "trip_point_1_type", "hot\n");
    fake.writeSys(zone + "trip_point_1_temp", "95000\n");
    fake.writeSys(zone + "trip_point_2_type", "critical\n");
    fake.writeSys(zone + "trip_point_2_temp", "105000\n");
    // A zone with a temperature alone is still reported, with its three limits absent.
    fake.writeSys("class/thermal/thermal_zone1/temp", "40000\n");

    auto m = ProcTable(fake.procRoot(), fake.sysRoot(), me, self).machine();
    ASSERT_TRUE(m.cpu.has_value());
    // Idle time, 1000, and waiting for the disk, 20, are not busy: the rest makes 161, and the
    // total is 1181.
    EXPECT_EQ(m.cpu->busy(), 100u + 5 + 50 + 3 + 2 + 1);
    EXPECT_EQ(m.cpu->total(), m.cpu->busy() + 1000 + 20);
    EXPECT_EQ(m.bootTime, 1700000000);
    EXPECT_EQ(m.memory.total, 16000000LL * 1024);
    // MemAvailable, not the 100 kB of MemFree: memory the kernel can take back at need counts as
    // available.
    EXPECT_EQ(m.memory.available, 4000000LL * 1024);
    EXPECT_EQ(m.memory.swapTotal, 2000000LL * 1024);
    EXPECT_EQ(m.memory.swapFree, 1500000LL * 1024);
    EXPECT_EQ(m.memory.zswap, 1000LL * 1024);
    ASSERT_TRUE(m.pressure.has_value());
    EXPECT_DOUBLE_EQ(m.pressure->someAvg10, 12.5);
    EXPECT_DOUBLE_EQ(m.pressure->fullAvg10, 4.25);
    EXPECT_EQ(m.swappedOutPages, 42u);
    EXPECT_EQ(m.zramUsed, 9192);
    ASSERT_EQ(m.thermal.size(), 2u);
    EXPECT_EQ(m.thermal[0], (ThermalZone{85000, 80000, 95000, 105000}));
    EXPECT_EQ(m.thermal[1], (ThermalZone{40000, std::nullopt, std::nullopt, std::nullopt}));

    FakeProc empty;
    auto none = ProcTable(empty.procRoot(), empty.sysRoot(), me, self).machine();
    // With no file to read, nothing may be reported as zero by mistake: the result has to equal
    // untouched counters, whose fields for unread values are absent.
    EXPECT_EQ(none, MachineCounters{});
}

// The swap table says where swap lives: a partition or a file on a disk, a
// zram device in memory.
TEST(ProcTableMachine, ReadsTheSwapTable) {
    FakeProc fake;
    fake.write("swaps",
               "Filename\t\t\t\tType\t\tSize\t\tUsed\t\tPriority\n"
               "/dev/zram0                              partition\t8388604\t\t1024\t\t100\n"
               "/swap\\040file                           file\t\t2097148\t\t0\t\t-2\n");
    const ProcTable table(fake.procRoot(), fake.sysRoot(), me, self);
    auto m = table.machine();
    // The kernel writes a blank in a path as \040, so that columns can be split at blanks; the
    // path is expected with the blank restored. Sizes go from kB to bytes, and the priority is not
    // kept.
    EXPECT_EQ(m.swaps, (std::vector<SwapArea>{{"/dev/zram0", "partition", 8388604LL * 1024, 1024LL * 1024},
                                              {"/swap file", "file", 2097148LL * 1024, 0}}));
    // Asked again through the same table, which must read the file anew and not repeat the two
    // areas.
    fake.write("swaps", "Filename\t\t\t\tType\t\tSize\t\tUsed\t\tPriority\n");
    EXPECT_TRUE(table.machine().swaps.empty()) << "a heading alone: no swap";
}

// A zram device may hold a file system (a compressed /tmp) instead of swap:
// that is storage, so only the zram devices in the swap table count as
// memory kept compressed.
TEST(ProcTableMachine, CountsOnlyTheZramDevicesThatSwap) {
    const std::string heading = "Filename Type Size Used Priority\n";
    const std::string zram0 = "/dev/zram0 partition 4000000 400000 100\n";
    const struct {
        const char* what;
        std::string swaps;
        // Sum of the third mm_stat number over the devices named in the swap table: 300000 for
        // zram0, 500000 for zram1. The table's own Used column plays no part, as the last case
        // shows with a 0 there.
        std::int64_t used;
    } cases[] = {
        {"zram0 swaps, zram1 holds /tmp", heading + zram0, 300000},
        {"no swap, zram0 and zram1 hold file systems", heading, 0},
        {"swap on a partition, not on zram", heading + "/dev/sda2 partition 8000000 0 -2\n", 0},
        {"both swap", heading + zram0 + "/dev/zram1 partition 4000000 0 100\n", 800000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeProc fake;
        fake.write("swaps", c.swaps);
        fake.writeSys("block/zram0/mm_stat", "2000000000 650000000 300000 0 740000000 0 0 0 0\n");
        fake.writeSys("block/zram1/mm_stat", "900000000 400000000 500000 0 500000 0 0 0 0\n");
        EXPECT_EQ(ProcTable(fake.procRoot(), fake.sysRoot(), me, self).machine().zramUsed, c.used);
    }
}

TEST(ProcTableMachine, BootTimeIsReadOnceItIsReadable) {
    FakeProc fake;
    const ProcTable t(fake.procRoot(), fake.sysRoot(), me, self);
    // A failed read must not be remembered, or the value written next would never be seen.
    EXPECT_EQ(t.bootTime(), std::nullopt);
    fake.write("stat", "btime 1700000000\n");
    EXPECT_EQ(t.bootTime(), 1700000000);
    // Tells the two readers apart: bootTime keeps its first answer, even in a copy, while machine
    // reads the file at each call and gives the new number.
    fake.write("stat", "btime 1700000001\n");
    const ProcTable copy = t;  // copies share what was read
    EXPECT_EQ(copy.bootTime(), 1700000000);
    EXPECT_EQ(t.machine().bootTime, 1700000001);
    EXPECT_GE(ProcTable::ticksPerSecond(), 1);
}

std::size_t openDescriptors() {
    std::size_t n = 0;
    // The listing opens a descriptor of its own and counts it too. That is the same one extra at
    // each call, so counts can be compared with each other but are not exact.
    for ([[maybe_unused]] const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

// The live table keeps handles from one pass to the next until they are
// closed: then it holds none, and reads on as before.
TEST(ProcTableLive, SeesItsOwnProcessButNeverListsIt) {
    const auto& live = ProcTable::live();
    // The live table is shared by the whole program, so earlier use may have left handles open.
    // They have to go before the count is taken.
    live.closeKeptHandles();
    const std::size_t before = openDescriptors();
    auto own = live.status(::getpid());
    ASSERT_TRUE(own.has_value());
    EXPECT_EQ(own->ppid, ::getppid());
    // Whether the parent is listed depends on its user, so the test only asks that the answer
    // stays the same. On the way it checks that the own process is not in the list.
    const auto listsParent = [&] {
        bool found = false;
        for (const auto& p : live.processes()) {
            EXPECT_NE(p.pid, ::getpid());
            found = found || p.pid == ::getppid();
        }
        return found;
    };
    const bool parentListed = listsParent();
    auto m = live.machine();
    EXPECT_TRUE(m.cpu.has_value());
    EXPECT_TRUE(m.bootTime.has_value());
    EXPECT_TRUE(m.memory.total.has_value());

    live.closeKeptHandles();
    // Equal, not merely smaller: one handle left from the pass or from the single read would show
    // here.
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_EQ(listsParent(), parentListed);
    live.closeKeptHandles();
}

// One table kept across passes, as the monitor keeps it, against a new
// table over the same tree after each change: kept handles may never give
// what a fresh read would not.
TEST(ProcTablePasses, AKeptTableReadsWhatAFreshOneReads) {
    FakeProc fake;
    auto proc = [](int pid, unsigned long long start, const std::string& name, const std::string& exe) {
        FakeProc::Process p;
        p.pid = pid;
        p.startTicks = start;
        p.name = name;
        p.exe = exe;
        p.utime = 10;
        p.rssAnonKb = 1000;
        return p;
    };
    // A handle kept on a removed file of this tree still reads the old text, so a table that
    // trusts it would go on showing the old process.
    auto replace = [&](const FakeProc::Process& p) {  // a new process under the id: new files
        std::filesystem::remove_all(fake.procRoot() + "/" + std::to_string(p.pid));
        fake.add(p);
    };
    // Here a kept handle does see the new text, so the table has to notice from the contents that
    // something changed. The link has no contents to write over and is removed first.
    auto rewrite = [&](const FakeProc::Process& p) {  // the same files, written over
        std::filesystem::remove(fake.procRoot() + "/" + std::to_string(p.pid) + "/exe");
        fake.add(p);
    };
    fake.add(proc(200, 500, "editor", "/usr/bin/editor"));
    fake.add(proc(201, 600, "shell", "/usr/bin/bash"));
    fake.add(proc(202, 700, "worker", "/usr/bin/worker"));
    auto kthread = proc(3, 1, "kworker/0:1", "");
    kthread.kernelThread = true;
    fake.add(kthread);  // never listed, read only from stat
    // Made once, before the first step, so that what it keeps passes through all the changes.
    ProcTable kept(fake.procRoot(), fake.sysRoot(), me, self);

    struct Step {
        const char* change;
        std::function<void()> apply;
        // Names the expected result outright, since two tables that are wrong in the same way
        // would still equal each other.
        std::function<void(const std::vector<ProcEntry>&)> check;
    };
    // The pointer leads into the list it is given and is valid only as long as that list.
    auto find = [](const std::vector<ProcEntry>& all, int pid) -> const ProcEntry* {
        for (const auto& e : all)
            if (e.status.pid == pid) return &e;
        return nullptr;
    };
    // The steps build on each other and cannot be reordered: the zombie step needs 200 alive, and
    // 202 can only come back after it has turned to another user.
    const std::vector<Step> steps{
        {"nothing", [] {}, [&](const auto& all) { EXPECT_EQ(all.size(), 3u); }},
        {"time and memory grow, the name changes",
         [&] {
             auto p = proc(200, 500, "editor-main", "/usr/bin/editor");
             p.utime = 90;
             p.rssAnonKb = 5000;
             p.swapKb = 7;
             rewrite(p);
         },
         [&](const auto& all) {
             ASSERT_TRUE(find(all, 200));
             EXPECT_EQ(find(all, 200)->status.cpuNanos, nanos(90));
             // 5000 kB in memory and 7 kB swapped out.
             EXPECT_EQ(find(all, 200)->status.footprint, 5007 * 1024);
             EXPECT_EQ(find(all, 200)->status.name, "editor-main");
         }},
        {"the id is taken by a new process (new files)",
         [&] { replace(proc(201, 900, "other", "/usr/bin/other")); },
         [&](const auto& all) {
             ASSERT_TRUE(find(all, 201));
             EXPECT_EQ(find(all, 201)->status.startTicks, 900u);
             EXPECT_EQ(find(all, 201)->exe, "/usr/bin/other");
         }},
        {"the id is taken again, the files written over",
         [&] { rewrite(proc(201, 950, "third", "/usr/bin/third")); },
         [&](const auto& all) {
             ASSERT_TRUE(find(all, 201));
             // The files are the same ones, so the start time, 950 after 900, is what tells the
             // new process from the old.
             EXPECT_EQ(find(all, 201)->status.startTicks, 950u);
             EXPECT_EQ(find(all, 201)->status.name, "third");
         }},
        {"a program is run in place of the old one (same id and start)",
         [&] { rewrite(proc(202, 700, "runner", "/usr/bin/runner")); },
         [&](const auto& all) {
             ASSERT_TRUE(find(all, 202));
             // Id and start time are unchanged, so these two alone are not enough to reuse a
             // program path read earlier.
             EXPECT_EQ(find(all, 202)->exe, "/usr/bin/runner");
         }},
        {"it turns to another user",
         [&] {
             auto p = proc(202, 700, "runner", "/usr/bin/runner");
             // The real user stays ours; the differing effective one is enough to drop the
             // process.
             p.effectiveUid = 0;
             rewrite(p);
         },
         [&](const auto& all) { EXPECT_FALSE(find(all, 202)); }},
        {"and back to ours", [&] { rewrite(proc(202, 700, "runner", "/usr/bin/runner")); },
         [&](const auto& all) { EXPECT_TRUE(find(all, 202)); }},
        {"one ends as a zombie",
         [&] {
             auto p = proc(200, 500, "editor-main", "/usr/bin/editor");
             p.state = 'Z';
             rewrite(p);
         },
         [&](const auto& all) { EXPECT_FALSE(find(all, 200)); }},
        {"its id comes back with a new process",
         [&] { replace(proc(200, 1200, "fresh", "/usr/bin/fresh")); },
         [&](const auto& all) {
             ASSERT_TRUE(find(all, 200));
             EXPECT_EQ(find(all, 200)->status.startTicks, 1200u);
         }},
        {"one is gone", [&] { std::filesystem::remove_all(fake.procRoot() + "/201"); },
         [&](const auto& all) { EXPECT_FALSE(find(all, 201)); }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.change);
        step.apply();
        const auto all = kept.entries(false);
        // The kept table reads first and nothing changes in between, so a difference can only come
        // from what it kept.
        EXPECT_EQ(all, ProcTable(fake.procRoot(), fake.sysRoot(), me, self).entries(false));
        step.check(all);
    }
}

// The kernel's own table: a child that runs another program keeps its id
// and start, and the next pass of the same table shows the new program.
TEST(ProcTableLive, AKeptTableSeesAProgramRunInPlaceAndTheEnd) {
    // The child holds `ran`'s write end until its exec closes it.
    int ready[2], ran[2];
    // Both pipes close on exec. For ran that close is the signal, and the new program inherits
    // neither.
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(ran, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char go = 0;
        // Waits for a byte, so the first pass surely sees the child before the exec. The exec
        // keeps the process id and the start time.
        if (::read(ready[0], &go, 1) == 1) ::execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(ready[0]);
    ::close(ran[1]);
    ProcTable table("/proc", "/sys");
    auto entryOf = [&](const std::vector<ProcEntry>& all) -> std::optional<ProcEntry> {
        for (const auto& e : all)
            if (e.status.pid == child) return e;
        return std::nullopt;
    };
    const auto before = entryOf(table.entries(false));
    ASSERT_TRUE(before.has_value());
    char self[4096] = {};
    // readlink writes no ending zero, so one byte of the zeroed buffer is left over for it.
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    // Between fork and exec the child still runs the test program itself.
    EXPECT_EQ(before->exe, self);

    ASSERT_EQ(::write(ready[1], "x", 1), 1);
    ::close(ready[1]);
    char none = 0;
    // Gives 0 once the last write end is closed. The parent closed its own above, for otherwise
    // this read would wait for ever.
    EXPECT_EQ(::read(ran[0], &none, 1), 0);
    ::close(ran[0]);
    // The new name is set just after the handles close.
    for (int i = 0; i < 1000000; ++i) {
        // Ends early when the child is gone, and gives up after a fixed number of tries, so a
        // failure shows in the checks below and not as a hang.
        const auto s = table.status(child);
        if (!s || s->name == "sleep") break;
        ::sched_yield();
    }
    const auto after = entryOf(table.entries(false));
    ASSERT_TRUE(after.has_value());
    // Shows that the id and start time really stayed the same, so the table had to find the new
    // program by other means.
    EXPECT_EQ(after->status.startTicks, before->status.startTicks);
    EXPECT_NE(after->exe, before->exe);
    EXPECT_EQ(after->status.name, "sleep");
    EXPECT_EQ(after->exe, table.exe(child));

    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_FALSE(entryOf(table.entries(false)).has_value());
}

// Until the process sleeps (or is gone).
void waitUntilAsleep(pid_t pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    for (int i = 0; i < 1000000; ++i) {
        // Zeroed and read one byte short, so the text always ends in a zero for the search below.
        char text[512] = {};
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        const ssize_t n = fd < 0 ? -1 : ::read(fd, text, sizeof text - 1);
        if (fd >= 0) ::close(fd);
        // The state letter comes two places after the last parenthesis, as in "12 (a) b) S": a
        // search from the front would stop inside the name.
        const char* close = n > 0 ? std::strrchr(text, ')') : nullptr;
        // Returns on S, and also when the file cannot be read or has no such shape, since waiting
        // would not help then.
        if (!close || close[1] != ' ' || close[2] == 'S') return;
        ::sched_yield();
    }
}

// A child that does what it is told through a pipe and then waits, blocked,
// so nothing of it changes while two tables read it.
class Obedient {
public:
    // Starts one with fork, or under `pid` when one is given (clone3 with
    // set_tid, which needs root); false when that cannot be done.
    bool start(pid_t pid = 0) {
        if (::pipe2(orders_, O_CLOEXEC) != 0 || ::pipe2(done_, O_CLOEXEC) != 0) return false;
        if (pid > 0) {
            clone_args args{};
            // Without this signal a plain waitpid would not find the child.
            args.exit_signal = SIGCHLD;
            // Points to a list of wanted ids, one for each process namespace from the innermost
            // outwards; here it has a single entry.
            args.set_tid = reinterpret_cast<std::uintptr_t>(&pid);
            args.set_tid_size = 1;
            // With no flags and no stack given, this returns twice, as fork does. On failure, such
            // as an id already in use, it gives -1 and start returns false.
            pid_ = static_cast<pid_t>(::syscall(SYS_clone3, &args, sizeof args));
        } else {
            pid_ = ::fork();
        }
        // The child does not come back from here, so it never runs on into the rest of the test.
        if (pid_ == 0) obey();
        ::close(orders_[0]);
        ::close(done_[1]);
        // Fresh from fork it still runs (and touches pages) on its way to
        // its first read of the pipe.
        if (pid_ > 0) waitUntilBlocked();
        return pid_ > 0;
    }
    ~Obedient() {
        ::close(orders_[1]);
        ::close(done_[0]);
        // Once reaped, the id may belong to another process, which must not be killed.
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    pid_t pid() const { return pid_; }
    // Sends one order and waits until it is carried out (for 'x', until the
    // child has ended, unreaped).
    void order(char what) {
        ASSERT_EQ(::write(orders_[1], &what, 1), 1);
        char ack = 0;
        if (what == 'x') {
            siginfo_t info{};
            // WNOWAIT leaves the ended child unreaped, so the tables can still meet it as a
            // zombie. No answer can be read for this order, since the child exits before writing
            // one.
            ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT), 0);
        } else {
            ASSERT_EQ(::read(done_[0], &ack, 1), 1);
            waitUntilBlocked();
        }
    }
    void reap() {
        ::waitpid(pid_, nullptr, 0);
        reaped_ = true;
    }

private:
    // Until it sleeps in its next read of the pipe: its answer comes just
    // before, while it still runs.
    void waitUntilBlocked() const { waitUntilAsleep(pid_); }

    [[noreturn]] void obey() {
        for (char what; ::read(orders_[0], &what, 1) == 1;) {
            switch (what) {
                // Nine characters, fewer than the 15 the kernel keeps. The closing parenthesis at
                // the end also tests where the name ends in stat.
                case 'n':  // a name with the two characters the kernel escapes in status
                    ::prctl(PR_SET_NAME, "a\\b\nc (d)", 0, 0, 0);
                    break;
                case 's':
                    ::prctl(PR_SET_NAME, "second", 0, 0, 0);
                    break;
                case 'm': {  // 8 MiB more of anonymous memory, touched
                    // Mapped anew: malloc may hand out pages the parent
                    // had touched, already counted as shared with it.
                    void* block = ::mmap(nullptr, 8 << 20, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
                    // Mapping alone takes no memory: pages count for the process only once they
                    // are written.
                    if (block != MAP_FAILED) std::memset(block, 1, 8 << 20);
                    break;
                }
                case 'c': {  // about 50 ms of processor time
                    timespec t{};
                    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
                    // Measured in the child's own processor time, so a busy machine makes this
                    // take longer but not count less. The test asks for 40 ms of the 50, which
                    // leaves room for rounding to ticks.
                    const long long end = t.tv_sec * 1000000000LL + t.tv_nsec + 50000000LL;
                    while (::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) == 0 && t.tv_sec * 1000000000LL + t.tv_nsec < end) {
                    }
                    break;
                }
                case 'u':
                    // Changes the real, effective and saved user together. It needs root, and the
                    // exit leaves the parent without its answer, which fails the order.
                    if (::setresuid(65534, 65534, 65534) != 0) ::_exit(3);
                    break;
                case 'x':
                    ::_exit(0);
            }
            // The answer goes out after the work is done, so a parent that has read it can rely on
            // the change.
            if (::write(done_[1], "k", 1) != 1) ::_exit(2);
        }
        ::_exit(1);
    }

    // Stays -1 when start fails early, and closing -1 does nothing.
    int orders_[2] = {-1, -1};
    int done_[2] = {-1, -1};
    pid_t pid_ = -1;
    bool reaped_ = false;
};

std::optional<ProcEntry> entryOf(const ProcTable& table, pid_t pid) {
    // Goes through a whole pass even for one process, because the pass is what keeps and reuses
    // handles.
    for (auto& e : table.entries(false))
        if (e.status.pid == pid) return e;
    return std::nullopt;
}

// The kernel's table: one table kept across a child's changes must read what
// a new table reads at every step, the child still while both read.
TEST(ProcTableLive, AKeptTableReadsWhatAFreshOneReads) {
    Obedient child;
    ASSERT_TRUE(child.start());
    const pid_t pid = child.pid();
    ProcTable kept("/proc", "/sys");
    // Reads the kept table first and the new one second, and hands back what the kept one saw. The
    // child must be blocked by now, or its time and memory could differ between the two.
    auto both = [&] {
        const auto k = entryOf(kept, pid);
        EXPECT_EQ(k, entryOf(ProcTable("/proc", "/sys"), pid));
        return k;
    };
    const auto first = both();
    ASSERT_TRUE(first.has_value());

    child.order('n');
    const auto named = both();
    ASSERT_TRUE(named.has_value());
    EXPECT_EQ(named->status.name, "a\\b\nc (d)");

    child.order('m');
    const auto grown = both();
    ASSERT_TRUE(grown.has_value());
    // Allows 1 MiB of slack, so at least 7 of the 8 MiB must show.
    EXPECT_GE(grown->status.footprint, first->status.footprint + (8 << 20) - (1 << 20));

    child.order('c');
    const auto busy = both();
    ASSERT_TRUE(busy.has_value());
    EXPECT_GE(busy->status.cpuNanos, first->status.cpuNanos + 40000000u);
    // The single read agrees with the pass.
    EXPECT_EQ(kept.status(pid), busy->status);

    // Only root may give a child another user, so this step is left out otherwise. It comes after
    // the checks that need the child to be listed.
    if (::geteuid() == 0) {
        child.order('u');  // to another user: no longer ours
        EXPECT_FALSE(both().has_value());
    }
    child.order('x');  // ended, unreaped: a zombie counts as gone
    EXPECT_FALSE(both().has_value());
    child.reap();
    EXPECT_FALSE(both().has_value());
}

// A program waits, never running, while its file is renamed, its folder
// moved and the file deleted: every pass of a kept table names the file where
// it is, as a new table does.
TEST(ProcTableLive, AKeptTableFollowsTheProgramFileOfAWaitingProcess) {
    test::FakeTree tree("exe");
    tree.folder("app");
    const std::string program = tree.path("app/program");
    std::error_code error;
    // A copy of its own, since the steps below rename and delete the file.
    std::filesystem::copy_file("/bin/sleep", program, error);
    ASSERT_FALSE(error) << error.message();
    std::filesystem::permissions(program, std::filesystem::perms::owner_all, error);
    ASSERT_FALSE(error) << error.message();

    // The pipe closes on the exec; a failed one writes into it.
    int ran[2];
    ASSERT_EQ(::pipe2(ran, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::execl(program.c_str(), "program", "600", static_cast<char*>(nullptr));
        // Reached only when the exec failed. The parent then reads one byte and not the end of the
        // pipe, and so knows the program never ran.
        if (::write(ran[1], "e", 1) != 1) ::_exit(126);
        ::_exit(127);
    }
    ::close(ran[1]);
    char failed = 0;
    const bool started = ::read(ran[0], &failed, 1) == 0;
    ::close(ran[0]);
    // The child is reaped before the skip, so none is left behind.
    if (!started) {
        ::waitpid(child, nullptr, 0);
        GTEST_SKIP() << "the temp folder cannot run programs here";
    }
    // From then on its processor time stands still.
    waitUntilAsleep(child);

    ProcTable kept("/proc", "/sys");
    struct Step {
        const char* change;
        std::function<void()> apply;
        // Relative to the tree and made whole in the loop.
        std::string expected;
    };
    // Each step starts from where the last one left the file. The second repeats the first with
    // nothing changed, so an answer from kept data is tested too. After the deletion the last path
    // is still expected, without the kernel's ending.
    const std::vector<Step> steps = {
        {"first read", [] {}, "app/program"},
        {"read again", [] {}, "app/program"},
        {"file renamed", [&] { std::filesystem::rename(program, tree.path("app/renamed")); }, "app/renamed"},
        {"folder moved", [&] { std::filesystem::rename(tree.path("app"), tree.path("moved")); },
         "moved/renamed"},
        {"file deleted", [&] { std::filesystem::remove(tree.path("moved/renamed")); }, "moved/renamed"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.change);
        step.apply();
        const auto seen = entryOf(kept, child);
        ASSERT_TRUE(seen.has_value());
        EXPECT_EQ(seen->exe, tree.path(step.expected));
        // Compares the whole entry, so a right path beside a stale name or time would still fail.
        EXPECT_EQ(seen, entryOf(ProcTable("/proc", "/sys"), child));
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

// A process ends and a new one takes its id between two passes of a kept
// table: nothing of the first may show for the second.
TEST(ProcTableLive, AKeptTableSeesANewProcessUnderAReusedId) {
    if (::geteuid() != 0) GTEST_SKIP() << "choosing a process id needs root";
    ProcTable kept("/proc", "/sys");
    pid_t pid = 0;
    // Outlives the first child, whose values are compared with the second's at the end.
    std::optional<ProcEntry> before;
    {
        Obedient first;
        ASSERT_TRUE(first.start());
        pid = first.pid();
        // Gives the first process about 50 ms of processor time. The last two checks rest on it:
        // the second process starts later and has used less.
        first.order('c');
        before = entryOf(kept, pid);
        ASSERT_TRUE(before.has_value());
        first.order('x');
        // The id is free only after this, as a zombie still holds it.
        first.reap();
    }
    Obedient next;
    // Another process may have taken the id meanwhile, or the system may refuse the call; neither
    // says anything about the table.
    if (!next.start(pid)) GTEST_SKIP() << "cannot start a process under a chosen id here";
    next.order('s');
    const auto after = entryOf(kept, pid);
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after, entryOf(ProcTable("/proc", "/sys"), pid));
    EXPECT_EQ(after->status.name, "second");
    // The 50 ms are about five ticks at 100 a second, so the two starts do not fall into the same
    // tick.
    EXPECT_GT(after->status.startTicks, before->status.startTicks);
    EXPECT_LT(after->status.cpuNanos, before->status.cpuNanos);
}

}  // namespace
}  // namespace kestrova
