#include "platform/ProcTable.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace kestrova {

namespace {

constexpr unsigned long kernelThreadFlag = 0x00200000;  // PF_KTHREAD

// `oneRecord`: a file the kernel writes whole in one read when the buffer
// holds it (a process's stat and status), so a short read is the end and the
// read that would return 0 is saved: the monitor reads two per process.
std::optional<std::string> readFile(const std::string& path, bool oneRecord = false) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    std::string out;
    char buf[8192];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
        if (oneRecord && static_cast<std::size_t>(n) < sizeof buf) break;
    }
    ::close(fd);
    return out;
}

std::optional<std::string> readLink(const std::string& path) {
    std::string buf(256, '\0');
    for (;;) {
        ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
        if (n < 0) return std::nullopt;
        if (static_cast<std::size_t>(n) < buf.size()) {
            buf.resize(static_cast<std::size_t>(n));
            return buf;
        }
        if (buf.size() >= 65536) return std::nullopt;
        buf.resize(buf.size() * 2);
    }
}

std::string withoutDeleted(std::string path) {
    static const std::string suffix = " (deleted)";
    if (path.size() > suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0)
        path.resize(path.size() - suffix.size());
    return path;
}

bool parseUnsigned(const std::string& text, std::uint64_t& out, int base = 10) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    unsigned long long v = std::strtoull(text.c_str(), &end, base);
    if (errno != 0 || end != text.c_str() + text.size() || text[0] == '-') return false;
    out = v;
    return true;
}

bool isNumber(const char* s) {
    if (!*s) return false;
    for (; *s; ++s)
        if (*s < '0' || *s > '9') return false;
    return true;
}

std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}

// "Key:   123 kB" lines of meminfo and status, as bytes.
std::optional<std::int64_t> kbLine(const std::string& text, const std::string& key) {
    std::size_t at = 0;
    while ((at = text.find(key, at)) != std::string::npos) {
        if (at == 0 || text[at - 1] == '\n') {
            std::size_t p = at + key.size();
            while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
            std::size_t e = p;
            while (e < text.size() && text[e] >= '0' && text[e] <= '9') ++e;
            std::uint64_t v = 0;
            if (!parseUnsigned(text.substr(p, e - p), v)) return std::nullopt;
            return static_cast<std::int64_t>(v) * 1024;
        }
        at += key.size();
    }
    return std::nullopt;
}

std::vector<std::string> entriesWithPrefix(const std::string& folder, const std::string& prefix) {
    std::vector<std::string> out;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return out;
    while (dirent* e = ::readdir(dir)) {
        if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0) out.emplace_back(e->d_name);
    }
    ::closedir(dir);
    std::sort(out.begin(), out.end());
    return out;
}

std::optional<std::int64_t> readInteger(const std::string& path) {
    auto text = readFile(path);
    if (!text) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(text->c_str(), &end, 10);
    if (errno != 0 || end == text->c_str()) return std::nullopt;
    return static_cast<std::int64_t>(v);
}

}  // namespace

ProcTable::ProcTable(std::string procRoot, std::string sysRoot)
    : ProcTable(std::move(procRoot), std::move(sysRoot), ::getuid(), ::getpid()) {}

ProcTable::ProcTable(std::string procRoot, std::string sysRoot, uid_t ownUid, pid_t ownPid)
    : procRoot_(std::move(procRoot)), sysRoot_(std::move(sysRoot)), ownUid_(ownUid), ownPid_(ownPid) {}

const ProcTable& ProcTable::live() {
    static const ProcTable table("/proc", "/sys");
    return table;
}

std::string ProcTable::pidPath(std::int32_t pid, const char* leaf) const {
    return procRoot_ + "/" + std::to_string(pid) + "/" + leaf;
}

std::vector<std::int32_t> ProcTable::allPids() const {
    std::vector<std::int32_t> pids;
    DIR* dir = ::opendir(procRoot_.c_str());
    if (!dir) return pids;
    while (dirent* e = ::readdir(dir)) {
        if (!isNumber(e->d_name)) continue;
        long v = std::strtol(e->d_name, nullptr, 10);
        if (v > 0 && v <= INT32_MAX) pids.push_back(static_cast<std::int32_t>(v));
    }
    ::closedir(dir);
    std::sort(pids.begin(), pids.end());
    return pids;
}

