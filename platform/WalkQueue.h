#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace kestrova {

// Helper threads of every parallel loop and walk in the process come from
// one budget of one per core beyond the caller's own, so a walk started
// inside a parallel loop never swamps the machine.
namespace ThreadBudget {
unsigned cores();
// True when one more helper may start; give() it back when it ends.
bool take();
void give();
bool available();
}  // namespace ThreadBudget

// Runs tasks on the calling thread and on helper threads drawn from the
// budget; each thread keeps its own `Worker` state (buffers, local stacks).
// A task may share further tasks while it runs; run() returns when every
// task has ended. The calling thread always works, so the walk finishes even
// when no helper can start.
template <typename Task, typename Worker>
class WalkQueue {
public:
    using Process = std::function<void(Task&, Worker&)>;

    // `maxThreads` counts the caller: 0 means one per core, 1 the caller only.
    WalkQueue(unsigned maxThreads, Process process)
        : maxHelpers_((maxThreads ? maxThreads : ThreadBudget::cores()) - 1), process_(std::move(process)) {}

    ~WalkQueue() { joinHelpers(); }
    WalkQueue(const WalkQueue&) = delete;
    WalkQueue& operator=(const WalkQueue&) = delete;

    void run(std::vector<Task> tasks) {
        {
            std::lock_guard lock(lock_);
            for (auto& t : tasks) queue_.push_back(std::move(t));
            queued_ = queue_.size();
            outstanding_ += queue_.size();
            for (std::size_t i = 1; i < queue_.size(); ++i)
                if (!startHelper()) break;
        }
        work();
        joinHelpers();
    }

    // True when a shared task would be taken by another thread right away;
    // cheap enough to ask for every folder.
    bool hungry() const {
        if (idle_.load(std::memory_order_relaxed) > queued_.load(std::memory_order_relaxed)) return true;
        return helpers_.load(std::memory_order_relaxed) < maxHelpers_ && ThreadBudget::available();
    }

    // True while fewer tasks wait than there are threads to take them: for
    // walks whose shared tasks cost little, sharing this eagerly keeps every
    // thread fed when subtrees differ widely in size.
    bool fewWaiting() const { return maxHelpers_ > 0 && queued_.load(std::memory_order_relaxed) <= maxHelpers_; }

    void share(Task task) {
        std::lock_guard lock(lock_);
        queue_.push_back(std::move(task));
        ++queued_;
        ++outstanding_;
        if (idle_.load(std::memory_order_relaxed) > 0)
            wake_.notify_one();
        else
            startHelper();
    }

private:
    // Under lock_.
    bool startHelper() {
        if (helpers_.load(std::memory_order_relaxed) >= maxHelpers_ || !ThreadBudget::take()) return false;
        try {
            threads_.emplace_back([this] {
                work();
                ThreadBudget::give();
            });
        } catch (const std::system_error&) {
            ThreadBudget::give();
            return false;
        }
        ++helpers_;
        return true;
    }

    void work() {
        Worker worker;
        for (;;) {
            Task task;
            {
                std::unique_lock lock(lock_);
                while (queue_.empty() && outstanding_ > 0) {
                    ++idle_;
                    wake_.wait(lock);
                    --idle_;
                }
                if (queue_.empty()) return;  // nothing queued and nothing running: done
                task = std::move(queue_.front());
                queue_.pop_front();
                --queued_;
            }
            process_(task, worker);
            std::lock_guard lock(lock_);
            if (--outstanding_ == 0) wake_.notify_all();
        }
    }

    void joinHelpers() {
        std::vector<std::thread> threads;
        {
            std::lock_guard lock(lock_);
            threads.swap(threads_);
        }
        for (auto& t : threads) t.join();
    }

    const unsigned maxHelpers_;
    Process process_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<Task> queue_;
    std::size_t outstanding_ = 0;  // tasks queued or running
    std::atomic<std::size_t> queued_{0};
    std::atomic<std::size_t> idle_{0};
    std::atomic<unsigned> helpers_{0};
    std::vector<std::thread> threads_;
};

// Runs body(i) for every i in [0, n); each thread takes the next index from
// a shared counter. Helpers come from the same budget as the walks.
template <typename Body>
void parallelFor(std::size_t n, const Body& body, std::size_t maxWorkers = 0) {
    if (n == 0) return;
    std::size_t workers = maxWorkers ? std::min<std::size_t>(maxWorkers, ThreadBudget::cores())
                                     : ThreadBudget::cores();
    workers = std::min(workers, n);
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (;;) {
            const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
            if (i >= n) return;
            body(i);
        }
    };
    std::vector<std::thread> threads;
    for (std::size_t w = 1; w < workers && ThreadBudget::take(); ++w) {
        try {
            threads.emplace_back([&] {
                work();
                ThreadBudget::give();
            });
        } catch (const std::system_error&) {
            ThreadBudget::give();
            break;  // fewer workers; the others take the rest
        }
    }
    work();
    for (auto& t : threads) t.join();
}

}  // namespace kestrova
