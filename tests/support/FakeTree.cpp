/*
 * Builds real files, folders and links under a fresh temporary root, and on top of that a fake
 * /proc and /sys. Relative names become absolute through path(), so the calls rest on the root the
 * constructor made. A failure to create something is recorded with gtest and the call then
 * returns, so the test runs on and fails at its end. FakeProc writes through its own FakeTree, and
 * what it wrote goes away with that tree.
 */
#include "tests/support/FakeTree.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace kestrova::test {

namespace {

std::string errnoText() { return std::strerror(errno); }

bool makeParents(const std::string& path) {
    std::error_code ec;
    // Folders that already exist are no error here. The error_code form turns a failure into a
    // recorded one instead of an exception.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    if (ec) ADD_FAILURE() << "FakeTree: cannot create parents of " << path << ": " << ec.message();
    return !ec;
}

}  // namespace

FakeTree::FakeTree(const std::string& prefix) {
    const char* tmp = std::getenv("TMPDIR");
    // Only an absolute TMPDIR counts: unset, empty or a relative "build/tmp" all give /tmp.
    std::string base = (tmp && *tmp == '/') ? tmp : "/tmp";
    std::string pattern = base + "/kestrova-" + prefix + "-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable buffer with its own
    // terminating zero. When it fails, root_ stays empty and the destructor removes nothing.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) {
        ADD_FAILURE() << "FakeTree: mkdtemp " << pattern << ": " << errnoText();
        return;
    }
    // Resolve so paths compare equal to what the kernel reports (/proc cwd).
    std::error_code ec;
    auto canonical = std::filesystem::canonical(buf.data(), ec);
    root_ = ec ? std::string(buf.data()) : canonical.string();
}

FakeTree::~FakeTree() {
    if (root_.empty()) return;
    // Give back permissions a test may have taken away so removal succeeds.
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(
             root_, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // The folder is opened up before the iterator steps into it, so one left at mode 0000 can
        // still be walked. is_directory follows links, hence the second test: without it, a link
        // to a folder outside the tree would change that folder's mode.
        if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0755);
    }
    ::chmod(root_.c_str(), 0755);
    std::filesystem::remove_all(root_, ec);
}

std::string FakeTree::path(const std::string& rel) const {
    if (rel.empty()) return root_;
    return root_ + "/" + rel;
}

// The chmod after creation makes the mode exact, as create_directories is subject to the umask.
// Parents made on the way keep their default mode, while a folder that already existed takes the
// new one.
std::string FakeTree::folder(const std::string& rel, unsigned mode) {
    std::string p = path(rel);
    std::error_code ec;
    std::filesystem::create_directories(p, ec);
    if (ec) ADD_FAILURE() << "FakeTree: mkdir " << p << ": " << ec.message();
    ::chmod(p.c_str(), mode);
    return p;
}

std::string FakeTree::file(const std::string& rel, std::int64_t allocatedBytes, const std::string& content) {
    std::string p = path(rel);
    if (!makeParents(p)) return p;
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        ADD_FAILURE() << "FakeTree: open " << p << ": " << errnoText();
        return p;
    }
    std::size_t done = 0;
    while (done < content.size()) {
        // A write may take only part of the data; the next round goes on after the bytes already
        // written.
        ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ADD_FAILURE() << "FakeTree: write " << p << ": " << errnoText();
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (allocatedBytes > 0) {
        // Reserving past the content also grows the file: 4096 bytes with content "hi" give a size
        // of 4096, the rest reading as zeros. A reservation shorter than the content leaves the
        // size alone. posix_fallocate returns its error instead of setting errno, so rc is what
        // gets printed.
        int rc = ::posix_fallocate(fd, 0, static_cast<off_t>(allocatedBytes));
        if (rc != 0) ADD_FAILURE() << "FakeTree: posix_fallocate " << p << ": " << std::strerror(rc);
    }
    ::close(fd);
    return p;
}

std::string FakeTree::hardLink(const std::string& existingRel, const std::string& newRel) {
    std::string to = path(newRel);
    if (!makeParents(to)) return to;
    if (::link(path(existingRel).c_str(), to.c_str()) != 0)
        ADD_FAILURE() << "FakeTree: link " << existingRel << " -> " << newRel << ": " << errnoText();
    return to;
}

std::string FakeTree::symlink(const std::string& target, const std::string& rel) {
    std::string p = path(rel);
    if (!makeParents(p)) return p;
    if (::symlink(target.c_str(), p.c_str()) != 0)
        ADD_FAILURE() << "FakeTree: symlink " << rel << ": " << errnoText();
    return p;
}

