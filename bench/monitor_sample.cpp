// One monitor sample (running applications, probe, grouping keys, usage
// against the prior snapshot), as the monitor's background task takes it
// every interval. The leftover search runs far less often and is left out.
//
//   bench_monitor_sample                         Google Benchmark, live /proc;
//                                                also a fake root when
//                                                KESTROVA_FAKE_PROC names one
//   bench_monitor_sample make <folder> <count>   writes <folder>/proc (count
//                                                processes of this user),
//                                                <folder>/sys and the bundles
//                                                in <folder>/Applications
//   bench_monitor_sample sample <root|live> <n>  median processor time of one
//                                                sample over n, in ms
//   bench_monitor_sample run <n> <command...>    median processor time of one
//                                                run of the command over n, in ms
//
// "run" prints "<ms> <lines>", the lines the command printed on its last run;
// "sample" prints "<ms> <processes>" and the medians of its steps: the pass
// over the process table, running applications and probe from it, grouping
// keys, usage.
#include "core/Clock.h"
#include "core/DesktopCatalogue.h"
#include "engine/monitor/Grouping.h"
#include "engine/monitor/Probe.h"
#include "engine/monitor/RunningApp.h"
#include "platform/ProcTable.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace kestrova;
using namespace std::string_literals;

// ---------------------------------------------------------------- the sample

double processCpuMs() {
    // The clock adds up the processor time of all threads of this process, so time spent asleep or
    // waiting for the disk does not count.
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The state the background task keeps between samples.
struct Sampler {
    explicit Sampler(const ProcTable& t) : table(t) {}

    // Only a reference: the table has to outlive the sampler.
    const ProcTable& table;
    // Carried from sample to sample and used twice in each, by the search for running applications
    // and by the placing of the snapshot's processes.
    RunningApps::UnitCache units;
    // Empty until the first sample ends, which is why that one hands the usage step a null pointer
    // instead of a prior snapshot.
    std::optional<Snapshot> previous;
    std::size_t processes = 0;
    std::size_t groups = 0;
    double partMs[4] = {};  // processor time of the last sample's four steps

    // Five clock readings bound the four steps, so step i lasts from t[i] to t[i + 1]. The
    // catalogue lookup and the placing of units fall into the second step, together with the
    // running applications and the probe. The bookkeeping after the last reading belongs to no
    // step.
    void sample() {
        double t[5];
        t[0] = processCpuMs();
        // As the monitor does: one pass over the table for both.
        const auto entries = table.entries(false);
        t[1] = processCpuMs();
        const auto catalogue = DesktopCatalogue::live();
        const auto apps = RunningApps::current(std::nullopt, entries, {table, *catalogue, units});
        Snapshot snap = Probe::snapshot(entries, table);
        units.place(snap, table);
        t[2] = processCpuMs();
        const auto keys = Grouping::keys(snap, apps);
        t[3] = processCpuMs();
        // Reads the prior snapshot, so it has to come before the new one is moved over it at the
        // end. The process count is taken from the new snapshot before that move too.
        const auto usage = Grouping::usage(snap, previous ? &*previous : nullptr, apps, keys);
        t[4] = processCpuMs();
        for (int i = 0; i < 4; ++i) partMs[i] = t[i + 1] - t[i];
        processes = snap.procs.size();
        groups = usage.size();
        // Nothing else reads the usage values, so this keeps the optimiser from dropping the work
        // that made them.
        benchmark::DoNotOptimize(usage.data());
        previous = std::move(snap);
    }
};

// Takes the "sys" folder beside the proc root: "/tmp/x/proc" goes with "/tmp/x/sys". The root must
// come without a trailing slash, or the parent path would be the root itself and "sys" would be
// looked for inside it. The user is the caller's, the same one the tree maker writes into each
// status file.
ProcTable tableAt(const std::string& procRoot) {
    const auto sys = std::filesystem::path(procRoot).parent_path() / "sys";
    return ProcTable(procRoot, sys.string(), ::getuid(), ::getpid());
}

// Works on its own copy, as sorting changes the order. An even count takes the mean of the middle
// two: 1, 2, 4, 9 gives 3. The list must not be empty; main raises the number of runs to at least
// 1 for that reason.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const auto n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int timeSamples(const std::string& root, int count) {
    std::optional<ProcTable> fake;
    if (root != "live") fake = tableAt(root);
    Sampler s{fake ? *fake : ProcTable::live()};
    // Two to warm the caches and give the first a previous snapshot.
    s.sample();
    s.sample();
    std::vector<double> ms, parts[4];
    for (int i = 0; i < count; ++i) {
        // The whole sample is timed from outside as well, so this figure includes the bookkeeping
        // that the four steps leave out.
        const double t0 = processCpuMs();
        s.sample();
        ms.push_back(processCpuMs() - t0);
        for (int p = 0; p < 4; ++p) parts[p].push_back(s.partMs[p]);
    }
    // Each median is taken on its own, possibly from different samples, so the four steps need not
    // add up to the first figure. The process count is that of the last sample.
    std::printf("%.3f %zu %.3f %.3f %.3f %.3f\n", median(ms), s.processes, median(parts[0]), median(parts[1]),
                median(parts[2]), median(parts[3]));
    return 0;
}

