#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace kestrova::Tools {

// "--selftest <folder>": builds a small tree in the folder, checks the
// measurement, the remover's rules and a few text operations on real files,
// prints one PASS/FAIL line per check and "ALL PASSED" or "SOME FAILED",
// clears the folder again and gives whether everything passed.
bool selftest(const std::string& folder);
bool selftest(const std::string& folder, std::FILE* out);

// The folder the self-test builds in and clears, checked once. `path` is its
// plain spelling ("//" and "/./" collapsed, a trailing "/" dropped), used for
// everything after the check. Refused: a relative path, one with a ".."
// component, "/", the home folder or one of its ancestors, a path that
// cannot be examined (any error but "does not exist"), something that is not
// a folder, or a folder holding anything that is not the self-test's own tree.
struct SelftestFolder {
    std::string path;                    // set when accepted
    std::optional<std::string> refusal;  // why not, when refused
};
SelftestFolder checkSelftestFolder(const std::string& folder, const std::string& home);

}  // namespace kestrova::Tools
