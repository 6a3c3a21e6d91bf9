// A window whose loop is stuck still ends when the session ends it: the
// pipe the loop reads is not the only way out. Each case runs in a forked
// child whose loop never runs, as a stuck one would not.
#include "app/QuitSignals.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <functional>
#include <vector>

namespace kestrova {
namespace {

// `body` in a forked child with an application object; its wait status.
int statusOf(const std::function<void()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        int argc = 1;
        char name[] = "quit-signals";
        char* argv[] = {name, nullptr};
        QCoreApplication app(argc, argv);
        body();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

// Sends `signal` to the process, as the session does, and waits until the
// handler, on its own thread, has taken it.
void deliver(int signal) {
    const unsigned before = QuitSignals::handled();
    ::kill(::getpid(), signal);
    while (QuitSignals::handled() == before) ::sched_yield();
}

// The handler's clock, moved by the test between signals.
std::atomic<std::int64_t> fakeNow{0};
std::int64_t readFakeNow() { return fakeNow.load(); }
constexpr std::int64_t kSecond = 1'000'000'000;

TEST(QuitSignals, TheSameSignalAgainEndsAStuckLoopAtOnce) {
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        const int status = statusOf([signal] {
            int quits = 0;
            QuitSignals handled([&quits] { ++quits; }, QuitSignals::defaultGrace, readFakeNow);
            deliver(signal);
            fakeNow += kSecond;
            deliver(signal);
            // Still here: the second was only noted, like the first.
            ::_exit(quits == 0 ? 0 : 3);
        });
        ASSERT_TRUE(WIFSIGNALED(status)) << "exited with " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), signal);
    }
}

// Closing a terminal sends SIGHUP twice (the kernel and the shell), and
// `timeout` sends SIGTERM to the process and to its group: the same signal
// again within a second is that one request, and the quit that saves runs.
TEST(QuitSignals, TheSameSignalAgainWithinASecondIsOneRequest) {
    struct Case {
        std::vector<double> after;  // seconds from the first signal to each repeat
        bool endsAtOnce;
    };
    const Case cases[] = {
        {{0}, false},  {{0.5}, false}, {{0.999}, false},   {{0.2, 0.9}, false},
        {{1.0}, true}, {{3}, true},    {{0.5, 1.2}, true},
    };
    for (const auto& c : cases) {
        for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
            SCOPED_TRACE(::testing::Message()
                         << strsignal(signal) << ", repeats after " << ::testing::PrintToString(c.after));
            const int status = statusOf([&c, signal] {
                int quits = 0;
                QuitSignals handled([&quits] { ++quits; }, QuitSignals::defaultGrace, readFakeNow);
                const std::int64_t start = 40 * kSecond;
                fakeNow = start;
                deliver(signal);
                for (const double after : c.after) {
                    fakeNow = start + static_cast<std::int64_t>(after * kSecond);
                    deliver(signal);
                }
                QCoreApplication::processEvents();
                ::_exit(quits == 1 ? 0 : 3);
            });
            if (c.endsAtOnce) {
                ASSERT_TRUE(WIFSIGNALED(status)) << "exited with " << WEXITSTATUS(status);
                EXPECT_EQ(WTERMSIG(status), signal);
            } else {
                ASSERT_TRUE(WIFEXITED(status)) << "ended by " << WTERMSIG(status);
                EXPECT_EQ(WEXITSTATUS(status), 0) << "the quit ran once";
            }
        }
    }
}

TEST(QuitSignals, OneSignalUnansweredEndsAStuckLoopAfterTheGrace) {
    const int status = statusOf([] {
        QuitSignals handled([] {});
        deliver(SIGTERM);
        // A stuck loop: nothing reads the pipe. Bounded far beyond the
        // grace, so a fault fails here instead of hanging.
        for (int i = 0; i < 60; ++i) ::sleep(1);
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << "exited with " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

TEST(QuitSignals, ADifferentSecondSignalWaitsForTheQuit) {
    // systemd follows SIGTERM with SIGHUP at once when it stops a session:
    // the quit that saves must still run.
    const int status = statusOf([] {
        int quits = 0;
        QuitSignals handled([&quits] { ++quits; });
        deliver(SIGTERM);
        deliver(SIGHUP);
        QCoreApplication::processEvents();
        ::_exit(quits == 1 ? 0 : 3);
    });
    ASSERT_TRUE(WIFEXITED(status)) << "ended by " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace kestrova
