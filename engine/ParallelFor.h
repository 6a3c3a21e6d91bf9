#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace kestrova {

// Runs body(i) for every i in [0, n) on worker threads sized to the machine;
// each worker takes the next index from a shared counter. The calling thread
// works too, so the loop finishes even when no thread can be started.
template <typename Body>
void parallelFor(std::size_t n, const Body& body, std::size_t maxWorkers = 0) {
    if (n == 0) return;
    std::size_t workers = std::thread::hardware_concurrency();
    if (workers == 0) workers = 4;
    if (maxWorkers > 0) workers = std::min(workers, maxWorkers);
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
    threads.reserve(workers - 1);
    for (std::size_t w = 1; w < workers; ++w) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // fewer workers; the others take the rest
        }
    }
    work();
    for (auto& t : threads) t.join();
}

}  // namespace kestrova