std::optional<ProcStatus> ProcTable::parseStat(const std::string& text) {
    // "pid (comm) state ppid ..." where comm may hold blanks and parentheses:
    // it ends at the last ")".
    auto open = text.find('(');
    auto close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
    ProcStatus s;
    std::uint64_t pid = 0;
    std::string head = text.substr(0, open);
    while (!head.empty() && head.back() == ' ') head.pop_back();
    if (!parseUnsigned(head, pid) || pid == 0 || pid > INT32_MAX) return std::nullopt;
    s.pid = static_cast<std::int32_t>(pid);
    s.name = text.substr(open + 1, close - open - 1);
    auto f = words(text.substr(close + 1));
    // f[0] is field 3 (state); field n is f[n - 3].
    if (f.size() < 20 || f[0].size() != 1) return std::nullopt;
    s.state = f[0][0];
    std::uint64_t ppid = 0, flags = 0, utime = 0, stime = 0, start = 0;
    if (!parseUnsigned(f[1], ppid) || !parseUnsigned(f[6], flags) || !parseUnsigned(f[11], utime) ||
        !parseUnsigned(f[12], stime) || !parseUnsigned(f[19], start))
        return std::nullopt;
    s.ppid = static_cast<std::int32_t>(ppid);
    s.kernelThread = (flags & kernelThreadFlag) != 0;
    s.cpuTicks = utime + stime;
    s.startTicks = start;
    return s;
}

void ProcTable::parseStatus(const std::string& text, ProcStatus& into, bool& hasUids) {
    hasUids = false;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("Uid:", 0) == 0) {
            auto w = words(line.substr(4));
            std::uint64_t r = 0, e = 0, s = 0;
            if (w.size() >= 3 && parseUnsigned(w[0], r) && parseUnsigned(w[1], e) && parseUnsigned(w[2], s)) {
                into.realUid = static_cast<uid_t>(r);
                into.effectiveUid = static_cast<uid_t>(e);
                into.savedUid = static_cast<uid_t>(s);
                hasUids = true;
            }
        }
    }
    into.footprint = kbLine(text, "RssAnon:").value_or(0) + kbLine(text, "VmSwap:").value_or(0);
}

std::optional<ProcStatus> ProcTable::status(std::int32_t pid) const {
    if (pid < 1) return std::nullopt;
    auto stat = readFile(pidPath(pid, "stat"), true);
    if (!stat) return std::nullopt;
    auto parsed = parseStat(*stat);
    if (!parsed || parsed->pid != pid) return std::nullopt;
    if (parsed->state == 'Z' || parsed->state == 'X' || parsed->state == 'x') return std::nullopt;
    auto text = readFile(pidPath(pid, "status"), true);
    if (!text) return std::nullopt;
    bool hasUids = false;
    parseStatus(*text, *parsed, hasUids);
    if (!hasUids || parsed->realUid != ownUid_ || parsed->effectiveUid != ownUid_ ||
        parsed->savedUid != ownUid_)
        return std::nullopt;
    return parsed;
}

bool ProcTable::owned(std::int32_t pid) const { return status(pid).has_value(); }

std::vector<ProcStatus> ProcTable::processes() const {
    std::vector<ProcStatus> out;
    for (auto pid : allPids()) {
        if (pid == ownPid_) continue;
        auto s = status(pid);
        if (s && !s->kernelThread) out.push_back(std::move(*s));
    }
    return out;
}

std::optional<std::uint64_t> ProcTable::startTicks(std::int32_t pid) const {
    auto s = status(pid);
    if (!s) return std::nullopt;
    return s->startTicks;
}

std::string ProcTable::rawExe(std::int32_t pid) const {
    auto target = readLink(pidPath(pid, "exe"));
    return target ? withoutDeleted(*target) : std::string();
}

std::optional<std::string> ProcTable::rawCwd(std::int32_t pid) const {
    auto target = readLink(pidPath(pid, "cwd"));
    if (!target || target->empty()) return std::nullopt;
    return withoutDeleted(*target);
}

std::vector<ProcEntry> ProcTable::entries(bool withCwd) const {
    std::vector<ProcEntry> out;
    for (auto& s : processes()) {
        ProcEntry e;
        e.exe = rawExe(s.pid);
        if (withCwd) e.cwd = rawCwd(s.pid);
        e.status = std::move(s);
        out.push_back(std::move(e));
    }
    return out;
}

