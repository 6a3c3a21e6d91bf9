#pragma once

#include <sys/types.h>
#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kestrova::test {

inline constexpr std::int64_t MiB = 1 << 20;

// A throwaway folder tree for file-system tests. The root is a fresh folder
// under $TMPDIR (else /tmp), removed with everything below it when the
// FakeTree goes away. Every `rel` is relative to the root ("a/b/c");
// parent folders are created on demand. Failures abort the test (gtest
// ADD_FAILURE plus an empty/false result) so a broken fixture never passes
// silently.
//
//   FakeTree t;
//   t.file("Library/Caches/app/blob", 64 * 1024);     // 64 KiB allocated
//   t.hardLink("Library/Caches/app/blob", "copy");
//   t.symlink("/nowhere", "dangling");
//   t.setTimes("Library/Caches/app/blob", 1700000000);
//   measure({t.path("Library/Caches")});
class FakeTree {
public:
    // `prefix` names the temp folder ("kestrova-<prefix>-XXXXXX").
    explicit FakeTree(const std::string& prefix = "tree");
    ~FakeTree();
    FakeTree(const FakeTree&) = delete;
    FakeTree& operator=(const FakeTree&) = delete;

    const std::string& root() const { return root_; }
    // Absolute path of `rel` (the root itself for "").
    std::string path(const std::string& rel = "") const;

    // Creates the folder and its parents; gives its absolute path.
    std::string folder(const std::string& rel, unsigned mode = 0755);
    // Creates (or replaces) a regular file holding `content`, then reserves
    // `allocatedBytes` with posix_fallocate (0: no reservation). The size the
    // file system really allocates is what lstat reports; compare with
    // allocatedOf(), never with the number asked for.
    std::string file(const std::string& rel, std::int64_t allocatedBytes = 0,
                     const std::string& content = "");
    // A second name for an existing file.
    std::string hardLink(const std::string& existingRel, const std::string& newRel);
    // A symbolic link at `rel` whose text is `target` (taken verbatim).
    std::string symlink(const std::string& target, const std::string& rel);
    // `levels` folders named `name` below `rel`, each made relative to the
    // one above, so the chain may be far longer than any path the system
    // accepts; a file "bottom" of `fileBytes` allocated bytes at the end.
    // Remove it with something that works relative to each folder too.
    void chain(const std::string& rel, int levels, const std::string& name, std::int64_t fileBytes);
    // Sets modification (and access, default: the same) time without
    // following a final symlink.
    void setTimes(const std::string& rel, std::time_t mtime, std::optional<std::time_t> atime = std::nullopt);
    // chmod without following links (for unreadable-folder cases).
    void chmod(const std::string& rel, unsigned mode);

    // lstat st_blocks * 512 of `rel`; -1 when it does not exist.
    std::int64_t allocatedOf(const std::string& rel) const;

    // Lays out a fake home under `rel` (default "home"): the usual XDG
    // folders .cache, .config, .local/share (with Trash/files and
    // Trash/info), .local/state, Downloads, Desktop, Documents. Gives the
    // home path plus the environment that points a child at it (HOME,
    // XDG_CACHE_HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_STATE_HOME) for use
    // with runInChild.
    struct Home {
        std::string path;
        std::map<std::string, std::string> env;
    };
    Home fakeHome(const std::string& rel = "home");

private:
    std::string root_;
};

// The user and the process a ProcTable over a FakeProc reads it as.
inline constexpr uid_t me = 1000;
inline constexpr pid_t self = 77;

// A fake /proc and /sys for process-table tests: plain files and symlinks in
// a FakeTree, laid out as the kernel shows them, for
// ProcTable(fake.procRoot(), fake.sysRoot(), ownUid, ownPid).
//
//   FakeProc p;
//   p.add({.pid = 42, .name = "node", .uid = 1000, .cwd = "/work"});
//   p.write("42/net/tcp", header + rows);
class FakeProc {
public:

    // The header and one row of a /proc/<pid>/net/tcp file: `local` as the
    // kernel writes it ("0100007F:1F90"), `state` in hex ("0A" listens).
    static const std::string tcpHeader;
    static std::string tcpRow(const std::string& local, const std::string& state, unsigned long inode);

    struct Process {
        int pid = 0;
        int ppid = 1;
        std::string name = "proc";  // comm; blanks and parentheses allowed
        char state = 'S';
        uid_t uid = 1000;  // real uid; effective and saved too unless set
        std::optional<uid_t> effectiveUid, savedUid;
        unsigned long long startTicks = 1000;
        unsigned long long utime = 0, stime = 0;
        long long rssAnonKb = 0, swapKb = 0;
        bool kernelThread = false;
        std::string exe;                // symlink target; empty: no link
        std::string cwd;                // symlink target; empty: no link
        std::vector<std::string> args;  // written NUL-separated to cmdline
        std::vector<std::string> fds;   // fd/0, fd/1, ... link to these texts
        std::string cgroup;             // "0::" line; empty: no file
    };

    FakeProc();
    std::string procRoot() const { return tree_.path("proc"); }
    std::string sysRoot() const { return tree_.path("sys"); }
    FakeTree& tree() { return tree_; }

    // Writes <pid>/stat, status, cmdline and the links of one process.
    void add(const Process& p);
    // Any other file below the proc root ("stat", "42/net/tcp", ...).
    void write(const std::string& relToProc, const std::string& content);
    // A file below the sys root ("class/thermal/thermal_zone0/temp").
    void writeSys(const std::string& relToSys, const std::string& content);

private:
    FakeTree tree_{"proc"};
};

}  // namespace kestrova::test
