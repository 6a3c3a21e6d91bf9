#pragma once

#include <cstdint>

namespace kestrova {

// Sizes are decimal everywhere except memory, which Fmt::ram shows in 2^30 units.
inline constexpr std::int64_t MB = 1'000'000;
inline constexpr std::int64_t GB = 1'000'000'000;

}  // namespace kestrova
