#pragma once

#include <sys/types.h>
#include <map>
#include <string>
#include <vector>

namespace kestrova::test {

// The fake application of the process-fix tests (tests/programs/fixture_app).
std::string fixtureProgram();

// <folder>/<name>.app with an Info.plist naming `identifier` and
// `executable`, and a copy of the fixture program as
// Contents/MacOS/<executable> unless `withProgram` is false. Gives the
// bundle's path.
std::string makeFixtureBundle(const std::string& folder, const std::string& name, const std::string& identifier,
                              const std::string& executable, bool withProgram = true);
// A copy of the fixture program at `path`, parents made.
void copyFixtureProgram(const std::string& path);

// What each start of a bundle's executable wrote: pid, parent pid, then its
// arguments.
std::vector<std::vector<std::string>> launches(const std::string& bundlePath);
// launches() once it holds `count` starts (a started process writes its line
// a moment later), or after a long guard.
std::vector<std::vector<std::string>> awaitLaunches(const std::string& bundlePath, std::size_t count);

// A child of the test running `exe`, started and awaited until it said it is
// ready. On destruction it is killed (through a pidfd, so a reused pid is
// never hit) and reaped.
class TestChild {
public:
    explicit TestChild(const std::string& exe, const std::vector<std::string>& args = {});
    ~TestChild();
    TestChild(const TestChild&) = delete;
    TestChild& operator=(const TestChild&) = delete;

    pid_t pid() const { return pid_; }
    bool ready() const { return ready_; }
    // Ended (a zombie not yet reaped counts), without reaping it.
    bool ended() const;
    // Waits for its real end; false when it still runs after a long guard.
    bool awaitEnd() const;
    void reap();

private:
    pid_t pid_ = -1;
    int pidfd_ = -1;
    bool ready_ = false;
    bool reaped_ = false;
};

// Waits for any process's real end (it exited or is a zombie); false when it
// still runs after a long guard.
bool awaitEnd(pid_t pid);
// The one-letter state of /proc/<pid>/stat; '?' when there is none.
char processState(pid_t pid);
// The parent pid of /proc/<pid>/stat; -1 when there is none.
pid_t parentOf(pid_t pid);

// Makes this process the adopter of the orphans of its descendants, so
// detached processes the tests start end as our zombies, which we reap,
// instead of under an init that may never reap them.
void becomeSubreaper();
// Kills and reaps every child of ours but those in `keep`: after a run that
// started detached processes, what is left was adopted from it.
void reapAdopted(const std::vector<pid_t>& keep = {});

// Runs this test binary's test `name` again under dbus-run-session with the
// environment variable `mark` set, so it meets a session bus of its own and
// no real desktop is ever asked; expects it to pass. Skips the calling test
// where dbus-run-session is missing. A `config` file, when given, is the
// bus's configuration (its service folders, for one to be started by the
// bus); without one the bus has no service folder, so it starts no program
// at all. `env` is set for the test and the bus alike.
void rerunOnPrivateBus(const std::string& name, const char* mark, const std::string& config = {},
                       const std::map<std::string, std::string>& env = {});
// A bus configuration for rerunOnPrivateBus whose only service folder is
// `serviceFolder`; empty: the standard session folders, which the bus reads
// from the XDG_* variables it is started with (and /usr/share's always).
std::string privateBusConfig(const std::string& serviceFolder);

// Runs this test binary's test `name` again as the first process of a pid
// namespace of its own (unshare, with /proc mounted for it) with the
// environment variable `mark` set, where it may pick the pid its next child
// gets (/proc/sys/kernel/ns_last_pid); expects it to pass. Skips the calling
// test where no such namespace can be made.
void rerunWithOwnPids(const std::string& name, const char* mark);

}  // namespace kestrova::test
