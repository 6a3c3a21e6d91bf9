#include "platform/ProcTable.h"

#include "platform/Folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <unordered_map>
#include <utility>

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

// The target of the link at `path` below `dir` (AT_FDCWD: the working
// folder); with an empty path, of the link `dir` was opened on (O_PATH |
// O_NOFOLLOW).
std::optional<std::string> readLinkAt(int dir, const char* path) {
    // Most targets fit on the stack; the string is made once.
    char small[512];
    const ssize_t got = ::readlinkat(dir, path, small, sizeof small);
    if (got < 0) return std::nullopt;
    if (static_cast<std::size_t>(got) < sizeof small) return std::string(small, static_cast<std::size_t>(got));
    std::string buf(2 * sizeof small, '\0');
    for (;;) {
        const ssize_t n = ::readlinkat(dir, path, buf.data(), buf.size());
        if (n < 0) return std::nullopt;
        if (static_cast<std::size_t>(n) < buf.size()) {
            buf.resize(static_cast<std::size_t>(n));
            return buf;
        }
        if (buf.size() >= 65536) return std::nullopt;
        buf.resize(buf.size() * 2);
    }
}

std::optional<std::string> readLink(const std::string& path) { return readLinkAt(AT_FDCWD, path.c_str()); }

std::string withoutDeleted(std::string path) {
    static const std::string suffix = " (deleted)";
    if (path.size() > suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0)
        path.resize(path.size() - suffix.size());
    return path;
}

bool parseUnsigned(std::string_view text, std::uint64_t& out, int base = 10) {
    if (text.empty()) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out, base);
    return ec == std::errc() && end == text.data() + text.size();
}

// <root>/<pid>/<leaf>
std::string pathOf(const std::string& root, std::int32_t pid, const char* leaf) {
    char tail[48];
    const int n = std::snprintf(tail, sizeof tail, "/%d/%s", static_cast<int>(pid), leaf);
    std::string path;
    path.reserve(root.size() + static_cast<std::size_t>(std::max(n, 0)));
    path.append(root).append(tail, static_cast<std::size_t>(std::clamp(n, 0, static_cast<int>(sizeof tail) - 1)));
    return path;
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

// The value of a "Key:\t123 kB" line at a line start, as bytes; none when
// absent or without digits.
std::optional<std::int64_t> kbValue(std::string_view line) {
    std::size_t p = 0;
    while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
    std::size_t e = p;
    while (e < line.size() && line[e] >= '0' && line[e] <= '9') ++e;
    std::uint64_t v = 0;
    if (!parseUnsigned(line.substr(p, e - p), v)) return std::nullopt;
    return static_cast<std::int64_t>(v) * 1024;
}

// "Key:   123 kB" lines of meminfo, as bytes.
std::optional<std::int64_t> kbLine(const std::string& text, const std::string& key) {
    std::size_t at = 0;
    while ((at = text.find(key, at)) != std::string::npos) {
        if (at == 0 || text[at - 1] == '\n') return kbValue(std::string_view(text).substr(at + key.size()));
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
    : procRoot_(std::move(procRoot)),
      sysRoot_(std::move(sysRoot)),
      ownUid_(ownUid),
      ownPid_(ownPid),
      handles_(std::make_shared<Handles>(procRoot_)) {}

const ProcTable& ProcTable::live() {
    static const ProcTable table("/proc", "/sys");
    return table;
}

std::string ProcTable::pidPath(std::int32_t pid, const char* leaf) const { return pathOf(procRoot_, pid, leaf); }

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

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The next blank-separated word of `text` from `at`; empty at the end.
std::string_view nextWord(std::string_view text, std::size_t& at) {
    while (at < text.size() && isBlank(text[at])) ++at;
    const std::size_t from = at;
    while (at < text.size() && !isBlank(text[at])) ++at;
    return text.substr(from, at - from);
}

// The whole of a small file through `fd` from its start, into `buffer`; a
// kernel record is made afresh by a read at offset 0. False on an error.
bool readWhole(int fd, std::string& buffer, std::string_view& text) {
    if (buffer.size() < 4096) buffer.resize(4096);
    for (;;) {
        const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (static_cast<std::size_t>(n) < buffer.size()) {
            text = std::string_view(buffer.data(), static_cast<std::size_t>(n));
            return true;
        }
        if (buffer.size() >= (1u << 20)) return false;
        buffer.resize(buffer.size() * 2);
    }
}

bool gone(const ProcStatus& s) { return s.state == 'Z' || s.state == 'X' || s.state == 'x'; }

bool ownedBy(const ProcStatus& s, uid_t own) {
    return s.realUid == own && s.effectiveUid == own && s.savedUid == own;
}

std::uint64_t nanosOfTicks(std::uint64_t ticks) {
    const auto hz = static_cast<std::uint64_t>(ProcTable::ticksPerSecond());
    // Split so the product stays far below 2^64 for any real process.
    return ticks / hz * 1'000'000'000ULL + ticks % hz * 1'000'000'000ULL / hz;
}

// comm from a status "Name:" value: the kernel writes a line feed in it as
// "\n" and a backslash as "\\", and nothing else escaped.
void assignName(std::string& name, std::string_view value) {
    name.clear();
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size() && (value[i + 1] == 'n' || value[i + 1] == '\\')) {
            name += value[++i] == 'n' ? '\n' : '\\';
        } else {
            name += value[i];
        }
    }
}

}  // namespace

