#pragma once

#include "core/Rendering.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kestrova::Tools {

// The command-line jobs, one member per option. An empty member is a job this
// build does not have yet. A report or renderer gives false when it failed
// (and said why on standard error): the process then ends with status 1.
struct Jobs {
    std::function<bool()> scanReport;
    std::function<bool()> speedReport;
    std::function<bool()> projectsReport;
    std::function<bool()> growthReport;
    std::function<bool()> storageReport;
    std::function<bool(const std::string& folder, bool growth)> render;
    std::function<bool(const std::string& folder)> makeIcon;
    std::function<bool(const std::string& folder)> dmgBackground;
    std::function<bool(const std::string& folder)> selftest;
    std::function<bool()> testActions;
};

// The element right after the first one equal to `option`; none when there
// is none, when the option is last, or when the next element itself begins
// with "--" (so "--render --no-growth" never names a folder "--no-growth").
std::optional<std::string> valueAfter(const std::vector<std::string>& args, const std::string& option);

struct Dispatch {
    bool handled = false;           // a tool option matched and its job ran
    std::optional<int> exitStatus;  // the self-tests and failed reports end the process with this
};

// Tests the options in their fixed order; the first match runs and wins.
Dispatch dispatch(const std::vector<std::string>& args, const Jobs& jobs);

// The jobs this build has.
const Jobs& liveJobs();

// Says what became of one file a renderer made: "wrote <path>" on standard
// output, or an error naming it and `failure` on standard error. True when
// there was no failure.
bool reportWrite(const std::optional<std::string>& failure, const std::string& path);

// The entry point's call: true when a job ran (the process then ends with 0);
// false when the application should start. The self-tests, a failed report
// and output that could not be written exit the process with their status.
bool handle(const std::vector<std::string>& args);

}  // namespace kestrova::Tools
