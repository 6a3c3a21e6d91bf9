#pragma once

#include "engine/monitor/ProbeSource.h"

namespace kestrova::test {

// A machine with nothing on it, for monitors whose state a test sets by hand.
struct QuietProbes final : ProbeSource {
    std::map<std::int32_t, RunningApp> runningApps() override { return {}; }
    Snapshot snapshot() override { return {}; }
    std::vector<Leftover> leftovers(const Snapshot&, const std::map<std::int32_t, RunningApp>&) override {
        return {};
    }
};

}  // namespace kestrova::test