std::optional<ProcStatus> ProcTable::parseStat(std::string_view text) {
    // "pid (comm) state ppid ..." where comm may hold blanks and parentheses:
    // it ends at the last ")".
    const auto open = text.find('(');
    const auto close = text.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
    ProcStatus s;
    std::uint64_t pid = 0;
    auto head = text.substr(0, open);
    while (!head.empty() && head.back() == ' ') head.remove_suffix(1);
    if (!parseUnsigned(head, pid) || pid == 0 || pid > INT32_MAX) return std::nullopt;
    s.pid = static_cast<std::int32_t>(pid);
    s.name.assign(text.substr(open + 1, close - open - 1));
    // Fields 3 (state) to 22 (start time) follow the name.
    std::string_view f[20];
    std::size_t at = close + 1;
    for (auto& word : f) {
        word = nextWord(text, at);
        if (word.empty()) return std::nullopt;
    }
    if (f[0].size() != 1) return std::nullopt;
    s.state = f[0][0];
    std::uint64_t ppid = 0, flags = 0, utime = 0, stime = 0, start = 0;
    if (!parseUnsigned(f[1], ppid) || !parseUnsigned(f[6], flags) || !parseUnsigned(f[11], utime) || !parseUnsigned(f[12], stime) ||
        !parseUnsigned(f[19], start))
        return std::nullopt;
    s.ppid = static_cast<std::int32_t>(ppid);
    s.kernelThread = (flags & kernelThreadFlag) != 0;
    s.cpuNanos = nanosOfTicks(utime + stime);
    s.startTicks = start;
    return s;
}

ProcTable::StatusLines ProcTable::parseStatus(std::string_view text, ProcStatus& into) {
    StatusLines found;
    bool name = false, state = false, parent = false;
    std::optional<std::int64_t> anon, swap;
    bool anonSeen = false, swapSeen = false;
    for (std::size_t at = 0; at < text.size();) {
        auto end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        const auto line = text.substr(at, end - at);
        at = end + 1;
        // Some fifty lines, of which six are wanted: the first letter sorts
        // out most of the rest.
        if (line.empty()) continue;
        switch (line[0]) {
            case 'U':
                if (line.starts_with("Uid:")) {
                    std::size_t p = 4;
                    std::uint64_t r = 0, e = 0, s = 0;
                    if (parseUnsigned(nextWord(line, p), r) && parseUnsigned(nextWord(line, p), e) &&
                        parseUnsigned(nextWord(line, p), s)) {
                        into.realUid = static_cast<uid_t>(r);
                        into.effectiveUid = static_cast<uid_t>(e);
                        into.savedUid = static_cast<uid_t>(s);
                        found.uids = true;
                    }
                }
                break;
            case 'R':
                if (!anonSeen && line.starts_with("RssAnon:")) {
                    anonSeen = true;
                    anon = kbValue(line.substr(8));
                }
                break;
            case 'V':
                if (!swapSeen && line.starts_with("VmSwap:")) {
                    swapSeen = true;
                    swap = kbValue(line.substr(7));
                }
                break;
            case 'N':
                if (!name && line.starts_with("Name:\t")) {
                    name = true;
                    assignName(into.name, line.substr(6));
                }
                break;
            case 'S':
                if (!state && line.starts_with("State:")) {
                    std::size_t p = 6;
                    const auto word = nextWord(line, p);
                    if ((state = !word.empty())) into.state = word[0];
                }
                break;
            case 'P':
                if (!parent && line.starts_with("PPid:")) {
                    std::size_t p = 5;
                    std::uint64_t v = 0;
                    if ((parent = parseUnsigned(nextWord(line, p), v) && v <= INT32_MAX))
                        into.ppid = static_cast<std::int32_t>(v);
                }
                break;
        }
        // VmSwap comes about two thirds down; nothing wanted follows.
        if (found.uids && anonSeen && swapSeen && name && state && parent) break;
    }
    into.footprint = anon.value_or(0) + swap.value_or(0);
    found.nameStateParent = name && state && parent;
    return found;
}