// ------------------------------------------------------------- the fake tree

void writeFile(const std::string& path, const std::string& text) {
    // Makes missing parent folders first, so callers can write in any order. The text goes out by
    // its length and in binary mode, which keeps the NUL bytes inside cmdline and environ.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The target need not exist, so a fake process can point at a program this machine does not have.
// An existing link is not replaced: a caller that wants to change one unlinks it first. A failure
// is printed and the work goes on.
void symlinkTo(const std::string& target, const std::string& at) {
    if (::symlink(target.c_str(), at.c_str()) != 0) std::perror(at.c_str());
}

struct FakeProcess {
    int pid = 0;
    int ppid = 0;
    std::string exe;
    std::vector<std::string> args;
    std::string cwd = "/";
    // Written as it is into stat, but status knows two long names: R becomes running, and any
    // other letter sleeping.
    char state = 'S';
    // All three are in clock ticks, the start counted from boot; the memory sizes below are in kB.
    unsigned long long startTicks = 0, utime = 0, stime = 0;
    long long rssAnonKb = 0, rssFileKb = 0, swapKb = 0;
    int threads = 1;
};

// Writes /proc/<pid>/ as the kernel lays it out for what ProcTable and ps
// read: stat, status, cmdline, environ and the exe and cwd links.
void writeProcess(const std::string& proc, const FakeProcess& p, uid_t uid, gid_t gid, long pageKb) {
    const std::string dir = proc + "/" + std::to_string(p.pid) + "/";
    std::filesystem::create_directories(dir);
    // comm: the executable's name cut to the kernel's 15 bytes.
    const std::string comm = std::filesystem::path(p.exe).filename().string().substr(0, 15);
    const long long rssKb = p.rssAnonKb + p.rssFileKb;
    // Made up from the resident size so that it always exceeds it: 6000 kB resident gives 218000
    // kB virtual.
    const long long vmKb = rssKb * 3 + 200000;
    char stat[1024];
    // The same sizes appear here in other units than in status: virtual memory in bytes, resident
    // memory in pages, so 6000 kB with 4 kB pages is 1500. Every process leads its own group and
    // session, and the page fault counts follow from its user time. The last processor used is the
    // pid modulo 8, matching the eight cores of the machine files.
    std::snprintf(stat, sizeof stat,
                  "%d (%s) %c %d %d %d 0 -1 4194560 %llu 0 %llu 0 %llu %llu 0 0 20 0 %d 0 %llu %llu %lld "
                  "18446744073709551615 1 1 0 0 0 0 0 4096 17662 0 0 0 17 %d 0 0 0 0 0 0 0 0 0 0 0 0 0\n",
                  p.pid, comm.c_str(), p.state, p.ppid, p.pid, p.pid, p.utime * 7 + 100, p.utime / 50 + 1,
                  p.utime, p.stime, p.threads, p.startTicks, static_cast<unsigned long long>(vmKb) * 1024,
                  rssKb / pageKb, p.pid % 8);
    writeFile(dir + "stat", stat);
    // The Uid and Gid lines of status hold the real, effective, saved and filesystem ids in that
    // order; all four are the same here.
    const std::string u = std::to_string(uid), g = std::to_string(gid);
    auto kb = [](long long v) { return std::to_string(v) + " kB\n"; };
    const char* stateName = p.state == 'R' ? "R (running)" : "S (sleeping)";
    writeFile(dir + "status",
              "Name:\t" + comm + "\nUmask:\t0022\nState:\t" + stateName + "\nTgid:\t" + std::to_string(p.pid) +
                  "\nNgid:\t0\nPid:\t" + std::to_string(p.pid) + "\nPPid:\t" + std::to_string(p.ppid) +
                  "\nTracerPid:\t0\nUid:\t" + u + "\t" + u + "\t" + u + "\t" + u + "\nGid:\t" + g + "\t" + g +
                  "\t" + g + "\t" + g + "\nFDSize:\t64\nGroups:\t" + g + " \nNStgid:\t" + std::to_string(p.pid) +
                  "\nNSpid:\t" + std::to_string(p.pid) + "\nNSpgid:\t" + std::to_string(p.pid) + "\nNSsid:\t" +
                  std::to_string(p.pid) + "\nKthread:\t0\nVmPeak:\t" + kb(vmKb + 4096) + "VmSize:\t" + kb(vmKb) +
                  "VmLck:\t0 kB\nVmPin:\t0 kB\nVmHWM:\t" + kb(rssKb + 512) + "VmRSS:\t" + kb(rssKb) +
                  "RssAnon:\t" + kb(p.rssAnonKb) + "RssFile:\t" + kb(p.rssFileKb) + "RssShmem:\t0 kB\nVmData:\t" +
                  kb(p.rssAnonKb + 1024) + "VmStk:\t132 kB\nVmExe:\t" + kb(p.rssFileKb / 4 + 8) +
                  "VmLib:\t6120 kB\nVmPTE:\t" + kb(rssKb / 500 + 40) + "VmSwap:\t" + kb(p.swapKb) +
                  "HugetlbPages:\t0 kB\nCoreDumping:\t0\nTHP_enabled:\t1\nuntag_mask:\t0xffffffffffffffff\n"
                  "Threads:\t" + std::to_string(p.threads) +
                  "\nSigQ:\t0/62711\nSigPnd:\t0000000000000000\nShdPnd:\t0000000000000000\n"
                  "SigBlk:\t0000000000000000\nSigIgn:\t0000000000001000\nSigCgt:\t0000000180004a02\n"
                  "CapInh:\t0000000000000000\nCapPrm:\t0000000000000000\nCapEff:\t0000000000000000\n"
                  "CapBnd:\t000001ffffffffff\nCapAmb:\t0000000000000000\nNoNewPrivs:\t0\nSeccomp:\t0\n"
                  "Seccomp_filters:\t0\nSpeculation_Store_Bypass:\tthread vulnerable\n"
                  "SpeculationIndirectBranch:\tconditional enabled\nCpus_allowed:\tff\n"
                  "Cpus_allowed_list:\t0-7\nMems_allowed:\t00000001\nMems_allowed_list:\t0\n"
                  "voluntary_ctxt_switches:\t" + std::to_string(p.utime * 13 + 5) +
                  "\nnonvoluntary_ctxt_switches:\t" + std::to_string(p.utime / 3) + "\n");
    std::string cmdline;
    // Each argument ends in a NUL, the last one too, as in the kernel's cmdline. It is appended as
    // a string of length 1, since a plain "\0" literal would be taken for an empty string.
    for (const auto& a : p.args) cmdline += a + std::string(1, '\0');
    writeFile(dir + "cmdline", cmdline);
    // The s suffix keeps the full length; as a plain literal the text would end at the first NUL,
    // after HOME.
    writeFile(dir + "environ", "HOME=/home/user\0LANG=C.UTF-8\0PATH=/usr/bin:/bin\0"s);
    symlinkTo(p.exe, dir + "exe");
    symlinkTo(p.cwd, dir + "cwd");
}

struct AppKind {
    const char* name;
    const char* identifier;
    // Names the main program's file, and with " Helper" added both the helper's bundle and its
    // file.
    const char* executable;
    int helpers;  // Helper processes below the main one
};

// Bundles of the sizes desktop applications run at: a browser and the
// Electron-style editors bring dozens of helpers, most bring none.
const AppKind appKinds[] = {
    {"Browser", "org.example.browser", "browser", 38},
    {"Code Editor", "com.example.codeeditor", "Electron", 24},
    {"Chat", "com.example.chat", "Chat", 9},
    {"Claude", "com.anthropic.claudefordesktop", "Claude", 7},
    {"Mail", "com.example.mail", "Mail", 2},
    {"Music", "com.example.music", "Music", 3},
    {"Notes", "com.example.notes", "Notes", 0},
    {"Calendar", "com.example.calendar", "Calendar", 0},
    {"Photo Viewer", "com.example.photoviewer", "PhotoViewer", 1},
    {"Terminal", "com.example.terminal", "Terminal", 0},
    {"Spreadsheet Studio", "com.example.spreadsheets", "SpreadsheetStudio", 2},
    {"Design Board", "com.example.designboard", "DesignBoard", 6},
    {"Password Keeper", "com.example.passwords", "PasswordKeeper", 1},
    {"Video Calls", "com.example.videocalls", "VideoCalls", 5},
    {"Menu Weather", "com.example.menuweather", "MenuWeather", 0},
    {"Database Client", "com.example.dbclient", "DatabaseClient", 3},
};

// Started directly below init, each with its path as its only argument.
const char* const services[] = {
    "/usr/lib/systemd/systemd-journald", "/usr/lib/systemd/systemd-udevd", "/usr/lib/systemd/systemd-logind",
    "/usr/lib/systemd/systemd-resolved", "/usr/lib/systemd/systemd-timesyncd", "/usr/bin/dbus-daemon",
    "/usr/sbin/NetworkManager", "/usr/sbin/wpa_supplicant", "/usr/sbin/cron", "/usr/sbin/rsyslogd",
    "/usr/libexec/polkitd", "/usr/libexec/udisks2/udisksd", "/usr/libexec/upowerd", "/usr/sbin/cupsd",
    "/usr/sbin/avahi-daemon", "/usr/sbin/ModemManager", "/usr/sbin/sshd", "/usr/sbin/thermald",
    "/usr/libexec/accounts-daemon", "/usr/libexec/colord", "/usr/sbin/gdm3", "/usr/libexec/rtkit-daemon",
    "/usr/lib/snapd/snapd", "/usr/libexec/packagekitd", "/usr/libexec/switcheroo-control",
    "/usr/sbin/irqbalance", "/usr/libexec/power-profiles-daemon", "/usr/bin/containerd",
    "/usr/sbin/dockerd", "/usr/libexec/fwupd/fwupd",
};

// Started below the user's service manager instead of init, again with the path as the only
// argument.
const char* const userServices[] = {
    "/usr/bin/pipewire", "/usr/bin/wireplumber", "/usr/bin/pipewire-pulse", "/usr/bin/dbus-daemon",
    "/usr/libexec/xdg-desktop-portal", "/usr/libexec/xdg-desktop-portal-gtk", "/usr/libexec/xdg-document-portal",
    "/usr/libexec/xdg-permission-store", "/usr/libexec/gvfsd", "/usr/libexec/gvfsd-fuse",
    "/usr/libexec/gvfs-udisks2-volume-monitor", "/usr/libexec/at-spi-bus-launcher", "/usr/libexec/at-spi2-registryd",
    "/usr/libexec/evolution-data-server/evolution-alarm-notify", "/usr/libexec/evolution-source-registry",
    "/usr/libexec/goa-daemon", "/usr/libexec/tracker-miner-fs-3", "/usr/libexec/gsd-power", "/usr/libexec/gsd-color",
    "/usr/libexec/gsd-keyboard", "/usr/libexec/gsd-media-keys", "/usr/libexec/gsd-sharing", "/usr/bin/gnome-shell",
    "/usr/libexec/gnome-session-binary", "/usr/bin/ibus-daemon", "/usr/libexec/ibus-engine-simple",
    "/usr/bin/ssh-agent", "/usr/bin/gpg-agent",
};

// Work in the terminals: each job is a leader with its workers.
struct JobKind {
    // The file the exe link points at; the command line comes from args, whose first word may be
    // shorter, as "make" for /usr/bin/make.
    const char* exe;
    std::vector<std::string> args;
    const char* workerExe;
    std::vector<std::string> workerArgs;
    // Has to be 0 where workerExe is null: the code that adds workers would otherwise build a
    // string from a null pointer.
    int maxWorkers;
};

const std::vector<JobKind>& jobKinds() {
    static const std::vector<JobKind> kinds{
        {"/usr/bin/node", {"node", "/home/user/src/webshop/node_modules/.bin/vite", "--port", "5173"},
         "/usr/bin/node", {"node", "/home/user/src/webshop/node_modules/esbuild/bin/esbuild", "--service=0.19.2"}, 3},
        {"/usr/bin/make", {"make", "-j8", "all"}, "/usr/lib/gcc/x86_64-linux-gnu/12/cc1plus",
         {"/usr/lib/gcc/x86_64-linux-gnu/12/cc1plus", "-quiet", "-I", "src", "src/engine/Scanner.cpp", "-O2",
          "-o", "/tmp/ccX1.s"}, 8},
        {"/home/user/.cargo/bin/cargo", {"cargo", "build", "--release"}, "/home/user/.rustup/toolchains/stable/bin/rustc",
         {"rustc", "--crate-name", "serde", "--edition=2021", "src/lib.rs", "--crate-type", "lib"}, 8},
        {"/usr/bin/python3.11", {"python3", "-m", "pytest", "-n", "4", "tests/"}, "/usr/bin/python3.11",
         {"python3", "-c", "from xdist.worker import main; main()"}, 4},
        {"/usr/bin/vim.basic", {"vim", "src/monitor/Probe.cpp"}, nullptr, {}, 0},
        {"/usr/bin/less", {"less", "/var/log/syslog"}, nullptr, {}, 0},
        {"/usr/bin/ssh", {"ssh", "-A", "build@ci-runner-3.internal"}, nullptr, {}, 0},
        {"/usr/bin/htop", {"htop"}, nullptr, {}, 0},
        {"/usr/bin/docker", {"docker", "compose", "up", "postgres", "redis"}, "/usr/libexec/docker/cli-plugins/docker-compose",
         {"docker-compose", "compose", "up", "postgres", "redis"}, 1},
        {"/usr/bin/tail", {"tail", "-F", "/home/user/src/webshop/logs/server.log"}, nullptr, {}, 0},
        {"/home/user/.local/bin/language-server", {"language-server", "--stdio", "--log-level=warn"}, nullptr, {}, 0},
    };
    return kinds;
}

// Collects all processes in memory first and writes them afterwards. The fixed part, services,
// applications with their helpers and the three extensions, comes to 180 processes; a smaller
// count cuts that list short, a larger one is filled up with terminal sessions.
int makeTree(const std::string& folder, int count) {
    namespace fs = std::filesystem;
    const std::string proc = fs::absolute(folder).string() + "/proc";
    const std::string apps = fs::absolute(folder).string() + "/Applications";
    fs::create_directories(proc);
    fs::create_directories(fs::absolute(folder) / "sys");
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    const long hz = ::sysconf(_SC_CLK_TCK);
    const long pageKb = std::max(1L, ::sysconf(_SC_PAGESIZE) / 1024);
    const unsigned long long uptime = 3 * 86400 + 5021;  // seconds
    // The seed is fixed, so the same program asked for the same count draws the same processes
    // again and runs stay comparable.
    std::mt19937 rng(20261214);
    // Gives 0 to n - 1; n must be above 0, as it divides.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };

    std::vector<FakeProcess> all;
    int nextPid = 1;
    // Returns the new pid, or 0 once the count is reached. Callers may pass that 0 on as a parent
    // without checking, because from then on every further call adds nothing either.
    auto add = [&](int ppid, std::string exe, std::vector<std::string> args, std::string cwd = "/") -> int {
        if (static_cast<int>(all.size()) >= count) return 0;
        FakeProcess p;
        p.pid = nextPid;
        // Leaves gaps of up to five numbers between pids, while keeping them rising and unique.
        nextPid += 1 + pick(6);
        p.ppid = ppid;
        p.exe = std::move(exe);
        p.args = std::move(args);
        p.cwd = std::move(cwd);
        p.state = pick(40) == 0 ? 'R' : 'S';
        // Start times grow with the pid over the first part of the uptime.
        const unsigned long long spread = uptime * hz * 9 / 10;
        // The place in the list sets the start. At 100 ticks a second the spread is 23779890
        // ticks, so a process halfway down starts at 200 + 11889945 ticks, plus less than a second
        // at random. The last tenth of the uptime stays free of starts, but for that small offset.
        p.startTicks = 2 * hz + spread * all.size() / count + pick(hz);
        // About one process in ten is a heavy one with up to 199800 ticks; the others stay below
        // 3000.
        p.utime = static_cast<unsigned long long>(pick(1000)) * (pick(10) == 0 ? 200 : 3);
        p.stime = p.utime / 4 + pick(50);
        // Likewise about one in eight may hold up to 517120 kB, while the rest end at 33280 kB.
        p.rssAnonKb = 1024 + pick(64) * (pick(8) == 0 ? 8192 : 512);
        p.rssFileKb = 2048 + pick(40000);
        p.swapKb = pick(6) == 0 ? pick(20000) : 0;
        p.threads = 1 + (pick(3) == 0 ? pick(40) : 0);
        all.push_back(std::move(p));
        return all.back().pid;
    };

    // Has to be the first one added: pids start at 1, so it becomes process 1, with 0 as its
    // parent.
    const int init = add(0, "/usr/lib/systemd/systemd", {"/sbin/init", "splash"});
    for (const char* s : services) add(init, s, {s});
    const int manager = add(init, "/usr/lib/systemd/systemd", {"/usr/lib/systemd/systemd", "--user"});
    for (const char* s : userServices) add(manager, s, {s});

    // Sessions hang below the Terminal application once it has been added; until then the service
    // manager stands in as the parent.
    int terminal = manager;
    for (const auto& a : appKinds) {
        const std::string bundle = apps + "/" + a.name + ".app";
        const std::string exe = bundle + "/Contents/MacOS/" + a.executable;
        // Bundles are written even when the count is already used up, so the Applications folder
        // is the same for every size of tree.
        writeFile(bundle + "/Contents/Info.plist",
                  std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n") +
                      "<key>CFBundleIdentifier</key><string>" + a.identifier + "</string>\n" +
                      "<key>CFBundleExecutable</key><string>" + a.executable + "</string>\n" +
                      "<key>CFBundleName</key><string>" + a.name + "</string>\n" +
                      "<key>CFBundleShortVersionString</key><string>4.2.1</string>\n</dict>\n</plist>\n");
        // The program file is empty; it only gives the exe link something that exists to point at.
        writeFile(exe, "");
        const int main = add(manager, exe, {exe, "--session-restore"}, "/home/user");
        if (std::string(a.executable) == "Terminal") terminal = main;
        const std::string helperExe = bundle + "/Contents/Frameworks/" + a.executable + " Helper.app/Contents/MacOS/" +
                                      a.executable + " Helper";
        // Taken in turn by the helper's number, so three in five are renderers: the 38 helpers of
        // the browser make 22 renderers, 8 GPU processes and 8 utilities.
        static const char* const roles[] = {"renderer", "gpu-process", "utility", "renderer", "renderer"};
        for (int h = 0; h < a.helpers; ++h)
            add(main, helperExe,
                {helperExe, std::string("--type=") + roles[h % 5], "--lang=en-US", "--enable-sandbox",
                 "--renderer-client-id=" + std::to_string(h + 4), "--shared-files=v8_context_snapshot_data:100"});
    }
    // Claude's own bundles in its support folder.
    for (int i = 0; i < 3; ++i) {
        // Exists as a path in the process entries only; no bundle is written for it.
        const std::string exe = "/home/user/.config/Application Support/Claude/Claude Extensions/ext" +
                                std::to_string(i) + ".app/Contents/MacOS/ext" + std::to_string(i);
        add(manager, exe, {exe, "--extension"});
    }

    // Terminal sessions fill the rest: a shell with a few jobs each.
    static const char* const projects[] = {"webshop", "kernel-notes", "ray-tracer", "infra", "mobile-app"};
    // Ends for certain, as each round adds at least the shell. The count may be reached in the
    // middle of a session; the remaining calls to add then do nothing and the total stays exact.
    while (static_cast<int>(all.size()) < count) {
        const std::string cwd = std::string("/home/user/src/") + projects[pick(5)];
        const int shell = add(terminal, "/usr/bin/bash", {"-bash"}, cwd);
        for (int j = 1 + pick(3); j > 0; --j) {
            const auto& k = jobKinds()[static_cast<std::size_t>(pick(static_cast<int>(jobKinds().size())))];
            const int leader = add(shell, k.exe, k.args, cwd);
            // The test for 0 does two things: a job without workers gets none, and pick is never
            // called with 0, which would divide by it. With a maximum of 8 there are 1 to 8
            // workers.
            for (int w = k.maxWorkers ? 1 + pick(k.maxWorkers) : 0; w > 0; --w)
                add(leader, k.workerExe, k.workerArgs, cwd);
        }
    }
    for (const auto& p : all) writeProcess(proc, p, uid, gid, pageKb);

    // The machine files: ProcTable reads stat, meminfo and vmstat; ps reads
    // uptime, sys/kernel/pid_max and self/.
    std::string stat;
    // User, system and idle time are multiplied by the scale, so in these columns the total line
    // below equals the sum of its eight cores.
    auto cpuLine = [](const std::string& name, unsigned long long scale) {
        return name + " " + std::to_string(1843211 * scale) + " 1702 " + std::to_string(512734 * scale) + " " +
               std::to_string(20331809 * scale) + " 40213 0 9312 0 0 0\n";
    };
    stat += cpuLine("cpu", 8);
    for (int c = 0; c < 8; ++c) stat += cpuLine("cpu" + std::to_string(c), 1);
    // Places the boot so that the uptime ends now; start ticks added to it then give real dates
    // within the last three days or so, counted from when the tree was made.
    const long long btime = static_cast<long long>(::time(nullptr)) - static_cast<long long>(uptime);
    stat += "intr 912341234 0 9 0 0\nctxt 1823412341\nbtime " + std::to_string(btime) + "\nprocesses " +
            std::to_string(nextPid) + "\nprocs_running 2\nprocs_blocked 0\nsoftirq 51234123 0 1 2 3 4 5 6 7 8 9\n";
    writeFile(proc + "/stat", stat);
    writeFile(proc + "/meminfo",
              "MemTotal:       32767912 kB\nMemFree:         4123412 kB\nMemAvailable:   18234123 kB\n"
              "Buffers:          812341 kB\nCached:         12341234 kB\nSwapCached:        12341 kB\n"
              "Active:         10234123 kB\nInactive:        9123412 kB\nShmem:            923412 kB\n"
              "SwapTotal:       8388604 kB\nSwapFree:        8123412 kB\nZswap:                 0 kB\n"
              "Zswapped:              0 kB\nDirty:               412 kB\nAnonPages:       9234123 kB\n"
              "Mapped:          1234123 kB\nSlab:            1123412 kB\nPageTables:        91234 kB\n"
              "CommitLimit:    24772560 kB\nCommitted_AS:   31234123 kB\nVmallocTotal:   34359738367 kB\n"
              "HugePages_Total:       0\nHugepagesize:       2048 kB\n");
    writeFile(proc + "/vmstat", "nr_free_pages 1030853\npgpgin 91234123\npgpgout 41234123\npswpin 1234\npswpout 4123\n");
    writeFile(proc + "/uptime", std::to_string(uptime) + ".42 " + std::to_string(uptime * 7) + ".13\n");
    writeFile(proc + "/loadavg", "1.21 0.93 0.88 3/" + std::to_string(count) + " " + std::to_string(nextPid) + "\n");
    writeFile(proc + "/sys/kernel/pid_max", "4194304\n");
    writeFile(proc + "/sys/kernel/osrelease", "6.1.0-fake\n");
    // ps looks at its own entry; the shell of the last session stands in.
    symlinkTo(std::to_string(all.back().pid), proc + "/self");
    fs::create_directories(proc + "/" + std::to_string(all.back().pid) + "/task");
    std::printf("%zu processes in %s\n", all.size(), proc.c_str());
    return 0;
}

// ------------------------------------------------------------- the peer

// Runs the command `count` times, its output counted and dropped, and takes
// its processor time (user + system) from wait4. With KESTROVA_SELF_ENTRY
// naming a fake proc root, the command gets an entry there under its own
// pid before it starts, as ps looks itself up.
int timeCommand(int count, char** argv) {
    // Unset means no entry is written and the command looks at whatever it reads by itself.
    const char* selfRoot = std::getenv("KESTROVA_SELF_ENTRY");
    std::string selfWas;
    if (selfRoot) {
        // readlink adds no terminating NUL, so the buffer starts zeroed and its last byte is held
        // back.
        char target[64] = {};
        if (::readlink((std::string(selfRoot) + "/self").c_str(), target, sizeof target - 1) > 0) selfWas = target;
    }
    std::vector<double> ms;
    long lines = 0;
    // Runs once more than asked: a count of 5 starts the command six times and keeps five times.
    for (int i = 0; i <= count; ++i) {
        int out[2], go[2];
        // The first pipe carries the command's output, the second holds the child back. Its pid is
        // known only after the fork, and its entry has to be complete before the command looks for
        // it.
        if (::pipe(out) != 0 || ::pipe(go) != 0) return 1;
        const pid_t child = ::fork();
        if (child < 0) return 1;
        if (child == 0) {
            ::close(go[1]);
            char c;
            // Waits here for the parent's byte. If the parent goes away without sending one, the
            // read returns 0 and the child ends without running the command; that works because
            // the child has closed its own copy of the writing end.
            if (::read(go[0], &c, 1) != 1) ::_exit(126);
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::close(out[1]);
            ::execvp(argv[0], argv);
            // Reached only when the command could not be started; the exit status 127 then makes
            // the parent count the run as failed.
            std::perror(argv[0]);
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(go[0]);
        std::string entry;
        if (selfRoot) {
            FakeProcess p;
            p.pid = child;
            p.ppid = 1;
            p.exe = "/usr/bin/ps";
            for (char** a = argv; *a; ++a) p.args.push_back(*a);
            // Three days after boot, which is 5021 seconds before the uptime written in the tree,
            // so the process does not seem to start in the future.
            p.startTicks = 3 * 86400 * static_cast<unsigned long long>(::sysconf(_SC_CLK_TCK));
            p.rssAnonKb = 600;
            p.rssFileKb = 3000;
            writeProcess(selfRoot, p, ::getuid(), ::getgid(), std::max(1L, ::sysconf(_SC_PAGESIZE) / 1024));
            entry = std::string(selfRoot) + "/" + std::to_string(child);
            const std::string self = std::string(selfRoot) + "/self";
            ::unlink(self.c_str());
            // The old link had to go first, as symlink refuses a name that is taken.
            symlinkTo(std::to_string(child), self);
        }
        // Lets the child go on to the command, now that entry and link are in place.
        if (::write(go[1], "x", 1) != 1) return 1;
        ::close(go[1]);
        // Reset for each run, so the number printed at the end belongs to the last one.
        lines = 0;
        char buf[65536];
        // Reads to the end before waiting for the child: a command with more output than the pipe
        // holds would block on writing, and the wait would never return. The end is seen only
        // because the parent closed its own writing end above.
        for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) lines += std::count(buf, buf + n, '\n');
        ::close(out[0]);
        int status = 0;
        rusage use{};
        // wait4 reports the usage of this one child and of the descendants it waited for, not of
        // earlier runs. A command ended by a signal or with a status other than 0 counts as
        // failed.
        const bool ok = ::wait4(child, &status, 0, &use) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        // Removed before the result is looked at, so a failed run leaves no entry behind and the
        // next run finds the same number of processes.
        if (!entry.empty()) std::filesystem::remove_all(entry);
        if (!ok) {
            std::fprintf(stderr, "%s failed\n", argv[0]);
            return 1;
        }
        // Seconds and microseconds to milliseconds: 1 s and 250000 µs give 1250.
        auto msOf = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + t.tv_usec / 1e3; };
        if (i > 0) ms.push_back(msOf(use.ru_utime) + msOf(use.ru_stime));  // the first one warms up
    }
    if (!selfWas.empty()) {
        const std::string self = std::string(selfRoot) + "/self";
        ::unlink(self.c_str());
        // Points self back at the process it named before the runs, whose entry still exists while
        // those of the commands are gone.
        symlinkTo(selfWas, self);
    }
    std::printf("%.3f %ld\n", median(ms), lines);
    return 0;
}

