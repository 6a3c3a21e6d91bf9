#pragma once

#include "tests/support/ChildRun.h"
#include "tests/support/FakeTree.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace kestrova::test {

// What a child found wrong, one line each, for status() to print; it exits
// with 0 when nothing was, else 1 (77, with the reason, is for a child that
// could not make what the test needs).
class ChildChecks {
public:
    void expect(bool ok, const std::string& what) {
        if (!ok) wrong_ << what << "\n";
    }
    int status();

private:
    std::ostringstream wrong_;
};

// Prints why a child cannot make what the test needs, and gives 77, the
// status that says so.
inline int skipped(const std::string& why) {
    std::printf("%s", why.c_str());
    return 77;
}

// Runs `body` in a forked child with a private mount namespace: whatever it
// mounts goes with it. The child exits with body's value, or with 77 and the
// reason printed where no such namespace can be made (it needs root).
ChildResult inOwnMounts(const std::function<int()>& body);

// Makes an image of `megabytes` in `tree` with `mkfs` and `options`, and
// loop-mounts it on `tree`/`at`; called in a child of inOwnMounts. Gives why
// it could not (it needs root, the tool and a free loop device), else none.
std::optional<std::string> mountImage(const FakeTree& tree, const std::string& at, const char* mkfs,
                                      std::vector<std::string> options, int megabytes);

// Runs `debugfs` on the ext4 image mountImage made at `tree`/`at`, its
// `commands` (one a line, such as "sif /a ctime @<seconds>": times the kernel
// would not let be set), between an unmount and a mount again; gives why it
// could not, else none. Called in a child of inOwnMounts.
std::optional<std::string> editImage(const FakeTree& tree, const std::string& at, const std::string& commands);

// `folder` seen at `at` through bindfs, unmounted when this goes, which
// ends bindfs; made in a child of inOwnMounts.
class BindfsMount {
public:
    // `options` go to bindfs before the folders ("-o", "attr_timeout=0").
    BindfsMount(const std::string& folder, const std::string& at, std::vector<std::string> options = {});
    ~BindfsMount();
    BindfsMount(const BindfsMount&) = delete;
    BindfsMount& operator=(const BindfsMount&) = delete;

    // Why it could not be mounted here, or none.
    const std::optional<std::string>& problem() const { return problem_; }
    // Mounts it anew, the old mount detached, as a network or FUSE home that
    // reconnects is; why it could not, or none.
    std::optional<std::string> remount();
    // The process serving it, found by its arguments; -1 when none is.
    int serverPid() const;
    // Why its server cannot be stopped here: the mount failed or no process
    // serves it; none when serverPid() is the one to stop.
    std::optional<std::string> notStoppable() const;

private:
    std::optional<std::string> start();
    std::string folder_, at_;
    std::vector<std::string> options_;
    std::optional<std::string> problem_;
};

// Stops a FUSE server (SIGSTOP), as a dropped network leaves sshfs, until
// this goes: then it goes on (SIGCONT). Made in a child of inOwnMounts; the
// pid is written to `pidFile` first, so the test's own process can end the
// server should the child die before it goes (resumeStopped).
class StoppedServer {
public:
    StoppedServer(int pid, const std::string& pidFile);
    ~StoppedServer();
    StoppedServer(const StoppedServer&) = delete;
    StoppedServer& operator=(const StoppedServer&) = delete;

    // Runs `work` and gives whether it ended while the server stayed
    // stopped. Work that waits on the server would wait for good: past
    // `patience` the server goes on (and stays going), so the work ends and
    // the test fails instead of hanging.
    //   check.expect(stopped.endsWhileStopped([&] { report = run(); }), "the run waited on the mount");
    bool endsWhileStopped(const std::function<void()>& work,
                          std::chrono::seconds patience = std::chrono::seconds(60));

private:
    int pid_;
};

// The same for the server `server`, stopped by a StoppedServer made before
// or while `work` runs.
bool endsWhileStopped(int server, const std::function<void()>& work,
                      std::chrono::seconds patience = std::chrono::seconds(60));

// In the test's process once the child ended: a server StoppedServer wrote
// to `pidFile` and still running as bindfs is resumed and killed.
void resumeStopped(const std::string& pidFile);

// A gocryptfs or EncFS vault whose cipher folder is `cipher` (made a vault
// first when it is empty), shown at `at` until this goes; made in a child of
// inOwnMounts. A gocryptfs vault's `source`, where given, is what mountinfo
// names it by (another spelling of the cipher folder).
class VaultMount {
public:
    enum class Kind { gocryptfs, encfs };
    VaultMount(const std::string& cipher, const std::string& at, Kind kind = Kind::gocryptfs,
               const std::string& source = "");
    ~VaultMount();
    VaultMount(const VaultMount&) = delete;
    VaultMount& operator=(const VaultMount&) = delete;

    const std::optional<std::string>& problem() const { return problem_; }

private:
    std::string at_;
    std::optional<std::string> problem_;
};

// An exFAT image of `megabytes` in `tree`, served by exfat-fuse at
// `tree`/`at` (a FUSE server that numbers an inode anew once the kernel
// forgets it, and has no hard links), until this goes; made in a child of
// inOwnMounts.
class ExfatMount {
public:
    ExfatMount(const FakeTree& tree, const std::string& at, int megabytes);
    ~ExfatMount();
    ExfatMount(const ExfatMount&) = delete;
    ExfatMount& operator=(const ExfatMount&) = delete;

    const std::optional<std::string>& problem() const { return problem_; }

private:
    std::string at_, device_;
    std::optional<std::string> problem_;
};

// Runs `body` in a child of inOwnMounts with `folder` seen at `home` through
// bindfs, a FUSE file system that answers EINVAL to rename flags as NFS,
// CephFS, 9p and most FUSE homes do; 77 with the reason where it cannot be
// mounted (no /dev/fuse, no bindfs, no right to mount) or takes the flags.
ChildResult onBindfs(const std::string& folder, const std::string& home, const std::function<int()>& body);

// A home whose file system refuses rename flags: one that says so through
// the seam `refuseFlags` turns on, or a real bindfs mount.
enum class RenameFlagHome { refusesFlags, bindfs };
void PrintTo(RenameFlagHome home, std::ostream* out);
// For INSTANTIATE_TEST_SUITE_P's names.
std::string homeName(const ::testing::TestParamInfo<RenameFlagHome>& info);

// Runs `body` in a child on a home of that kind at tree/home (on bindfs its
// files are kept in tree/disk). Gives the child's outcome.
ChildResult onHome(RenameFlagHome home, FakeTree& tree, const std::function<void(bool)>& refuseFlags,
                   const std::function<int()>& body);

}  // namespace kestrova::test
