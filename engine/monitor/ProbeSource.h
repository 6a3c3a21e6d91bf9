#pragma once

#include "engine/monitor/Leftover.h"
#include "engine/monitor/RunningApp.h"
#include "engine/monitor/Snapshot.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace kestrova {

// The running applications and the probe, read together.
struct ProbeReading {
    std::map<std::int32_t, RunningApp> apps;
    Snapshot snapshot;
};

// What a monitor sample reads of the machine; the tests script it. Every
// call comes off the main thread, one at a time.
class ProbeSource {
public:
    virtual ~ProbeSource() = default;
    virtual std::map<std::int32_t, RunningApp> runningApps() = 0;
    virtual Snapshot snapshot() = 0;
    // Both; a source that can read them in one pass says so here.
    virtual ProbeReading read() { return ProbeReading{runningApps(), snapshot()}; }
    // The leftover trees of `snapshot` (oldest first, at least an hour old);
    // off the main thread.
    virtual std::vector<Leftover> leftovers(const Snapshot& snapshot,
                                            const std::map<std::int32_t, RunningApp>& apps) = 0;
};

// The live machine. `activePid` names the process owning the active window
// when the desktop tells; without it no application is frontmost. `session`
// tells the desktop's own processes and its windows; without it only the
// units and the catalogue find them.
class LiveProbes final : public ProbeSource {
public:
    explicit LiveProbes(std::function<std::optional<std::int32_t>()> activePid = {},
                        std::function<DesktopSession()> session = {})
        : activePid_(std::move(activePid)), session_(std::move(session)) {}

    std::map<std::int32_t, RunningApp> runningApps() override;
    Snapshot snapshot() override;
    // One pass over the process table for both.
    ProbeReading read() override;
    std::vector<Leftover> leftovers(const Snapshot& snapshot,
                                    const std::map<std::int32_t, RunningApp>& apps) override;

private:
    std::function<std::optional<std::int32_t>()> activePid_;
    std::function<DesktopSession()> session_;
    RunningApps::UnitCache units_;
};

}  // namespace kestrova
