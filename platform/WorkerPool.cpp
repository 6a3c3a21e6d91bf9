/*
 * Runs posted jobs on threads that are started on demand and kept until destruction. post() queues
 * a job and may add a thread; each thread loops in work(), taking the oldest job under mutex_ and
 * running it unlocked. finish() closes the queue for good but leaves the threads waiting; the
 * destructor ends and joins them.
 */
#include "platform/WorkerPool.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>

namespace kestrova {

namespace {

// ioprio_set(IOPRIO_WHO_PROCESS, thread, IOPRIO_CLASS_IDLE): glibc has no wrapper.
void idleDiskPriority() {
    constexpr int whoProcess = 1;
    constexpr int classIdle = 3;
    constexpr int classShift = 13;
    syscall(SYS_ioprio_set, whoProcess, static_cast<int>(gettid()), classIdle << classShift);
}

}  // namespace

WorkerPool::WorkerPool(int nice, bool idleIo, std::size_t maxThreads)
    : nice_(nice), idleIo_(idleIo), maxThreads_(maxThreads > 0 ? maxThreads : 1) {}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        jobs_.clear();
    }
    wake_.notify_all();
    // Joined without the lock, since a worker needs mutex_ to see stopping_ and return.
    for (auto& thread : threads_) thread.join();
}

void WorkerPool::post(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        if (closed_) return;
        jobs_.push_back(std::move(job));
        // A woken worker counts as idle until it holds the lock again, so idle_ is compared with
        // the queue length: one idle thread and two queued jobs start another thread.
        if (idle_ < jobs_.size() && threads_.size() < maxThreads_) threads_.emplace_back([this] { work(); });
    }
    wake_.notify_one();
}

bool WorkerPool::finish(double seconds) {
    std::unique_lock lock(mutex_);
    closed_ = true;
    jobs_.clear();
    return ended_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return running_ == 0; });
}

void WorkerPool::work() {
    // Niceness is per thread on Linux: this one only.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), nice_);
    if (idleIo_) idleDiskPriority();
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        --idle_;
        if (stopping_) return;
        auto job = std::move(jobs_.front());
        jobs_.pop_front();
        ++running_;
        lock.unlock();
        job();
        // Destroys the job's captures unlocked and before running_ falls, so they are gone once
        // finish() returns true.
        job = nullptr;
        lock.lock();
        --running_;
        ended_.notify_all();
    }
}

}  // namespace kestrova
