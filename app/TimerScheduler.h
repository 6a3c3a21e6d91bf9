#pragma once

#include "core/Scheduler.h"

#include <QObject>

#include <map>

class QTimer;

namespace kestrova {

// Timers on the main thread's event loop. Coarse timers: Qt may move them
// by about 5 %, so the system can coalesce wake-ups.
class TimerScheduler final : public Scheduler {
public:
    TimerScheduler() = default;
    TimerScheduler(const TimerScheduler&) = delete;
    TimerScheduler& operator=(const TimerScheduler&) = delete;
    ~TimerScheduler() override;

    Handle after(double seconds, std::function<void()> fn) override;
    Handle every(double seconds, std::function<void()> fn) override;
    void cancel(Handle handle) override;

private:
    Handle add(double seconds, bool repeat, std::function<void()> fn);

    QObject owner_;
    Handle next_ = 1;
    std::map<Handle, QTimer*> timers_;
};

}  // namespace kestrova
