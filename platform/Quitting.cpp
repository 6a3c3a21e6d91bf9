#include "platform/Quitting.h"

#include <atomic>

namespace kestrova::Quitting {

namespace {
std::atomic<bool> quitting{false};
// Askings left before a test's stop; negative when none is set.
std::atomic<long> asksLeft{-1};
}  // namespace

void begin() { quitting.store(true, std::memory_order_relaxed); }

bool begun() {
    if (quitting.load(std::memory_order_relaxed)) return true;
    if (asksLeft.load(std::memory_order_relaxed) < 0 || asksLeft.fetch_sub(1, std::memory_order_relaxed) > 0)
        return false;
    begin();
    return true;
}

void beginAfter(long asks) { asksLeft.store(asks, std::memory_order_relaxed); }

void reset() {
    asksLeft.store(-1, std::memory_order_relaxed);
    quitting.store(false, std::memory_order_relaxed);
}

}  // namespace kestrova::Quitting
