// The running application ended by the session (logout, shutdown, a stopped
// service, a closed terminal, Ctrl+C) quits as the tray's Quit does: what it
// saves on the way out is saved.
#include "tests/support/FakeTree.h"
#include "tests/support/HeldLock.h"
#include "tests/support/HeldOpen.h"
#include "tests/support/OwnMounts.h"
#include "tests/support/Slurp.h"
#include "tests/tools/RunningCopy.h"

#include "engine/storage/History.h"
#include "engine/storage/HistoryData.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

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

// True once a thread of `pid` waits on a FUSE server (polled, about 30 s at
// most): its real progress, not a timer.
bool waitsOnAServer(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (int i = 0; i < 600; ++i) {
        std::error_code err;
        for (const auto& task : std::filesystem::directory_iterator(tasks, err))
            if (test::slurp(task.path().string() + "/wchan").find("fuse") != std::string::npos ||
                test::slurp(task.path().string() + "/wchan") == "request_wait_answer")
                return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Started while ~/.cache is a FUSE mount whose server stopped, the start
// waits on it (the fonts' cache is read there), where only a fatal signal
// wakes the thread that waits: SIGTERM still ends it, within the grace.
TEST(QuitSignal, ASignalWhileTheStartWaitsOnAStoppedMountEndsIt) {
    test::FakeTree tree("quit-stopped-mount");
    const std::string support = tree.folder("support");
    tree.folder("served");
    const auto env = appEnv(tree, support);
    const std::string pidFile = tree.path("server.pid");
    auto r = test::inOwnMounts([&] {
        test::BindfsMount mount(tree.path("served"), tree.path("home/.cache"), {"-o", "attr_timeout=0"});
        if (const auto why = mount.notStoppable()) return test::skipped(*why);
        const int server = mount.serverPid();
        test::ChildChecks check;
        test::StoppedServer stopped(server, pidFile);
        test::RunningCopy app(KESTROVA_BINARY, {"--background"}, env);
        check.expect(waitsOnAServer(app.pid()), "the start never waited on the stopped mount");
        const auto status = app.endWith(SIGTERM);
        check.expect(status.has_value(), "still running after SIGTERM");
        if (status)
            check.expect(WIFEXITED(*status) || (WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM),
                         "ended otherwise than by the quit or the signal");
        return check.status();
    });
    test::resumeStopped(pidFile);
    if (r.status == 77) GTEST_SKIP() << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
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
