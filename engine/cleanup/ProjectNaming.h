#pragma once

#include "core/Clock.h"
#include "engine/cleanup/Projects.h"
#include "engine/monitor/RunningApp.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrova {

// How much the applications of one card spend on identical package folders.
struct SharedPackages {
    std::string group;        // the card's name
    int apps = 0;             // applications that share the packages
    int packages = 0;         // packages every one of them installs
    std::int64_t today = 0;   // bytes all their copies take now
    std::int64_t shared = 0;  // bytes of the largest single copy

    bool operator==(const SharedPackages&) const = default;
};

namespace Projects {

struct Editor {
    std::string_view marker;  // application bundle name
    std::string_view name;    // the label shown
};
// Longer markers first where one contains another.
inline constexpr std::array<Editor, 6> editors{{
    {"Visual Studio Code - Insiders.app", "VS Code Insiders"},
    {"Visual Studio Code.app", "VS Code"},
    {"Cursor.app", "Cursor"},
    {"Zed.app", "Zed"},
    {"Windsurf.app", "Windsurf"},
    {"Xcode.app", "Xcode"},
}};

inline constexpr std::array<std::string_view, 4> monorepoMarkers{"pnpm-workspace.yaml", "turbo.json",
                                                                 "lerna.json", "nx.json"};

// The nearest folder at or above `path`, inside (never equal to) the home
// folder, that holds ".git"; at most 10 folders are tried.
std::optional<std::string> gitRoot(const std::string& path);
std::optional<std::string> gitRoot(const std::string& path, const std::string& home);
// The last component of the git root, else of `path`.
std::string rootName(const std::string& path);
std::string rootName(const std::string& path, const std::string& home);
// The name of a group of roots that sit directly in `parent`, or none.
std::optional<std::string> groupName(const std::string& parent, const std::vector<std::string>& roots);
std::optional<std::string> groupName(const std::string& parent, const std::vector<std::string>& roots,
                                     const std::string& home);
// The editor label of an executable path, or none: a bundle above, or one of
// the editors' Linux program locations (packages, AppImages, JetBrains IDEs).
std::optional<std::string> editorName(const std::string& exe);
// The editor label of a process: by its executable, else by the desktop id
// of the application unit it runs in.
std::optional<std::string> editorName(const ProcRecord& process);
// The editor label of a Linux process name ("code", "cursor", "zed-editor").
std::optional<std::string> editorOfProcessName(std::string_view name);
// The editor label of a running application: by its entry's desktop id, else
// by the class of its windows.
std::optional<std::string> editorOfApplication(const RunningApp& app);
// What a lock names a running application by: its editor label, else its name.
std::string applicationLabel(const RunningApp& app);

// A process as far as its application is concerned.
struct ProcessLink {
    std::int32_t ppid = 0;
    std::string name;  // as /proc/<pid>/comm gives it
    std::string exe;   // empty when unreadable
};

// The running application each process belongs to: the one it is the main
// process of, else the nearest one above it, else the one whose program lies
// in the same folder as that application's known program (a crash handler
// that left its browser's tree). Below a shell a process is the user's job,
// no application's, unless asked to look through shells; a terminal's own
// child is always a job.
class ProcessApps {
public:
    ProcessApps(std::map<std::int32_t, ProcessLink> links, std::map<std::int32_t, RunningApp> apps);
    const RunningApp* of(std::int32_t pid, bool throughShells = false) const;

private:
    std::map<std::int32_t, ProcessLink> links_;
    std::map<std::int32_t, RunningApp> apps_;
    std::map<std::string, std::int32_t> folders_;  // a known program's folder, to its application's pid
};

// The date after "changed " in a build-folder note, read against `now`.
std::optional<Date> lastChange(const std::string& note);
std::optional<Date> lastChange(const std::string& note, Date now);
// The shared-packages insight of a card, or none. `measure` gives the
// exclusive bytes of a list of folders (FS::measure by default).
std::optional<SharedPackages> sharedPackages(const ProjectCard& card);
using FolderMeasure = std::function<std::int64_t(const std::vector<std::string>& folders)>;
std::optional<SharedPackages> sharedPackages(const ProjectCard& card, const FolderMeasure& measure);

}  // namespace Projects

}  // namespace kestrova
