/*
 * Checks what the process readers report about a real child whose folder, open file, arguments and
 * listening port are known. The fixture starts that child and waits for its port line, so each
 * test body begins with the helper already running. Tests then read it through the process list,
 * the per-process queries and the signal calls, some of them after it has been killed or reaped.
 * The grouping test at the end works on plain path strings and needs no child.
 */
#include "core/Processes.h"
#include "platform/ProcTable.h"
#include "platform/ProcessSignal.h"
#include "tests/support/FakeTree.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <csignal>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestrova {
namespace {

const std::string childProgram = std::string(KESTROVA_TEST_PROGRAMS "/proc_probe_child");

// Starts proc_probe_child in `cwd` holding `openFile`, reads the port it
// prints. The destructor kills and reaps it if the test did not.
class ProbeChild {
public:
    // Forks, points the child's standard output at a pipe and runs the helper, then blocks until
    // it has printed one line. A helper that dies early closes the pipe, which ends the read with
    // an empty line.
    ProbeChild(const std::string& cwd, const std::string& openFile, const std::vector<std::string>& extra) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            ::dup2(fds[1], 1);
            // _exit skips the exit handlers and buffered output that the fork copied from the test
            // process.
            if (::chdir(cwd.c_str()) != 0) ::_exit(126);
            // The first entry is the full program path, which is why the arguments test expects
            // that path ahead of the held file.
            std::vector<char*> argv{const_cast<char*>(childProgram.c_str()),
                                    const_cast<char*>(openFile.c_str())};
            for (const auto& e : extra) argv.push_back(const_cast<char*>(e.c_str()));
            // execv finds the end of the list by this null pointer.
            argv.push_back(nullptr);
            ::execv(childProgram.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        // The parent's write end has to be closed by now; while it stays open, the read loop would
        // never see end of file from a helper that failed to start.
        std::string line;
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') line.push_back(c);
        ::close(fds[0]);
        // std::stoi throws on an empty string, so a helper without output becomes -1, which the
        // port check in SetUp turns into a clear failure.
        port_ = line.empty() ? -1 : std::stoi(line);
    }
    ~ProbeChild() {
        // After a reap the kernel may give the pid to another process, so a second kill could hit
        // a stranger.
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            reap();
        }
    }
    // Ends the child and leaves it a zombie (not reaped).
    void killToZombie() {
        ::kill(pid_, SIGKILL);
        // WNOWAIT waits for the exit but leaves the child waitable, so it remains a zombie and a
        // later reap() still works.
        siginfo_t info{};
        ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT);
    }
    void reap() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        reaped_ = true;
    }
    pid_t pid() const { return pid_; }
    int port() const { return port_; }

private:
    pid_t pid_ = -1;
    int port_ = -1;
    bool reaped_ = false;
};

class ProcessesTest : public ::testing::Test {
protected:
    // The blanks and parentheses in the names, and the invalid byte in the last argument, exercise
    // parsing that a plain name would not.
    void SetUp() override {
        workDir = tree.folder("work dir");
        heldFile = tree.file("held (open).txt", 0, "x");
        child = std::make_unique<ProbeChild>(workDir, heldFile,
                                             std::vector<std::string>{"alpha", "b c", "\xff!"});
        ASSERT_GT(child->pid(), 0);
        ASSERT_GT(child->port(), 0) << "helper did not start";
    }
    // The processes are read through the live table: what it keeps goes with the test.
    void TearDown() override { ProcTable::live().closeKeptHandles(); }

    // Members are destroyed in reverse order, so the child is killed before the folder it runs in
    // goes away.
    test::FakeTree tree{"procs"};
    std::string workDir, heldFile;
    std::unique_ptr<ProbeChild> child;
};

TEST_F(ProcessesTest, ListFindsTheChildWithItsFolderAndExecutable) {
    auto list = FS::processes();
    auto it =
        std::find_if(list.begin(), list.end(), [&](const ProcInfo& p) { return p.pid == child->pid(); });
    ASSERT_NE(it, list.end());
    EXPECT_EQ(it->cwd, workDir);
    EXPECT_EQ(it->exe, childProgram);
    // The program name has 16 characters, so its last letter is cut.
    EXPECT_EQ(it->name, std::string("proc_probe_child").substr(0, 15));  // the kernel keeps 15 bytes

    EXPECT_TRUE(std::is_sorted(list.begin(), list.end(), [](auto& a, auto& b) { return a.pid < b.pid; }));
    // The list leaves out the calling process and entries without a known working folder.
    for (const auto& p : list) {
        EXPECT_NE(p.pid, ::getpid());
        EXPECT_GE(p.pid, 1);
        EXPECT_FALSE(p.cwd.empty());
    }
}

