// The running application ended by the session (logout, shutdown, a stopped
// service, a closed terminal, Ctrl+C) quits as the tray's Quit does: what it
// saves on the way out is saved.
#include "tests/support/FakeTree.h"
#include "tests/support/HeldLock.h"
#include "tests/support/HeldOpen.h"
#include "tests/tools/RunningCopy.h"

#include "engine/storage/History.h"
#include "engine/storage/HistoryData.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

namespace kestrova {
namespace {

// A running copy's environment: a home of its own in `tree`, the support
// folder `support`, its log in app.log, no display.
std::map<std::string, std::string> appEnv(test::FakeTree& tree, const std::string& support) {
    return {{"HOME", tree.folder("home")},
            {"XDG_DATA_HOME", tree.folder("home/.local/share")},
            {"XDG_CONFIG_HOME", tree.folder("home/.config")},
            {"XDG_CACHE_HOME", tree.folder("home/.cache")},
            {"XDG_RUNTIME_DIR", tree.folder("run", 0700)},
            {"KESTROVA_SUPPORT", support},
            {"BRUSHWHEEL_LOG", tree.path("app.log")},
            {"QT_QPA_PLATFORM", "offscreen"}};
}

TEST(QuitSignal, EachEndingSignalRunsTheQuitThatSavesTheHistory) {
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        test::FakeTree tree("quit-signal");
        const std::string support = tree.folder("support");
        const auto env = appEnv(tree, support);
        // Another writer holds the history while the first reading is taken,
        // so the reading waits in memory for the way out.
        auto other = std::make_unique<test::HeldLock>(support + "/history.lock");
        ASSERT_TRUE(other->held());
        test::RunningCopy app(KESTROVA_BINARY, {"--background"}, env);
        ASSERT_TRUE(test::waitForLog(tree.path("app.log"), "menu bar ready"));
        EXPECT_TRUE(History(support).data().samples.empty()) << "held back";
        other.reset();

        const auto status = app.endWith(signal);
        ASSERT_TRUE(status) << "still running";
        EXPECT_TRUE(WIFEXITED(*status)) << "ended by the signal itself";
        EXPECT_EQ(WEXITSTATUS(*status), 0);
        EXPECT_EQ(History(support).data().samples.size(), 1u) << "the reading is saved on the way out";
    }
}

// Closing the terminal it was started from sends SIGHUP twice (the kernel
// and the shell); `timeout` sends SIGTERM to it and to its group. Delivered
// twice at once, the signal is still the one quit that saves.
TEST(QuitSignal, ASignalDeliveredTwiceAtOnceStillSaves) {
    for (const int signal : {SIGHUP, SIGTERM}) {
        SCOPED_TRACE(strsignal(signal));
        test::FakeTree tree("quit-twice");
        const std::string support = tree.folder("support");
        const auto env = appEnv(tree, support);
        auto other = std::make_unique<test::HeldLock>(support + "/history.lock");
        ASSERT_TRUE(other->held());
        test::RunningCopy app(KESTROVA_BINARY, {"--background"}, env);
        ASSERT_TRUE(test::waitForLog(tree.path("app.log"), "menu bar ready"));
        other.reset();

        app.send(signal);
        ASSERT_TRUE(app.delivered(signal));
        app.send(signal);
        const auto status = app.waitForEnd();
        ASSERT_TRUE(status) << "still running";
        ASSERT_TRUE(WIFEXITED(*status)) << "ended by " << strsignal(WTERMSIG(*status));
        EXPECT_EQ(WEXITSTATUS(*status), 0);
        EXPECT_EQ(History(support).data().samples.size(), 1u) << "the reading is saved on the way out";
    }
}

// The signals are taken before any stored file is read: one that comes
// while the start waits on reading the history ends through the way out,
// once the start is done, and what was stored stays.
TEST(QuitSignal, ASignalWhileTheStartReadsStoredFilesEndsThroughTheWayOut) {
    test::FakeTree tree("quit-start");
    const std::string support = tree.folder("support");
    HistoryData stored;
    stored.samples.push_back({SystemClock::shared().now() - 3'600, 1'000'000'000, 0});
    tree.file("support/history.json", 0, *stored.encode());
    test::HeldOpen held(support + "/history.json");
    if (!held.usable()) GTEST_SKIP() << "fanotify permission events need CAP_SYS_ADMIN";
    test::RunningCopy app(KESTROVA_BINARY, {"--background"}, appEnv(tree, support));
    ASSERT_TRUE(held.waitForOpening());

    app.send(SIGTERM);
    held.release();
    const auto status = app.waitForEnd();
    ASSERT_TRUE(status) << "still running";
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by " << strsignal(WTERMSIG(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    const auto samples = History(support).data().samples;
    ASSERT_FALSE(samples.empty());
    EXPECT_EQ(samples.front(), stored.samples.front());
}

TEST(QuitSignal, AReadingHeldBackThroughTheQuitIsMergedAtTheNextStart) {
    test::FakeTree tree("quit-held");
    const std::string support = tree.folder("support");
    const auto env = appEnv(tree, support);
    // A backup holds the history from before the first reading until after the quit.
    auto other = std::make_unique<test::HeldLock>(support + "/history.lock");
    ASSERT_TRUE(other->held());
    {
        test::RunningCopy app(KESTROVA_BINARY, {"--background"}, env);
        ASSERT_TRUE(test::waitForLog(tree.path("app.log"), "menu bar ready"));
        const auto status = app.endWith(SIGTERM);
        ASSERT_TRUE(status) << "still running";
        EXPECT_TRUE(WIFEXITED(*status));
    }
    EXPECT_TRUE(History(support).data().samples.empty()) << "not written while held";
    const double between = SystemClock::shared().now();
    other.reset();

    test::RunningCopy again(KESTROVA_BINARY, {"--background"}, env);
    ASSERT_TRUE(test::waitForLog(tree.path("app.log"), "menu bar ready", 2));
    const auto samples = History(support).data().samples;
    ASSERT_EQ(samples.size(), 1u) << "the next reading is too close to count";
    EXPECT_LT(samples.front().date, between) << "the reading taken before the quit";
}

TEST(QuitSignal, AStuckLoopStillEndsBySignal) {
    test::FakeTree tree("quit-stuck");
    auto env = appEnv(tree, tree.folder("support"));
    env["KESTROVA_STUCK_LOOP"] = "1";
    test::RunningCopy app(KESTROVA_BINARY, {"--background"}, env);
    ASSERT_TRUE(test::waitForLog(tree.path("app.log"), "main loop stuck"));
    const auto status = app.endWith(SIGTERM);
    ASSERT_TRUE(status) << "still running";
    ASSERT_TRUE(WIFSIGNALED(*status)) << "exited with " << WEXITSTATUS(*status);
    EXPECT_EQ(WTERMSIG(*status), SIGTERM);
}

}  // namespace
}  // namespace kestrova
