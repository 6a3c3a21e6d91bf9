#pragma once

#include "engine/monitor/Alerts.h"
#include "engine/monitor/MonitorCore.h"

#include <QObject>

#include <memory>

namespace kestrova {

class History;

// The observable face of the monitor for the model and the screens: the
// sampling and the judgements are MonitorCore's; this announces each
// published field on its own signal. Main thread only.
class Monitor final : public QObject {
    Q_OBJECT

public:
    Monitor(const Clock& clock, Scheduler* scheduler, Executor* executor, ProbeSource& probes,
            QObject* parent = nullptr);

    // The process's monitor on the live machine, made on first use on the
    // main thread (after the QCoreApplication).
    static Monitor& shared();
    // The way out: the shared monitor's sampling work is dropped and the
    // sample under way given up to `seconds` to end, so none still reads
    // through the probes as they go at exit. True when none runs any more;
    // otherwise the process must end without destroying them.
    static bool finishShared(double seconds);

    // Runs the alert rules at each minute tick, posting through `poster`.
    void alertThrough(History& history, AlertPoster& poster);

    MonitorCore& core() { return core_; }
    const MonitorCore& core() const { return core_; }

    void start() { core_.start(); }
    void setLive(const std::string& view, bool on) { core_.setLive(view, on); }
    void sample(double soon = 0) { core_.sample(soon); }

    const Vitals& vitals() const { return core_.vitals(); }
    const std::vector<AppUsage>& apps() const { return core_.apps(); }
    const std::vector<Leftover>& leftovers() const { return core_.leftovers(); }
    std::optional<Date> measuredAt() const { return core_.measuredAt(); }
    const std::map<std::int32_t, RunningApp>& runningApps() const { return core_.runningApps(); }
    const std::optional<Snapshot>& snapshot() const { return core_.snapshot(); }

    std::vector<AppUsage> slowApps() const { return core_.slowApps(); }
    std::vector<AppUsage> sustainedSlow() const { return core_.sustainedSlow(); }
    int busyMinutes(const std::string& id) const { return core_.busyMinutes(id); }
    bool memoryTightTenMinutes() const { return core_.memoryTightTenMinutes(); }
    std::optional<AppUsage> app(const std::string& id) const { return core_.app(id); }
    std::int64_t memoryCounted() const { return core_.memoryCounted(); }
    void forgetLeftovers(const std::set<std::int32_t>& ids) { core_.forgetLeftovers(ids); }

signals:
    void vitalsChanged();
    void appsChanged();
    void leftoversChanged();
    void measuredAtChanged();
    void runningAppsChanged();

private:
    const Clock& clock_;
    MonitorCore core_;
};

}  // namespace kestrova
