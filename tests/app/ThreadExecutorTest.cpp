/*
 * Exercises the executor with real threads in two ways. Submitted work hands its result, or an
 * empty optional after a throw, to a callback that needs a running Qt event loop. Plain jobs are
 * run against finish, which takes a limit in seconds and reports whether the work ended in time.
 */
#include "app/ThreadExecutor.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace kestrova {
namespace {

TEST(ThreadExecutor, ResultsComeBackOnTheMainThreadEvenWhenWorkThrows) {
    int argc = 1;
    char name[] = "executor-test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    ThreadExecutor executor;
    const auto mainThread = std::this_thread::get_id();

    struct Seen {
        std::optional<int> value;
        bool called = false;
        bool onMain = false;
        std::thread::id worker;
    };
    Seen good, bad, nice;
    QEventLoop loop;
    // A plain int is enough, as the callbacks run one at a time inside loop.exec(); the third
    // brings it to 0 and ends the loop.
    int remaining = 3;
    auto finish = [&] {
        if (--remaining == 0) loop.quit();
    };

    executor.submit<int>(
        TaskPriority::userInitiated, [] { return 7; },
        [&](std::optional<int> v) {
            good = {v, true, std::this_thread::get_id() == mainThread, {}};
            finish();
        });
    // The return type is spelled out because a body that only throws would be deduced as void.
    executor.submit<int>(
        TaskPriority::background, []() -> int { throw std::runtime_error("boom"); },
        [&](std::optional<int> v) {
            bad = {v, true, std::this_thread::get_id() == mainThread, {}};
            finish();
        });
    // Linux keeps a nice value per thread, so the worker asks by its own thread id.
    executor.submit<int>(
        TaskPriority::utility, [] { return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); },
        [&](std::optional<int> v) {
            nice = {v, true, true, {}};
            finish();
        });
    loop.exec();

    EXPECT_TRUE(good.called && good.onMain);
    EXPECT_EQ(good.value, 7);
    EXPECT_TRUE(bad.called && bad.onMain);
    // A higher nice value means lower priority. Started at 0 the worker must show at least 10,
    // started at 15 at least 15; a missing result becomes -100, below any nice value, and fails.
    EXPECT_FALSE(bad.value);
    // Utility work runs below normal priority, whatever ours is.
    EXPECT_GE(nice.value.value_or(-100), std::max(10, getpriority(PRIO_PROCESS, 0)));
}

// The way out gives running work a grace, not a join: a job that does not
// listen is left, later work is dropped, and work that ends is waited for.
TEST(ThreadExecutor, FinishDoesNotWaitForWorkThatIgnoresTheStop) {
    ThreadExecutor executor;
    std::mutex lock;
    std::condition_variable changed;
    bool started = false, release = false;
    std::atomic<int> later{0};
    executor.run(TaskPriority::utility, [&] {
        std::unique_lock held(lock);
        started = true;
        changed.notify_all();
        changed.wait(held, [&] { return release; });
    });
    {
        // Without this wait finish could be called before the job had begun, and the test would
        // not be about running work.
        std::unique_lock held(lock);
        changed.wait(held, [&] { return started; });
    }
    EXPECT_FALSE(executor.finish(0.05)) << "still running";
    executor.run(TaskPriority::utility, [&] { ++later; });
    {
        // Set under the mutex so that the job cannot miss the change between testing release and
        // going to sleep.
        std::lock_guard held(lock);
        release = true;
    }
    changed.notify_all();
    // Returns once the job ends, with 30 seconds as the ceiling; the job uses this function's
    // locals by reference, so it must be over before they go.
    EXPECT_TRUE(executor.finish(30));
    EXPECT_EQ(later, 0) << "nothing starts after the way out began";
}

}  // namespace
}  // namespace kestrova