std::string ProcTable::exe(std::int32_t pid) const {
    if (!owned(pid)) return {};
    return rawExe(pid);
}

std::optional<std::string> ProcTable::cwd(std::int32_t pid) const {
    if (!owned(pid)) return std::nullopt;
    return rawCwd(pid);
}

std::vector<std::string> ProcTable::arguments(std::int32_t pid) const {
    if (!owned(pid)) return {};
    auto text = readFile(pidPath(pid, "cmdline"));
    if (!text || text->empty()) return {};
    std::vector<std::string> args;
    std::size_t start = 0;
    while (start < text->size()) {
        auto end = text->find('\0', start);
        if (end == std::string::npos) end = text->size();
        args.push_back(text->substr(start, end - start));
        start = end + 1;
    }
    return args;
}

std::optional<std::vector<std::string>> ProcTable::fdTargets(std::int32_t pid) const {
    if (!owned(pid)) return std::nullopt;
    std::string folder = pidPath(pid, "fd");
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return std::nullopt;
    std::vector<std::pair<long, std::string>> found;
    while (dirent* e = ::readdir(dir)) {
        if (!isNumber(e->d_name)) continue;
        if (auto target = readLink(folder + "/" + e->d_name))
            found.emplace_back(std::strtol(e->d_name, nullptr, 10), std::move(*target));
    }
    ::closedir(dir);
    std::sort(found.begin(), found.end());
    std::vector<std::string> targets;
    targets.reserve(found.size());
    for (auto& f : found) targets.push_back(std::move(f.second));
    return targets;
}

std::set<std::uint64_t> ProcTable::socketInodes(const std::vector<std::string>& targets) {
    std::set<std::uint64_t> inodes;
    for (const auto& t : targets) {
        if (t.rfind("socket:[", 0) != 0 || t.back() != ']') continue;
        std::uint64_t inode = 0;
        if (parseUnsigned(t.substr(8, t.size() - 9), inode)) inodes.insert(inode);
    }
    return inodes;
}

std::vector<int> ProcTable::listeningPortsIn(const std::string& text, const std::set<std::uint64_t>& inodes) {
    std::set<int> ports;
    std::istringstream in(text);
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        // sl local rem st tx:rx tr:when retrnsmt uid timeout inode ...
        auto f = words(line);
        if (f.size() < 10 || f[3] != "0A") continue;
        std::uint64_t inode = 0;
        if (!parseUnsigned(f[9], inode) || !inodes.count(inode)) continue;
        auto colon = f[1].rfind(':');
        std::uint64_t port = 0;
        if (colon == std::string::npos || !parseUnsigned(f[1].substr(colon + 1), port, 16) || port > 65535)
            continue;
        ports.insert(static_cast<int>(port));
    }
    return {ports.begin(), ports.end()};
}

std::vector<int> ProcTable::listeningPorts(std::int32_t pid) const {
    auto targets = fdTargets(pid);
    if (!targets) return {};
    auto inodes = socketInodes(*targets);
    if (inodes.empty()) return {};
    std::set<int> ports;
    for (const char* table : {"net/tcp", "net/tcp6"}) {
        if (auto text = readFile(pidPath(pid, table))) {
            for (int p : listeningPortsIn(*text, inodes)) ports.insert(p);
        }
    }
    return {ports.begin(), ports.end()};
}

std::optional<std::string> ProcTable::cgroup(std::int32_t pid) const {
    if (!owned(pid)) return std::nullopt;
    auto text = readFile(pidPath(pid, "cgroup"));
    if (!text) return std::nullopt;
    std::istringstream in(*text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("0::", 0) == 0) return line.substr(3);
    }
    return std::nullopt;
}

std::optional<std::int64_t> ProcTable::bootTime() const {
    std::lock_guard<std::mutex> hold(boot_->lock);
    if (!boot_->value) boot_->value = machine().bootTime;
    return boot_->value;
}

std::int64_t ProcTable::pageBytes() {
    const long p = ::sysconf(_SC_PAGESIZE);
    return p > 0 ? static_cast<std::int64_t>(p) : 4096;
}

std::int64_t ProcTable::onlineProcessors() {
    const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<std::int64_t>(n) : 0;
}

