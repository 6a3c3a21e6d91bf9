#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kestrova {

// Long-lived worker threads at one niceness, started as work arrives, up to
// a limit. Jobs run in the order they were posted when a thread is free.
class WorkerPool {
public:
    // `nice`: the threads' niceness (0 normal, 19 the lowest); `idleIo` also
    // puts their disk reads behind everyone else's.
    WorkerPool(int nice, bool idleIo, std::size_t maxThreads);
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    // Finishes the jobs already running; drops the ones that wait.
    ~WorkerPool();

    void post(std::function<void()> job);
    // Drops the jobs that wait, and every one posted later, and waits up to `seconds` (on the steady
    // clock) for the running ones; true when none runs any more. The way
    // out calls it after asking the jobs to stop, so one that does not
    // listen cannot hold the quit.
    bool finish(double seconds);

private:
    void work();

    const int nice_;
    const bool idleIo_;
    const std::size_t maxThreads_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    std::size_t idle_ = 0;
    std::size_t running_ = 0;
    std::condition_variable ended_;
    bool stopping_ = false;
    bool closed_ = false;
};

}  // namespace kestrova
