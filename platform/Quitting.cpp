#include "platform/Quitting.h"

#include <atomic>

namespace kestrova::Quitting {

namespace {
std::atomic<bool> quitting{false};
}  // namespace

void begin() { quitting.store(true, std::memory_order_relaxed); }
bool begun() { return quitting.load(std::memory_order_relaxed); }
void reset() { quitting.store(false, std::memory_order_relaxed); }

}  // namespace kestrova::Quitting
