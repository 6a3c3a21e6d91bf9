#include "app/Monitor.h"

namespace kestrova {

Monitor::Monitor(const Clock& clock, Scheduler* scheduler, Executor* executor, ProbeSource& probes,
                 QObject* parent)
    : QObject(parent), core_(clock, scheduler, executor, probes) {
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

}  // namespace kestrova
