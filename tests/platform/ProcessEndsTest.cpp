#include "platform/ProcessEnds.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

namespace kestrova {
namespace {

pid_t waitingChild() {
    const pid_t pid = ::fork();
    if (pid == 0) {
        for (;;) ::pause();
    }
    return pid;
}

// A watched process that ends is seen to, even once reaped and its pid
// free for anyone; one named by no process when watched has ended already,
// until it is no longer watched.
TEST(ProcessEnds, AWatchedProcessThatEndedIsSeenToHaveEnded) {
    const pid_t first = waitingChild(), second = waitingChild();
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    const pid_t gone = waitingChild();
    ASSERT_GT(gone, 0);
    ::kill(gone, SIGKILL);
    ::waitpid(gone, nullptr, 0);

    ProcessEnds ends;
    ends.watch({first, second, gone});
    EXPECT_TRUE(ends.anyEnded()) << "no process under the pid";
    ends.keepOnly({first, second});
    EXPECT_FALSE(ends.anyEnded());
    ::kill(second, SIGKILL);
    ::waitpid(second, nullptr, 0);
    EXPECT_TRUE(ends.anyEnded());
    ends.watch({first});
    EXPECT_FALSE(ends.anyEnded());

    ::kill(first, SIGKILL);
    ::waitpid(first, nullptr, 0);
    EXPECT_TRUE(ends.anyEnded());
}

}  // namespace
}  // namespace kestrova
