/*
 * Lays out small application bundles, starts programs and follows them to their end, and reruns a
 * single gtest test in surroundings of its own. Waiting for an end goes through a pidfd, which
 * becomes readable when the process ends, under one common guard time. Both reruns start this same
 * test binary again with a filter for one test and `mark` set in its environment, then judge it by
 * its exit status and its printed result.
 */
#include "tests/support/FixtureApp.h"

#include "tests/support/ChildRun.h"
#include "tests/support/FakeTree.h"
#include "tests/support/Slurp.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kestrova::test {

namespace {
// A guard against a hang, never a timed assertion.
constexpr int guardMs = 20000;

// A pidfd stays tied to this one process, so a later signal or wait cannot reach another that was
// given the same pid.
int pidfdOf(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

// False means the guard ran out or poll failed. An interrupting signal starts the guard time
// afresh.
bool awaitFd(int fd) {
    pollfd p{fd, POLLIN, 0};
    for (;;) {
        const int rc = ::poll(&p, 1, guardMs);
        if (rc < 0 && errno == EINTR) continue;
        return rc > 0;
    }
}

std::vector<std::string> statFields(pid_t pid) {
    const std::string text = slurp("/proc/" + std::to_string(pid) + "/stat");
    // The name in parentheses may itself hold blanks and parentheses, so the split starts after
    // the last one: "42 (a) b) S 1" gives "S" and "1". Index 0 is therefore field 3 of the file.
    const auto close = text.rfind(')');
    if (close == std::string::npos) return {};
    std::istringstream rest(text.substr(close + 1));
    std::vector<std::string> fields;
    for (std::string f; rest >> f;) fields.push_back(f);
    return fields;  // state, ppid, ...
}
}  // namespace

std::string fixtureProgram() { return std::string(KESTROVA_TEST_PROGRAMS "/fixture_app"); }

void copyFixtureProgram(const std::string& path) {
    namespace fs = std::filesystem;
    fs::create_directories(fs::path(path).parent_path());
    fs::copy_file(fixtureProgram(), path, fs::copy_options::overwrite_existing);
    // The mode is set outright, whatever the source had: the owner may do everything, the group
    // may read and run, others nothing. File-system errors in this function are thrown, not
    // recorded.
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

std::string makeFixtureBundle(const std::string& folder, const std::string& name, const std::string& identifier,
                              const std::string& executable, bool withProgram) {
    namespace fs = std::filesystem;
    const std::string bundle = folder + "/" + name + ".app";
    fs::create_directories(bundle + "/Contents/MacOS");
    // The values go into the XML unescaped, so they must not contain & or <. Without the program,
    // the bundle still names an executable that is not there.
    std::ofstream(bundle + "/Contents/Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
        << "<key>CFBundleIdentifier</key><string>" << identifier << "</string>\n"
        << "<key>CFBundleExecutable</key><string>" << executable << "</string>\n"
        << "<key>CFBundleName</key><string>" << name << "</string>\n"
        << "</dict>\n</plist>\n";
    if (withProgram) copyFixtureProgram(bundle + "/Contents/MacOS/" + executable);
    return bundle;
}

std::vector<std::vector<std::string>> launches(const std::string& bundlePath) {
    std::vector<std::vector<std::string>> out;
    std::istringstream lines(slurp(bundlePath + "/Contents/launches.txt"));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::vector<std::string> row;
        // Words are split at blanks, so an argument containing one comes back as several.
        for (std::string w; words >> w;) row.push_back(w);
        out.push_back(row);
    }
    return out;
}

std::vector<std::vector<std::string>> awaitLaunches(const std::string& bundlePath, std::size_t count) {
    for (int waited = 0;; waited += 5) {
        auto runs = launches(bundlePath);
        // When the guard runs out, the launches found so far are returned, so the caller has to
        // check the size. There may also be more than `count`.
        if (runs.size() >= count || waited >= guardMs) return runs;
        ::usleep(5000);
    }
}

TestChild::TestChild(const std::string& exe, const std::vector<std::string>& args) {
    std::vector<std::string> all{exe};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    // The copy that dup2 makes as descriptor 1 stays open across the exec while the originals
    // close, so the read below ends when the program's standard output does.
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(out[1], 1);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    // The child is not reaped yet, so its pid cannot have passed to another process before the
    // pidfd is opened.
    if (pid_ > 0) pidfd_ = pidfdOf(pid_);
    std::string said;
    char buf[64];
    while (said.find('\n') == std::string::npos) {
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        said.append(buf, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    // A read may bring more than the first line, and the whole text has to match: "ready\n" and
    // further words arriving together leave this false.
    ready_ = said == "ready\n";
}

TestChild::~TestChild() {
    if (pidfd_ >= 0) {
        ::syscall(SYS_pidfd_send_signal, pidfd_, SIGKILL, nullptr, 0);
        ::close(pidfd_);
    }
    reap();
}

bool TestChild::ended() const {
    if (reaped_ || pid_ <= 0) return true;
    siginfo_t info{};
    // WNOWAIT leaves the ended child for reap() to collect. With WNOHANG and nothing ended, waitid
    // succeeds and si_pid stays 0, so the comparison gives false. An error, such as no such child,
    // counts as ended.
    if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return true;
    return info.si_pid == pid_;
}

bool TestChild::awaitEnd() const { return reaped_ || pidfd_ < 0 || awaitFd(pidfd_); }

void TestChild::reap() {
    // A second call does nothing, which lets the destructor call this after a test already has.
    if (reaped_ || pid_ <= 0) return;
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
}

bool awaitEnd(pid_t pid) {
    const int fd = pidfdOf(pid);
    // Unlike waitpid, a pidfd also works for processes that are not our children. A pid that no
    // longer exists has ended; other errors give false.
    if (fd < 0) return errno == ESRCH;
    const bool ended = awaitFd(fd);
    ::close(fd);
    return ended;
}

char processState(pid_t pid) {
    const auto f = statFields(pid);
    return f.empty() || f[0].empty() ? '?' : f[0][0];
}

pid_t parentOf(pid_t pid) {
    const auto f = statFields(pid);
    return f.size() < 2 ? -1 : static_cast<pid_t>(std::atoi(f[1].c_str()));
}

// Descendants whose parent ends are from now on handed to this process instead of init, which
// makes them ours to reap.
void becomeSubreaper() { ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0); }

void reapAdopted(const std::vector<pid_t>& keep) {
    const pid_t self = ::getpid();
    DIR* dir = ::opendir("/proc");
    if (!dir) return;
    std::vector<pid_t> ours;
    while (dirent* e = ::readdir(dir)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
        // Names in /proc that are not numbers become 0 and fall out here. Every other child of
        // this process is killed, not just adopted ones, so children still in use must be in
        // `keep`.
        if (pid > 1 && parentOf(pid) == self && std::find(keep.begin(), keep.end(), pid) == keep.end())
            ours.push_back(pid);
    }
    ::closedir(dir);
    for (const pid_t pid : ours) {
        ::kill(pid, SIGKILL);  // our own child: its pid cannot be reused before we reap it
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

namespace {

// `serviceFolders` is inserted as finished XML and may be empty. The policy lets any client own
// any name and also receive messages meant for others.
std::string busConfig(const std::string& serviceFolders) {
    return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n  <type>session</type>\n  <keep_umask/>\n  <listen>unix:tmpdir=/tmp</listen>\n"
           "  <auth>EXTERNAL</auth>\n" +
           serviceFolders +
           "  <policy context=\"default\">\n    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
           "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n  </policy>\n</busconfig>\n";
}

}  // namespace

void rerunOnPrivateBus(const std::string& name, const char* mark, const std::string& config,
                       const std::map<std::string, std::string>& env) {
    constexpr const char* busRunner = "/usr/bin/dbus-run-session";
    // GTEST_SKIP returns from this function only; the calling test goes on with its next
    // statement.
    if (::access(busRunner, X_OK) != 0)
        GTEST_SKIP() << busRunner << " is missing (Debian package dbus, which scripts/setup installs)";
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // Without the caller's configuration the bus has no service folder:
    // dbus-run-session's own reads the system's, where the first call for a
    // name the test means to own (a desktop portal's) starts the real
    // program, which then holds that name.
    FakeTree tree("private-bus");
    const std::string file = config.empty() ? tree.file("bus.conf", 0, busConfig("")) : config;
    // dbus-run-session leaves its ended bus daemon to be reaped by whoever
    // adopts it: that is us, not an init that may never reap.
    becomeSubreaper();
    const std::vector<std::string> args{"--config-file=" + file, "--", self, "--gtest_filter=" + name};
    auto all = env;
    // insert leaves existing keys alone, so a QT_QPA_PLATFORM or `mark` given in `env` wins over
    // these.
    all.insert({{mark, "1"}, {"QT_QPA_PLATFORM", "offscreen"}});
    const auto run = runProgram(busRunner, args, all);
    // Runs after runProgram has waited for its own child. As nothing is kept, any other child the
    // test still has running is killed too.
    reapAdopted();
    EXPECT_EQ(run.status, 0) << run.output;
    // The status alone proves little: a filter that matches no test exits with 0, and so does a
    // skipped test. Only a test that ran and passed prints this line.
    EXPECT_NE(run.output.find("[       OK ] " + name), std::string::npos) << run.output;
}

std::string privateBusConfig(const std::string& serviceFolder) {
    return busConfig(serviceFolder.empty() ? "  <standard_session_servicedirs/>\n"
                                           : "  <servicedir>" + serviceFolder + "</servicedir>\n");
}

void rerunWithOwnPids(const std::string& name, const char* mark) {
    constexpr const char* unshare = "/usr/bin/unshare";
    if (::access(unshare, X_OK) != 0) GTEST_SKIP() << unshare << " is missing (Debian package util-linux)";
    // unshare itself stays in the old pid namespace, so --fork is needed to have a child inside
    // the new one, as pid 1. --mount-proc makes /proc show that namespace.
    std::vector<std::string> how{"--pid", "--fork", "--mount-proc"};
    // Without root, a user namespace of our own gives the right to pick pids.
    if (::geteuid() != 0) how.insert(how.begin(), {"--user", "--map-root-user"});
    std::vector<std::string> probe = how;
    // Writing ns_last_pid sets the pid handed out last, so the next process gets the one above.
    // The probe tries this with the same options as the real run, so a system that forbids it
    // skips the test instead of failing it.
    probe.insert(probe.end(), {"--", "/bin/sh", "-c", "echo 1 > /proc/sys/kernel/ns_last_pid"});
    if (const auto run = runProgram(unshare, probe); run.status != 0)
        GTEST_SKIP() << "no pid namespace of our own here: " << run.output;
    std::vector<std::string> args = how;
    args.insert(args.end(), {"--", std::filesystem::read_symlink("/proc/self/exe").string(), "--gtest_filter=" + name});
    const auto run = runProgram(unshare, args, {{mark, "1"}, {"QT_QPA_PLATFORM", "offscreen"}});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("[       OK ] " + name), std::string::npos) << run.output;
}

}  // namespace kestrova::test
