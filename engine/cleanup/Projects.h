#pragma once

#include "core/Clock.h"
#include "core/Finding.h"
#include "engine/monitor/Leftover.h"
#include "engine/monitor/RunningApp.h"
#include "engine/monitor/Snapshot.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kestrova {

// One application inside a group card or inside "Older projects".
struct ProjectApp {
    std::string id;  // its folder; inside "Older projects" the old card's id
    std::string name;
    std::int64_t build = 0;
    bool running = false;
    std::optional<std::string> itemID;  // the finding that frees its idle build folders

    bool operator==(const ProjectApp&) const = default;
};

// One project folder, one group of sibling project folders, or "Older projects".
struct ProjectCard {
    std::string id;
    std::string name;
    std::string path;
    std::vector<ProjectApp> apps;
    int claude = 0;
    int mcp = 0;
    std::vector<int> ports;
    std::vector<std::string> editors;
    std::vector<Leftover> leftovers;
    std::int64_t memory = 0;
    std::int64_t build = 0;
    std::int64_t idleBuild = 0;
    std::vector<std::string> idleItemIDs;
    bool running = false;
    std::optional<Date> lastChange;
    bool isOlder = false;
    bool recentlyChanged = false;

    bool hasLeftoversOnly() const { return !running && !leftovers.empty(); }
    bool operator==(const ProjectCard&) const = default;
};

// What the project cards ask the live machine, so tests can fake it.
struct ProjectFacts {
    std::string home;
    Date now = 0;
    std::function<std::optional<std::string>(std::int32_t pid)> cwd;
    std::function<std::vector<std::string>(std::int32_t pid)> arguments;
    std::function<std::vector<int>(std::int32_t pid)> listeningPorts;
    // The running applications of the same probe, by main process.
    std::map<std::int32_t, RunningApp> apps;

    // The home folder, the system clock and the process table, with the
    // running applications the monitor found.
    static ProjectFacts live(std::map<std::int32_t, RunningApp> apps = {});
};

namespace Projects {

// The cards for the findings, one process snapshot and the leftover trees,
// sorted for display.
std::vector<ProjectCard> build(const std::vector<CleanItem>& items, const Snapshot& snap,
                               const std::vector<Leftover>& leftovers);
std::vector<ProjectCard> build(const std::vector<CleanItem>& items, const Snapshot& snap,
                               const std::vector<Leftover>& leftovers, const ProjectFacts& facts);

// The build-folder findings among `itemIDs` whose folder something works in
// now: a process the cards would count, or a leftover tree. Freeing checks
// this against the latest probe, as a card may be older than what runs.
std::vector<std::string> busyFindings(const std::vector<std::string>& itemIDs, const Snapshot& snap,
                                      const std::vector<Leftover>& leftovers, const ProjectFacts& facts);

}  // namespace Projects

}  // namespace kestrova
