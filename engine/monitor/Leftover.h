#pragma once

#include "core/Clock.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kestrova {

// A developer process tree left behind, adopted by the init process (or the
// user's service manager).
struct Leftover {
    Leftover() = default;
    Leftover(std::int32_t id, std::vector<std::int32_t> pids, std::string label, std::string cwd,
             std::string project, Date started, std::int64_t memory, std::vector<std::uint64_t> starts = {})
        : id(id),
          pids(std::move(pids)),
          label(std::move(label)),
          cwd(std::move(cwd)),
          project(std::move(project)),
          started(started),
          memory(memory),
          starts(std::move(starts)) {}

    std::int32_t id = 0;             // the tree's root
    std::vector<std::int32_t> pids;  // the root first, then its descendants
    std::string label;               // short description of the root's command line
    std::string cwd;                 // the root's working folder
    std::string project;             // name of the project folder it works in
    Date started = 0;                // the root's start
    std::int64_t memory = 0;         // summed footprints of the tree, bytes
    // Start ticks of each of `pids` (same order) when the tree was found, 0
    // when unreadable: a stop signals only members whose start still equals
    // this, so a reused pid is never hit.
    std::vector<std::uint64_t> starts;

    bool operator==(const Leftover&) const = default;
};

}  // namespace kestrova