namespace {
// What reading one process through its handles found.
enum class Seen {
    gone,   // ended, unreadable, or not the process the handles were opened on
    other,  // alive but not listed: a kernel thread or another user's
    ours,
};
}  // namespace

// On the kernel's proc file system a handle on a process's file answers only
// for the process it was opened on: once that one has ended, reads through it
// fail, even when a new process has taken its id. So a kept handle never
// mixes two processes, and every read through it is made afresh. A fake tree
// of plain files has no such tie; there a handle is kept only while the path
// still names the same file, and the start time is checked on every read.
//
// On the kernel's table a process's start time is read once, from stat,
// which is then closed: the kernel never changes it. The processor time comes
// from the process's processor clock, far cheaper than stat, and everything
// else from status; the executable through a handle on the exe link, read
// again only once the process has run (see exeOf).
struct ProcTable::Handles {
    struct FileId {
        dev_t device = 0;
        ino_t inode = 0;
        bool operator==(const FileId&) const = default;
    };

    // The file each path names, looked up at most once in a pass.
    class PathFiles {
    public:
        std::optional<FileId> of(const std::string& path) {
            auto [at, fresh] = files_.try_emplace(path);
            struct stat st {};
            if (fresh && ::stat(path.c_str(), &st) == 0) at->second = FileId{st.st_dev, st.st_ino};
            return at->second;
        }

    private:
        std::unordered_map<std::string, std::optional<FileId>> files_;
    };

    // The executable path last read from a process's exe link, with the
    // processor time read just before it and the file the path named then.
    struct KnownExe {
        std::string path;
        std::uint64_t cpuNanos = 0;
        FileId file;
    };

    struct Kept {
        int stat = -1;    // closed once the process's processor clock answers
        int status = -1;
        int exe = -1;     // the exe link itself (O_PATH), on the kernel's table
        std::optional<clockid_t> clock;
        std::uint64_t startTicks = 0;
        bool kernelThread = false;
        std::optional<KnownExe> knownExe;
    };

