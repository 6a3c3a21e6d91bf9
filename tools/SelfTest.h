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

// Why the self-test will not clear `folder` (it clears it before and after
// its run), or none: a relative path, "/", the home folder or one of its
// ancestors, something that is not a folder, or a folder holding anything
// that is not the self-test's own tree.
std::optional<std::string> selftestRefusal(const std::string& folder, const std::string& home);

}  // namespace kestrova::Tools
