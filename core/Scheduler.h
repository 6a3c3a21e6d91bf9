#pragma once

#include <cstdint>
#include <functional>

namespace kestrova {

// Timers of the main thread. The application's runs on its event loop; the
// tests' runs on virtual time, so no test waits for a real timer. Callbacks
// always run on the main thread, never inside the call that set them.
class Scheduler {
public:
    using Handle = std::uint64_t;  // 0 names no timer

    virtual ~Scheduler() = default;
    // Runs `fn` once, `seconds` from now.
    virtual Handle after(double seconds, std::function<void()> fn) = 0;
    // Runs `fn` every `seconds`, first `seconds` from now. Timing may be
    // coarse (about a fifth of the interval) so wake-ups can be coalesced.
    virtual Handle every(double seconds, std::function<void()> fn) = 0;
    // Stops a timer; a handle already fired, cancelled or 0 is ignored.
    virtual void cancel(Handle handle) = 0;
};

}  // namespace kestrova
