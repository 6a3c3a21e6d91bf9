// A window whose loop is stuck still ends when the session ends it: the
// pipe the loop reads is not the only way out. Each case runs in a forked
// child whose loop never runs, as a stuck one would not.
#include "app/QuitSignals.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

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

TEST(QuitSignals, TheSameSignalAgainEndsAStuckLoopAtOnce) {
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        const int status = statusOf([signal] {
            int quits = 0;
            QuitSignals handled([&quits] { ++quits; });
            ::raise(signal);
            ::raise(signal);
            // Still here: the second was only noted, like the first.
            ::_exit(quits == 0 ? 0 : 3);
        });
        ASSERT_TRUE(WIFSIGNALED(status)) << "exited with " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), signal);
    }
}

TEST(QuitSignals, OneSignalUnansweredEndsAStuckLoopAfterTheGrace) {
    const int status = statusOf([] {
        QuitSignals handled([] {});
        ::raise(SIGTERM);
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
        ::raise(SIGTERM);
        ::raise(SIGHUP);
        QCoreApplication::processEvents();
        ::_exit(quits == 1 ? 0 : 3);
    });
    ASSERT_TRUE(WIFEXITED(status)) << "ended by " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace kestrova
