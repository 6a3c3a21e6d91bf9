/*
 * Copies a file's raw bytes through its stream buffer, without parsing or newline translation.
 */
#include "tests/support/Slurp.h"

#include <fstream>
#include <sstream>

namespace kestrova::test {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace kestrova::test
