/*
 * Keeps one process-wide count of helper threads that may still start: take lowers it, give raises
 * it.
 */
#include "platform/WalkQueue.h"

namespace kestrova::ThreadBudget {

namespace {
std::atomic<int>& left() {
    static std::atomic<int> n{static_cast<int>(cores()) - 1};
    return n;
}
}  // namespace

unsigned cores() {
    // The core count may be reported as 0 when unknown.
    static const unsigned n = std::max(1u, std::thread::hardware_concurrency());
    return n;
}

bool take() {
    auto& n = left();
    int now = n.load(std::memory_order_relaxed);
    // A failed exchange reloads now, so the count never drops below zero.
    while (now > 0)
        if (n.compare_exchange_weak(now, now - 1, std::memory_order_acq_rel)) return true;
    return false;
}

void give() { left().fetch_add(1, std::memory_order_acq_rel); }

bool available() { return left().load(std::memory_order_relaxed) > 0; }

}  // namespace kestrova::ThreadBudget