std::int64_t ProcTable::ticksPerSecond() {
    static const std::int64_t ticks = [] {
        long t = ::sysconf(_SC_CLK_TCK);
        return t > 0 ? static_cast<std::int64_t>(t) : std::int64_t{100};
    }();
    return ticks;
}

MachineCounters ProcTable::machine() const {
    MachineCounters m;
    if (auto stat = readFile(procRoot_ + "/stat")) {
        std::istringstream in(*stat);
        std::string line;
        while (std::getline(in, line)) {
            auto f = words(line);
            if (f.empty()) continue;
            if (f[0] == "cpu" && f.size() >= 5) {
                std::uint64_t v[8] = {};
                bool ok = true;
                for (std::size_t i = 0; i < 8 && i + 1 < f.size(); ++i)
                    ok = ok && parseUnsigned(f[i + 1], v[i]);
                if (ok) m.cpu = CpuTicks{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]};
            } else if (f[0] == "btime" && f.size() >= 2) {
                std::uint64_t b = 0;
                if (parseUnsigned(f[1], b)) m.bootTime = static_cast<std::int64_t>(b);
            }
        }
    }
    if (auto info = readFile(procRoot_ + "/meminfo")) {
        m.memory.total = kbLine(*info, "MemTotal:");
        m.memory.available = kbLine(*info, "MemAvailable:");
        m.memory.swapTotal = kbLine(*info, "SwapTotal:");
        m.memory.swapFree = kbLine(*info, "SwapFree:");
        m.memory.zswap = kbLine(*info, "Zswap:");
    }
    if (auto psi = readFile(procRoot_ + "/pressure/memory")) {
        MemoryPressure p;
        bool some = false;
        std::istringstream in(*psi);
        std::string line;
        while (std::getline(in, line)) {
            auto f = words(line);
            if (f.size() < 2 || f[1].rfind("avg10=", 0) != 0) continue;
            // from_chars ignores the process locale, which the app sets.
            const std::string num = f[1].substr(6);
            double v = 0;
            if (std::from_chars(num.data(), num.data() + num.size(), v).ec != std::errc()) continue;
            if (f[0] == "some") {
                p.someAvg10 = v;
                some = true;
            } else if (f[0] == "full") {
                p.fullAvg10 = v;
            }
        }
        if (some) m.pressure = p;
    }
    if (auto vm = readFile(procRoot_ + "/vmstat")) {
        std::istringstream in(*vm);
        std::string key, value;
        while (in >> key >> value) {
            std::uint64_t v = 0;
            if (key == "pswpout" && parseUnsigned(value, v)) m.swappedOutPages = v;
        }
    }
    for (const auto& zram : entriesWithPrefix(sysRoot_ + "/block", "zram")) {
        if (auto stat = readFile(sysRoot_ + "/block/" + zram + "/mm_stat")) {
            auto f = words(*stat);
            std::uint64_t used = 0;
            if (f.size() >= 3 && parseUnsigned(f[2], used)) m.zramUsed += static_cast<std::int64_t>(used);
        }
    }
    std::string thermal = sysRoot_ + "/class/thermal";
    for (const auto& zone : entriesWithPrefix(thermal, "thermal_zone")) {
        std::string base = thermal + "/" + zone;
        auto temp = readInteger(base + "/temp");
        if (!temp) continue;
        ThermalZone z;
        z.temperature = *temp;
        for (const auto& trip : entriesWithPrefix(base, "trip_point_")) {
            const std::string suffix = "_type";
            if (trip.size() <= suffix.size() ||
                trip.compare(trip.size() - suffix.size(), suffix.size(), suffix) != 0)
                continue;
            auto type = readFile(base + "/" + trip);
            auto value = readInteger(base + "/" + trip.substr(0, trip.size() - suffix.size()) + "_temp");
            if (!type || !value) continue;
            std::string t = words(*type).empty() ? std::string() : words(*type)[0];
            std::optional<std::int64_t>* slot = t == "passive"    ? &z.passive
                                                : t == "hot"      ? &z.hot
                                                : t == "critical" ? &z.critical
                                                                  : nullptr;
            if (slot && (!*slot || *value < **slot)) *slot = *value;
        }
        m.thermal.push_back(z);
    }
    return m;
}

}  // namespace kestrova