    explicit Handles(const std::string& root) : procRoot(root) {
        struct statfs fs {};
        kernel = ::statfs(procRoot.c_str(), &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
        // Clocks are named by the id this process sees: only when the table
        // is of its own pid namespace do both ids name the same process.
        char self[32] = {};
        clocks = kernel && ::readlink((procRoot + "/self").c_str(), self, sizeof self - 1) > 0 &&
                 std::strtol(self, nullptr, 10) == static_cast<long>(::getpid());
        allowManyHandles();
        struct rlimit r {};
        // Half the allowance at most, so other readers keep theirs.
        if (::getrlimit(RLIMIT_NOFILE, &r) == 0)
            limit = static_cast<std::size_t>(std::min<rlim_t>(r.rlim_cur / 2, 1 << 16));
    }
    ~Handles() {
        for (auto& [pid, k] : kept) close(k);
    }
    Handles(const Handles&) = delete;
    Handles& operator=(const Handles&) = delete;

    static std::size_t count(const Kept& k) { return (k.stat >= 0) + (k.status >= 0) + (k.exe >= 0); }

    static void close(Kept& k) {
        for (int fd : {k.stat, k.status, k.exe})
            if (fd >= 0) ::close(fd);
        k = Kept{};
    }

    static bool samePlace(int fd, const std::string& path) {
        struct stat a {}, b {};
        return ::fstat(fd, &a) == 0 && ::stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    }

    std::string path(std::int32_t pid, const char* leaf) const { return pathOf(procRoot, pid, leaf); }

    // Opens the handles of `pid` and reads the process through them; `k`
    // holds what is left open (close it on `gone`). With `exeHandle`, the
    // exe link is kept open too.
    Seen open(std::int32_t pid, Kept& k, ProcStatus& s, uid_t own, bool exeHandle, std::string& buffer) const {
        constexpr int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY;
        k.stat = ::open(path(pid, "stat").c_str(), flags);
        if (k.stat < 0) return Seen::gone;
        // All opened before stat is read: when that read succeeds, the process
        // stat was opened on held the id the whole time, so the others are its.
        k.status = ::open(path(pid, "status").c_str(), flags);
        if (kernel && exeHandle) k.exe = ::open(path(pid, "exe").c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        auto first = readStat(pid, k, buffer);
        if (!first) return Seen::gone;
        k.startTicks = first->startTicks;
        k.kernelThread = first->kernelThread;
        if (k.kernelThread) {
            // Never listed: stat alone shows it is still there.
            for (int* fd : {&k.status, &k.exe})
                if (*fd >= 0) ::close(std::exchange(*fd, -1));
            return Seen::other;
        }
        clockid_t clock{};
        if (clocks && ::clock_getcpuclockid(pid, &clock) == 0) {
            k.clock = clock;
            ::close(std::exchange(k.stat, -1));
            return readAgain(pid, k, s, own, buffer);
        }
        s = std::move(*first);
        return readStatus(k, s, own, buffer);
    }

    // Reads a process again through the handles `open` left.
    Seen readAgain(std::int32_t pid, const Kept& k, ProcStatus& s, uid_t own, std::string& buffer) const {
        if (!kernel && !(samePlace(k.stat, path(pid, "stat")) &&
                         (k.status < 0 || samePlace(k.status, path(pid, "status")))))
            return Seen::gone;
        if (k.clock) {
            // The clock is named by the id alone. The status read after it
            // succeeds only while the process the handles were opened on
            // still holds that id, so the time read was its own.
            timespec t{};
            if (::clock_gettime(*k.clock, &t) != 0) return Seen::gone;
            s.pid = pid;
            s.startTicks = k.startTicks;
            s.kernelThread = false;
            s.cpuNanos = static_cast<std::uint64_t>(t.tv_sec) * 1'000'000'000ULL + static_cast<std::uint64_t>(t.tv_nsec);
            return readStatus(k, s, own, buffer);
        }
        auto again = readStat(pid, k, buffer);
        if (!again || again->startTicks != k.startTicks || again->kernelThread != k.kernelThread) return Seen::gone;
        if (k.kernelThread) return Seen::other;
        s = std::move(*again);
        return readStatus(k, s, own, buffer);
    }

    // The executable of one of our processes just read as `s` through `k`.
    // Only the process itself replaces its executable (execve, prctl), so
    // while its processor clock has stood still since the last read the file
    // is the same, and that read's path holds while it still names that file
    // (a rename moves it). The clock counts a slice on a processor only when
    // it ends or a tick passes, so a process seen running is read again, as
    // is a deleted file's path.
    std::string exeOf(std::int32_t pid, Kept& k, const ProcStatus& s, PathFiles& files) const {
        if (k.knownExe && k.clock && k.knownExe->cpuNanos == s.cpuNanos && s.state != 'R' &&
            files.of(k.knownExe->path) == k.knownExe->file)
            return k.knownExe->path;
        k.knownExe.reset();
        auto target = k.exe >= 0 ? readLinkAt(k.exe, "") : readLink(path(pid, "exe"));
        if (!target) return {};
        std::string exe = withoutDeleted(*target);
        if (k.clock && exe.size() == target->size() && exe.starts_with('/')) {
            if (auto file = files.of(exe)) k.knownExe = KnownExe{exe, s.cpuNanos, *file};
        }
        return exe;
    }

    // stat through its handle, when it is of `pid` and not ended.
    static std::optional<ProcStatus> readStat(std::int32_t pid, const Kept& k, std::string& buffer) {
        std::string_view text;
        if (!readWhole(k.stat, buffer, text)) return std::nullopt;
        auto s = ProcTable::parseStat(text);
        if (!s || s->pid != pid || gone(*s)) return std::nullopt;
        return s;
    }

    // status into `s`. Without stat's fields, its name, state and parent
    // are needed too; a status without what is needed lists nothing.
    static Seen readStatus(const Kept& k, ProcStatus& s, uid_t own, std::string& buffer) {
        std::string_view text;
        if (k.status < 0 || !readWhole(k.status, buffer, text)) return Seen::gone;
        const auto found = ProcTable::parseStatus(text, s);
        if (!found.uids || (k.clock && !found.nameStateParent)) return Seen::other;
        if (gone(s)) return Seen::gone;
        return ownedBy(s, own) ? Seen::ours : Seen::other;
    }

    const std::string procRoot;
    bool kernel = false;  // the kernel's proc file system
    bool clocks = false;  // its ids name processes' clocks
    std::mutex lock;
    std::size_t limit = 0;  // handles that may be kept, up to three per process
    // By ascending pid, as the table lists them: a pass walks both in step.
    std::vector<std::pair<std::int32_t, Kept>> kept;
    std::string buffer;
};

std::optional<ProcStatus> ProcTable::status(std::int32_t pid) const {
    if (pid < 1) return std::nullopt;
    Handles::Kept k;
    ProcStatus s;
    std::string buffer;
    const Seen seen = handles_->open(pid, k, s, ownUid_, false, buffer);
    Handles::close(k);
    if (seen != Seen::ours) return std::nullopt;
    return s;
}

bool ProcTable::owned(std::int32_t pid) const { return status(pid).has_value(); }

std::vector<ProcEntry> ProcTable::pass(bool withExe, bool withCwd) const {
    const auto pids = allPids();
    std::vector<ProcEntry> out;
    std::lock_guard<std::mutex> hold(handles_->lock);
    Handles& h = *handles_;
    std::vector<std::pair<std::int32_t, Handles::Kept>> next;
    next.reserve(std::min(pids.size(), h.limit / 2));
    std::size_t held = 0;
    Handles::PathFiles files;
    auto old = h.kept.begin();
    for (const auto pid : pids) {
        // Kept processes no longer listed have ended.
        for (; old != h.kept.end() && old->first < pid; ++old) Handles::close(old->second);
        if (pid == ownPid_) continue;
        ProcEntry e;
        Handles::Kept k;
        Seen seen = Seen::gone;
        if (old != h.kept.end() && old->first == pid) {
            k = std::exchange((old++)->second, Handles::Kept{});
            seen = h.readAgain(pid, k, e.status, ownUid_, h.buffer);
            // Gone: a new process may have taken the id since.
            if (seen == Seen::gone) {
                Handles::close(k);
                e.status = ProcStatus{};
            }
        }
        // The exe link's handle even when not asked for: a later pass may be.
        if (seen == Seen::gone) seen = h.open(pid, k, e.status, ownUid_, true, h.buffer);
        if (seen == Seen::ours) {
            if (withExe) e.exe = h.exeOf(pid, k, e.status, files);
            if (withCwd) e.cwd = rawCwd(pid);
            out.push_back(std::move(e));
        }
        if (seen != Seen::gone && held + Handles::count(k) <= h.limit) {
            held += Handles::count(k);
            next.emplace_back(pid, std::move(k));
        } else {
            Handles::close(k);
        }
    }
    for (; old != h.kept.end(); ++old) Handles::close(old->second);
    h.kept = std::move(next);
    return out;
}

void ProcTable::closeKeptHandles() const {
    std::lock_guard<std::mutex> hold(handles_->lock);
    for (auto& [pid, k] : handles_->kept) Handles::close(k);
    handles_->kept.clear();
}

std::vector<ProcStatus> ProcTable::processes() const {
    std::vector<ProcStatus> out;
    for (auto& e : pass(false, false)) out.push_back(std::move(e.status));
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

std::vector<ProcEntry> ProcTable::entries(bool withCwd) const { return pass(true, withCwd); }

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
    if (auto swaps = readFile(procRoot_ + "/swaps")) m.swaps = SwapFiles::parse(*swaps);
    // A zram device holding a file system (a compressed /tmp) is storage,
    // not memory set aside for swap: only the swap table's devices count.
    for (const auto& area : m.swaps) {
        if (!SwapFiles::isZram(area)) continue;
        const std::string device = area.path.substr(area.path.rfind('/') + 1);
        if (auto stat = readFile(sysRoot_ + "/block/" + device + "/mm_stat")) {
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
