#include "core/Processes.h"

#include "core/Text.h"
#include "platform/ProcTable.h"

namespace kestrova {

namespace FS {

std::vector<ProcInfo> processes() {
    std::vector<ProcInfo> out;
    for (auto& e : ProcTable::live().entries()) {
        // A process whose working folder cannot be read is not listed.
        if (!e.cwd) continue;
        out.push_back(ProcInfo{e.status.pid, std::move(e.status.name), std::move(*e.cwd), std::move(e.exe),
                               e.status.ppid});
    }
    return out;
}

std::vector<std::string> arguments(std::int32_t pid) {
    auto raw = ProcTable::live().arguments(pid);
    std::vector<std::string> args;
    args.reserve(raw.size());
    for (const auto& a : raw) args.push_back(Text::sanitizeUtf8(a));
    return args;
}

std::optional<std::vector<std::string>> openPaths(std::int32_t pid) {
    auto targets = ProcTable::live().fdTargets(pid);
    if (!targets) return std::nullopt;
    // Files and folders link to absolute paths; sockets, pipes and anonymous
    // inodes to "type:[...]" texts. A deleted file keeps its " (deleted)"
    // mark so it never matches a new file at the same path.
    std::vector<std::string> paths;
    for (auto& t : *targets) {
        if (!t.empty() && t.front() == '/') paths.push_back(std::move(t));
    }
    return paths;
}

}  // namespace FS

namespace Probe {

std::optional<std::string> cwd(std::int32_t pid) { return ProcTable::live().cwd(pid); }

std::vector<int> listeningPorts(std::int32_t pid) { return ProcTable::live().listeningPorts(pid); }

}  // namespace Probe

namespace Grouping {

std::optional<std::string> bundleOfExe(const std::string& exe) {
    auto at = exe.find(".app/");
    if (at == std::string::npos) return std::nullopt;
    return exe.substr(0, at) + ".app";
}

}  // namespace Grouping

}  // namespace kestrova
