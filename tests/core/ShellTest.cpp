/*
 * Runs real programs through the shell runner and checks the status, the captured text and the
 * time each call takes. The runner merges both output streams into one text and reports 128 plus
 * the signal number when a signal ended the child. Several tests set a short limit or leave a
 * process behind, then bound the elapsed time to show that the caller is released. The last ones
 * inspect the child's environment and its process group.
 */
#include "platform/Shell.h"
#include "core/Text.h"
#include "tests/support/ChildRun.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>

namespace kestrova {
namespace {

using Seconds = std::chrono::duration<double>;

struct Timed {
    Shell::Output out;
    double seconds;
};

// Measures with the steady clock, so an adjustment of the system time cannot distort the result.
// The script text goes to sh as one argument.
Timed timedRun(const std::string& script, double limit) {
    auto t0 = std::chrono::steady_clock::now();
    auto out = Shell::run("/bin/sh", {"-c", script}, limit);
    return {out, Seconds(std::chrono::steady_clock::now() - t0).count()};
}

TEST(Shell, BothStreamsInOneOutputInWrittenOrder) {
    // The order can only hold if both streams share one pipe; two pipes read separately would lose
    // it.
    auto out = Shell::run("/bin/sh", {"-c", "echo out; echo err 1>&2; echo out2; exit 3"});
    EXPECT_EQ(out.status, 3);
    EXPECT_EQ(out.text, "out\nerr\nout2\n");
}

TEST(Shell, ArgumentsPassAsTheyAreWithoutAShell) {
    auto out = Shell::run("/bin/echo", {"a b", "$HOME", "*"});
    EXPECT_EQ(out.status, 0);
    EXPECT_EQ(out.text, "a b $HOME *\n");
}

TEST(Shell, MegabyteOfOutputArrivesWhole) {
    // A megabyte far exceeds the usual 64 KiB pipe buffer, so the runner has to read while the
    // child writes. Waiting for the exit first would leave both sides stuck.
    auto out = Shell::run("/bin/sh", {"-c", "head -c 1048576 /dev/zero | tr '\\000' x"});
    EXPECT_EQ(out.status, 0);
    ASSERT_EQ(out.text.size(), 1048576u);
    EXPECT_EQ(out.text.find_first_not_of('x'), std::string::npos);
}

TEST(Shell, InvalidUtf8BecomesReplacementCharacters) {
    auto out = Shell::run("/bin/sh", {"-c", "printf 'a\\377b'"});
    // The literal is split because a hex escape takes in every hex digit after it, and b is one.
    EXPECT_EQ(out.text,
              "a\xEF\xBF\xBD"
              "b");
}

TEST(Shell, ProgramThatCannotStartGivesMinusOneAndAText) {
    // A missing file, a relative path and a file without execute permission all end the same way:
    // status -1 with an explanation in the text.
    for (const char* path : {"/nonexistent/tool", "relative/tool", "/etc/hostname" /* not executable */}) {
        auto out = Shell::run(path, {});
        EXPECT_EQ(out.status, -1) << path;
        EXPECT_FALSE(out.text.empty()) << path;
    }
}

TEST(Shell, TimeLimitEndsTheChildAndKeepsEarlierOutput) {
    auto r = timedRun("echo before; sleep 5; echo after", 0.5);
    EXPECT_LT(r.seconds, 2.0);
    // 15 is SIGTERM. The two-second bound lies well under the five-second sleep, so passing it
    // means the limit ended the run.
    EXPECT_EQ(r.out.status, 128 + 15);
    EXPECT_EQ(r.out.text, "before\n");
}

TEST(Shell, ChildIgnoringTermIsKilledAfterTheGrace) {
    // An ignored signal stays ignored across exec, so the sleep started by this shell also
    // survives SIGTERM. Only the later SIGKILL, number 9, ends the run.
    auto r = timedRun("trap '' TERM; echo up; sleep 20", 0.3);
    EXPECT_LT(r.seconds, 5.0);
    EXPECT_EQ(r.out.status, 128 + 9);
    EXPECT_EQ(r.out.text, "up\n");
}

TEST(Shell, ChildThatLeftItsGroupIsStillEndedAtTheLimit) {
    if (::access("/usr/bin/perl", X_OK) != 0) GTEST_SKIP() << "no perl to change the process group";
    // Joins the caller's group, where a signal to the child's own group
    // no longer reaches it.
    auto t0 = std::chrono::steady_clock::now();
    // exec keeps the pid, so the sleep is still the direct child and can be signalled by pid after
    // it has changed group.
    auto out =
        Shell::run("/usr/bin/perl", {"-e", "setpgrp(0, getpgrp(getppid())) or die; exec 'sleep', '20'"}, 0.3);
    EXPECT_LT(Seconds(std::chrono::steady_clock::now() - t0).count(), 5.0);
    EXPECT_EQ(out.status, 128 + 15) << out.text;
}

TEST(Shell, GrandchildHoldingThePipeCannotHoldTheCaller) {
    // The child exits at once; its background sleep keeps the pipe open.
    auto r = timedRun("sleep 4 & echo started", 60);
    // The bound is shorter than the four-second sleep and the limit is 60, so neither the sleep's
    // end nor the limit can explain the return.
    EXPECT_LT(r.seconds, 3.5);
    EXPECT_EQ(r.out.status, 0);
    EXPECT_EQ(r.out.text, "started\n");
}

TEST(Shell, ChildSeesHomebrewPathAndSwitches) {
    const std::string prefix = "/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin";
    struct Case {
        const char* name;
        std::map<std::string, std::string> set;
        bool unsetPath;
        std::string expectedPath;
    } cases[] = {
        {"inherited",
         {{"PATH", "/my/bin:/other"}, {"HOMEBREW_NO_ANALYTICS", "0"}},
         false,
         prefix + ":/my/bin:/other"},
        {"no PATH", {}, true, prefix},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The lambda runs in a separate process with its own variables, so the PATH changes do not
        // touch this test process. It prints what env reported, and the lines are checked out
        // here.
        auto child = test::runInChild(
            c.set,
            [] {
                auto out = Shell::run("/usr/bin/env", {});
                std::fputs(out.text.c_str(), stdout);
                return out.status;
            },
            c.unsetPath ? std::initializer_list<const char*>{"PATH"} : std::initializer_list<const char*>{});
        ASSERT_EQ(child.status, 0);
        auto lines = Text::split(child.output, '\n');
        auto count = [&](const std::string& line) { return std::count(lines.begin(), lines.end(), line); };
        // The fixed folders come ahead of an inherited PATH. Without one no colon may trail,
        // because an empty PATH entry means the current folder.
        EXPECT_EQ(count("PATH=" + c.expectedPath), 1);
        for (const char* v : {"HOMEBREW_NO_AUTO_UPDATE", "HOMEBREW_NO_ANALYTICS", "HOMEBREW_NO_ENV_HINTS",
                              "HOMEBREW_NO_INSTALL_CLEANUP"}) {
            // Each switch must appear exactly once: the inherited HOMEBREW_NO_ANALYTICS=0 has to
            // be replaced, not joined by a second entry.
            EXPECT_EQ(count(std::string(v) + "=1"), 1) << v;
            EXPECT_EQ(count(std::string(v) + "=0"), 0) << v;
        }
    }
}

TEST(Shell, ChildRunsInItsOwnProcessGroup) {
    // Field 5 of stat is the process group ("sh" has no blanks in its name).
    auto out = Shell::run("/bin/sh", {"-c", "echo $$; cut -d' ' -f5 /proc/$$/stat"});
    auto lines = Text::split(out.text, '\n');
    ASSERT_EQ(lines.size(), 2u) << out.text;
    // A group leader's pid equals its group id, so equal numbers mean that the shell leads its own
    // group.
    EXPECT_EQ(Text::trim(lines[0]), Text::trim(lines[1]));
}

}  // namespace
}  // namespace kestrova
