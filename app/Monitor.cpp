/*
 * Passes the core's changes on as Qt signals and builds the one monitor the process shares. The
 * core reports each changed field through onChange, and the switch picks the signal for it. The
 * alert rules hang on the core's minute callback once alertThrough() has been called.
 */
#include "app/Monitor.h"

#include "app/ThreadExecutor.h"
#include "app/TimerScheduler.h"
#include "engine/monitor/ProbeSource.h"
#include "platform/desktop/ActiveWindow.h"
#include "platform/desktop/SessionFacts.h"

namespace kestrova {

Monitor::Monitor(const Clock& clock, Scheduler* scheduler, Executor* executor, ProbeSource& probes,
                 QObject* parent)
    : QObject(parent), clock_(clock), core_(clock, scheduler, executor, probes) {
    core_.onChange = [this](MonitorField field) {
        switch (field) {
            case MonitorField::vitals: emit vitalsChanged(); break;
            case MonitorField::apps: emit appsChanged(); break;
            case MonitorField::leftovers: emit leftoversChanged(); break;
            case MonitorField::measuredAt: emit measuredAtChanged(); break;
            case MonitorField::runningApps: emit runningAppsChanged(); break;
        }
    };
}

namespace {
// In a function of its own so that finishShared() reaches the executor without building a monitor.
// shared() calls it before making the monitor, so the executor is also destroyed after it.
ThreadExecutor& sampling() {
    static ThreadExecutor executor;
    return executor;
}
}  // namespace

Monitor& Monitor::shared() {
    static TimerScheduler scheduler;
    // The frontmost application from X11 where there is a display.
    static LiveProbes probes([] { return ActiveWindow::pid(); },
                          [] { return SessionFacts::current(SystemClock::shared()); });
    // Made after the probes, so it goes first at exit and no sample of
    // its own outlives them.
    ThreadExecutor& executor = sampling();
    static Monitor monitor(SystemClock::shared(), &scheduler, &executor, probes);
    return monitor;
}

bool Monitor::finishShared(double seconds) { return sampling().finish(seconds); }

void Monitor::alertThrough(History& history, AlertPoster& poster) {
    // `history` and `poster` are held by reference and must live as long as this callback can run.
    // A second call replaces the first.
    core_.onMinute = [this, &history, &poster](MonitorCore& core) {
        Alerts::evaluate(core, history, poster, clock_.now());
    };
}

}  // namespace kestrova
