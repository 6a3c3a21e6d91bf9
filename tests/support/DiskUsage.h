#pragma once

#include <cstdint>
#include <string>

namespace kestrova::test {

// Allocated bytes (lstat st_blocks * 512) as `du` counts them, the expected
// values for storage measurements. Hard links count once per name; 0 for a
// missing path.
std::int64_t du(const std::string& path);   // the path and everything below it
std::int64_t own(const std::string& path);  // the path alone

}  // namespace kestrova::test