TEST_F(ProcessesTest, ArgumentsAreTheInvokedNameThenEachArgumentSanitised) {
    // The stray 0xFF byte comes back as the three-byte UTF-8 replacement character, while the
    // valid "!" after it survives.
    EXPECT_EQ(FS::arguments(child->pid()),
              (std::vector<std::string>{childProgram, heldFile, "alpha", "b c", "\xEF\xBF\xBD!"}));
}

TEST_F(ProcessesTest, OpenPathsHoldTheFileButNoSocketsOrPipes) {
    auto paths = FS::openPaths(child->pid());
    ASSERT_TRUE(paths.has_value());
    EXPECT_NE(std::find(paths->begin(), paths->end(), heldFile), paths->end());
    // Linux shows sockets and pipes as names such as socket:[n], so a leading slash tells file
    // paths apart from them.
    for (const auto& p : *paths) EXPECT_EQ(p.front(), '/') << p;
}

TEST_F(ProcessesTest, ProbeFindsWorkingFolderAndOneListeningPort) {
    EXPECT_EQ(Probe::cwd(child->pid()), workDir);
    // IPv4 and IPv6 on one port count once; the socket pair adds nothing.
    EXPECT_EQ(Probe::listeningPorts(child->pid()), std::vector<int>{child->port()});
}

TEST_F(ProcessesTest, ZombieAndExitedProcessGiveNothing) {
    // The order matters: the first pass leaves a zombie whose pid still exists, and the second
    // reaps that same child. Both must look equally absent to the readers.
    for (bool reaped : {false, true}) {
        SCOPED_TRACE(reaped ? "exited" : "zombie");
        if (!reaped)
            child->killToZombie();
        else
            child->reap();
        pid_t pid = child->pid();
        EXPECT_TRUE(FS::arguments(pid).empty());
        // An unreadable process gives no value at all, which callers can tell apart from a process
        // with no open files.
        EXPECT_FALSE(FS::openPaths(pid).has_value());
        EXPECT_FALSE(Probe::cwd(pid).has_value());
        EXPECT_TRUE(Probe::listeningPorts(pid).empty());
        auto list = FS::processes();
        EXPECT_EQ(std::find_if(list.begin(), list.end(), [&](auto& p) { return p.pid == pid; }), list.end());
    }
}

TEST_F(ProcessesTest, SignalReachesOnlyTheSameProcess) {
    auto who = ProcessSignal::identify(child->pid());
    ASSERT_TRUE(who.has_value());
    EXPECT_TRUE(ProcessSignal::isSame(*who));

    // A different start means the pid names another process now.
    ProcessIdentity stale{who->pid, who->startTicks + 1};
    EXPECT_EQ(ProcessSignal::send(stale, SIGKILL), SignalOutcome::gone);
    // The child must still be alive here, which shows that the refused signal was not delivered.
    EXPECT_TRUE(ProcessSignal::isSame(*who));

    EXPECT_EQ(ProcessSignal::send(*who, SIGKILL), SignalOutcome::sent);
    child->killToZombie();  // waits for the exit
    EXPECT_FALSE(ProcessSignal::isSame(*who));
    // The pid still exists as a zombie, yet the outcome is gone and not sent.
    EXPECT_EQ(ProcessSignal::send(*who, SIGKILL), SignalOutcome::gone);
}

// The cut falls after the first ".app" that is followed by a slash, so a helper nested inside
// another bundle is counted under the outer application.
TEST(Grouping, BundleOfExeCutsAtTheFirstAppFolder) {
    struct Case {
        const char* exe;
        std::optional<std::string> bundle;
    } cases[] = {
        {"/Applications/Editor.app/Contents/MacOS/Editor", "/Applications/Editor.app"},
        {"/A/Outer.app/Contents/Frameworks/X Helper.app/Contents/MacOS/X Helper", "/A/Outer.app"},
        {"/usr/bin/node", std::nullopt},
        {"/opt/Thing.app", std::nullopt},  // no ".app/"
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(Grouping::bundleOfExe(c.exe), c.bundle) << c.exe;
}

}  // namespace
}  // namespace kestrova