// ------------------------------------------------------ Google Benchmark

void BM_SampleLive(benchmark::State& state) {
    Sampler s{ProcTable::live()};
    // One sample outside the timed loop, so that each timed one has a prior snapshot to compare
    // with.
    s.sample();
    for (auto _ : state) s.sample();
    state.counters["processes"] = static_cast<double>(s.processes);
    state.counters["groups"] = static_cast<double>(s.groups);
}
// Registered at start-up, unlike the fake one, whose root is known only once main has read the
// environment.
BENCHMARK(BM_SampleLive)->Unit(benchmark::kMillisecond);

void BM_SampleFake(benchmark::State& state, std::string root) {
    // Declared before the sampler, which refers to it and so has to be destroyed first.
    const ProcTable table = tableAt(root);
    Sampler s{table};
    s.sample();
    for (auto _ : state) s.sample();
    // Both counters show the last sample, not an average over the loop.
    state.counters["processes"] = static_cast<double>(s.processes);
    state.counters["groups"] = static_cast<double>(s.groups);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (argc == 4 && mode == "make") return makeTree(argv[2], std::atoi(argv[3]));
    // Text that is no number reads as 0 and becomes 1, so there is always a value for the median.
    if (argc == 4 && mode == "sample") return timeSamples(argv[2], std::max(1, std::atoi(argv[3])));
    // The rest of argv is passed on as it stands; it ends in a null pointer, as execvp needs.
    if (argc >= 4 && mode == "run") return timeCommand(std::max(1, std::atoi(argv[2])), argv + 3);
    // Reached by an unknown word and also by a known one with the wrong number of arguments. Words
    // that begin with "--" are left to the benchmark library.
    if (!mode.empty() && mode.rfind("--", 0) != 0) {
        std::fprintf(stderr,
                     "usage: %s [benchmark flags] | make <folder> <count> | sample <proc-root|live> <n> | "
                     "run <n> <command...>\n",
                     argv[0]);
        return 2;
    }
    // Has to be registered before the benchmarks are run below, or it would not be among them.
    if (const char* fake = std::getenv("KESTROVA_FAKE_PROC"))
        benchmark::RegisterBenchmark("BM_SampleFake", BM_SampleFake, std::string(fake))
            ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
