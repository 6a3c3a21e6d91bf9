#pragma once

#include <string>

namespace kestrova::test {

// The whole file as bytes; "" when it cannot be read.
std::string slurp(const std::string& path);

}  // namespace kestrova::test
