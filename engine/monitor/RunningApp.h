#pragma once

#include "core/Processes.h"
#include "platform/ProcTable.h"

#include <cstdint>
#include <map>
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
    std::string name;              // the bundle's display name, trimmed
    bool isAccessory = false;      // LSUIElement or LSBackgroundOnly: no Dock icon, no main menu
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

// The applications among the table's processes, by pid. `activePid` is the
// process owning the active window, when the desktop tells; without it no
// application is active.
std::map<std::int32_t, RunningApp> current(std::optional<std::int32_t> activePid,
                                           const ProcTable& table = ProcTable::live());
// The same from entries already read.
std::map<std::int32_t, RunningApp> current(std::optional<std::int32_t> activePid,
                                           const std::vector<ProcEntry>& entries);

// `name` without left-to-right, right-to-left and embedding marks (U+200E,
// U+200F, U+202A, U+202C) or spaces at either end.
std::string trimmedName(const std::string& name);

}  // namespace RunningApps

}  // namespace kestrova
