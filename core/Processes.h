#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrova {

// One process of the scan's process list.
struct ProcInfo {
    std::int32_t pid = 0;
    std::string name;  // as /proc/<pid>/comm gives it
    std::string cwd;   // working folder
    std::string exe;   // executable path, empty when unreadable
    std::int32_t ppid = 0;
    bool operator==(const ProcInfo&) const = default;
};

namespace FS {
// Our own user's processes (real, effective and saved uid equal ours), never
// this process, ascending pid; each has a readable working folder.
std::vector<ProcInfo> processes();
// The process's arguments, program name first; empty on failure.
std::vector<std::string> arguments(std::int32_t pid);
// Paths of the process's open files; none when its descriptor list cannot
// be read, empty when it holds no files.
std::optional<std::vector<std::string>> openPaths(std::int32_t pid);
}  // namespace FS

namespace Probe {
// Working folder, none when unreadable or empty.
std::optional<std::string> cwd(std::int32_t pid);
// Local ports of listening TCP sockets, ascending, each once.
std::vector<int> listeningPorts(std::int32_t pid);
}  // namespace Probe

namespace Grouping {
// Text up to the first ".app/" followed by ".app"; none when absent.
std::optional<std::string> bundleOfExe(const std::string& exe);
}  // namespace Grouping

}  // namespace kestrova
