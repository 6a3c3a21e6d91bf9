#pragma once

#include "core/Clock.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kestrova {

// A developer process tree left behind, adopted by the init process.
struct Leftover {
    std::int32_t id = 0;             // the tree's root
    std::vector<std::int32_t> pids;  // the root first, then its descendants
    std::string label;               // short description of the root's command line
    std::string cwd;                 // the root's working folder
    std::string project;             // name of the project folder it works in
    Date started = 0;                // the root's start
    std::int64_t memory = 0;         // summed footprints of the tree, bytes

    bool operator==(const Leftover&) const = default;
};

}  // namespace kestrova
