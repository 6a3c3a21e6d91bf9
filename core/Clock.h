#pragma once

#include <atomic>

namespace kestrova {

// Seconds since 1970, as the JSON files store them.
using Date = double;

class Clock {
public:
    virtual ~Clock() = default;
    virtual Date now() const = 0;
};

class SystemClock final : public Clock {
public:
    Date now() const override;
    static const SystemClock& shared();
};

// A clock the tests (and the renderer) move by hand.
class ManualClock final : public Clock {
public:
    explicit ManualClock(Date start = 0) : now_(start) {}
    Date now() const override { return now_.load(); }
    void set(Date t) { now_.store(t); }
    void advance(double seconds) { now_.store(now_.load() + seconds); }

private:
    std::atomic<Date> now_;
};

}  // namespace kestrova
