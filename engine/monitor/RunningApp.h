#pragma once

#include "core/Processes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrova {

// One running application: a process of ours whose executable is the
// outermost bundle's Contents/MacOS/<CFBundleExecutable>.
struct RunningApp {
    std::int32_t pid = 0;
    std::string bundlePath;
    std::string bundleIdentifier;  // empty when the bundle has none
    std::string name;              // the bundle's display name
    bool isAccessory = false;      // LSUIElement: no Dock icon, no main menu
    bool isActive = false;         // owns the frontmost window
    bool operator==(const RunningApp&) const = default;
};

namespace RunningApps {

// The outermost ".app" folder of an executable path, or none.
std::optional<std::string> outermostBundle(const std::string& exe);

// The applications among `processes`, in their order (ascending pid for the
// live list). `activePid` marks the frontmost one, when known.
std::vector<RunningApp> fromProcesses(const std::vector<ProcInfo>& processes,
                                      std::optional<std::int32_t> activePid = std::nullopt);

// The applications running now.
std::vector<RunningApp> live(std::optional<std::int32_t> activePid = std::nullopt);

}  // namespace RunningApps

}  // namespace kestrova
