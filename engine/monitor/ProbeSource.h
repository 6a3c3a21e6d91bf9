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

// What a monitor sample reads of the machine; the tests script it.
class ProbeSource {
public:
    virtual ~ProbeSource() = default;
    // The running applications; asked on the main thread.
    virtual std::map<std::int32_t, RunningApp> runningApps() = 0;
    // Off the main thread, one call at a time.
    virtual Snapshot snapshot() = 0;
    // The leftover trees of `snapshot` (oldest first, at least an hour old);
    // off the main thread.
    virtual std::vector<Leftover> leftovers(const Snapshot& snapshot,
                                            const std::map<std::int32_t, RunningApp>& apps) = 0;
};

// The live machine. `activePid` names the process owning the active window
// when the desktop tells; without it no application is frontmost.
class LiveProbes final : public ProbeSource {
public:
    explicit LiveProbes(std::function<std::optional<std::int32_t>()> activePid = {})
        : activePid_(std::move(activePid)) {}

    std::map<std::int32_t, RunningApp> runningApps() override;
    Snapshot snapshot() override;
    std::vector<Leftover> leftovers(const Snapshot& snapshot,
                                    const std::map<std::int32_t, RunningApp>& apps) override;

private:
    std::function<std::optional<std::int32_t>()> activePid_;
};

}  // namespace kestrova