void FakeTree::chain(const std::string& rel, int levels, const std::string& name, std::int64_t fileBytes) {
    int fd = ::open(folder(rel).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; i < levels && fd >= 0; ++i) {
        if (::mkdirat(fd, name.c_str(), 0755) != 0) ADD_FAILURE() << "FakeTree: chain level " << i << ": " << errnoText();
        // The folder above is closed as soon as the next one is open, so one descriptor is enough
        // for any depth. A failed open leaves fd negative, which ends the loop and is reported
        // after it. With `levels` 0 the file lands directly in `rel`.
        const int sub = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = sub;
    }
    if (fd < 0) {
        ADD_FAILURE() << "FakeTree: chain below " << rel << ": " << errnoText();
        return;
    }
    const int f = ::openat(fd, "bottom", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (f < 0 || (fileBytes > 0 && ::posix_fallocate(f, 0, fileBytes) != 0))
        ADD_FAILURE() << "FakeTree: chain file below " << rel << ": " << errnoText();
    if (f >= 0) ::close(f);
    ::close(fd);
}

void FakeTree::setTimes(const std::string& rel, std::time_t mtime, std::optional<std::time_t> atime) {
    struct timespec times[2];
    // utimensat takes the access time first and the modification time second.
    times[0].tv_sec = atime.value_or(mtime);
    times[0].tv_nsec = 0;
    times[1].tv_sec = mtime;
    times[1].tv_nsec = 0;
    if (::utimensat(AT_FDCWD, path(rel).c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        ADD_FAILURE() << "FakeTree: utimensat " << rel << ": " << errnoText();
}

void FakeTree::chmod(const std::string& rel, unsigned mode) {
    if (::fchmodat(AT_FDCWD, path(rel).c_str(), mode, 0) != 0)
        ADD_FAILURE() << "FakeTree: chmod " << rel << ": " << errnoText();
}

std::int64_t FakeTree::allocatedOf(const std::string& rel) const {
    struct stat st {};
    if (::lstat(path(rel).c_str(), &st) != 0) return -1;
    return static_cast<std::int64_t>(st.st_blocks) * 512;
}

FakeTree::Home FakeTree::fakeHome(const std::string& rel) {
    Home h;
    h.path = folder(rel);
    // Only the deepest folders are listed, as folder() makes the parents: .local/share, where
    // XDG_DATA_HOME points, comes from the Trash entries.
    for (const char* sub : {".cache", ".config", ".local/share/Trash/files", ".local/share/Trash/info",
                            ".local/state", "Downloads", "Desktop", "Documents"})
        folder(rel + "/" + sub);
    h.env = {{"HOME", h.path},
             {"XDG_CACHE_HOME", h.path + "/.cache"},
             {"XDG_CONFIG_HOME", h.path + "/.config"},
             {"XDG_DATA_HOME", h.path + "/.local/share"},
             {"XDG_STATE_HOME", h.path + "/.local/state"}};
    return h;
}

FakeProc::FakeProc() {
    // Both roots exist from the start, so a reader finds an empty folder rather than a missing one
    // before anything is added.
    tree_.folder("proc");
    tree_.folder("sys");
}

void FakeProc::write(const std::string& rel, const std::string& content) {
    tree_.file("proc/" + rel, 0, content);
}

void FakeProc::writeSys(const std::string& rel, const std::string& content) {
    tree_.file("sys/" + rel, 0, content);
}

void FakeProc::add(const Process& p) {
    const std::string dir = std::to_string(p.pid) + "/";
    // kernelThread changes nothing but this field: the bit 0x00200000 is set in the first value
    // and clear in the second. `args` and `exe` are written as given either way.
    const unsigned long flags = p.kernelThread ? 0x00200000UL : 0x00400100UL;
    // Fields 3 to 52 of stat, zero where the reader does not look.
    std::string stat = std::to_string(p.pid) + " (" + p.name + ") " + p.state + " " + std::to_string(p.ppid) +
                       " " + std::to_string(p.pid) + " " + std::to_string(p.pid) + " 0 -1 " +
                       std::to_string(flags) + " 0 0 0 0 " + std::to_string(p.utime) + " " +
                       std::to_string(p.stime) + " 0 0 20 0 1 0 " + std::to_string(p.startTicks);
    // Readers find these fields by position. The text so far ends with field 22, startTicks, with
    // utime and stime at 14 and 15, so a value added or dropped above would shift what follows.
    // Thirty zeros fill it up to 52.
    for (int field = 23; field <= 52; ++field) stat += " 0";
    write(dir + "stat", stat + "\n");
    // The Uid line holds real, effective, saved and file-system uid. With uid 1000 and
    // effectiveUid 0 it reads 1000, 0, 1000, 1000.
    const uid_t e = p.effectiveUid.value_or(p.uid), s = p.savedUid.value_or(p.uid);
    // VmRSS is the anonymous part plus the fixed 100 kB of RssFile, so the numbers agree:
    // rssAnonKb 500 gives a VmRSS of 600 kB.
    std::string status = "Name:\t" + p.name + "\nState:\t" + p.state + "\nPPid:\t" + std::to_string(p.ppid) +
                         "\nUid:\t" + std::to_string(p.uid) + "\t" + std::to_string(e) + "\t" +
                         std::to_string(s) + "\t" + std::to_string(p.uid) + "\nVmRSS:\t" +
                         std::to_string(p.rssAnonKb + 100) + " kB\nRssAnon:\t" + std::to_string(p.rssAnonKb) +
                         " kB\nRssFile:\t100 kB\nVmSwap:\t" + std::to_string(p.swapKb) + " kB\n";
    write(dir + "status", status);
    std::string cmdline;
    // Each argument ends with a NUL, the last one too, so an empty argument stays visible. No
    // arguments leave an empty file.
    for (const auto& a : p.args) cmdline += a + std::string(1, '\0');
    write(dir + "cmdline", cmdline);
    // Links are not replaced: adding the same pid again rewrites the plain files but records a
    // failure for each link already there.
    if (!p.exe.empty()) tree_.symlink(p.exe, "proc/" + dir + "exe");
    if (!p.cwd.empty()) tree_.symlink(p.cwd, "proc/" + dir + "cwd");
    tree_.folder("proc/" + dir + "fd");
    for (std::size_t i = 0; i < p.fds.size(); ++i)
        tree_.symlink(p.fds[i], "proc/" + dir + "fd/" + std::to_string(i));
    if (!p.cgroup.empty()) write(dir + "cgroup", "0::" + p.cgroup + "\n");
}

const std::string FakeProc::tcpHeader =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";

std::string FakeProc::tcpRow(const std::string& local, const std::string& state, unsigned long inode) {
    return "   0: " + local + " 00000000:0000 " + state +
           " 00000000:00000000 00:00000000 00000000  1000        0 " + std::to_string(inode) +
           " 1 0000000000000000 100 0 0 10 0\n";
}

}  // namespace kestrova::test
