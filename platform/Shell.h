#pragma once

#include <string>
#include <vector>

namespace kestrova::Shell {

struct Output {
    int status = -1;   // exit status (128 + signal when killed), -1 when it could not start
    std::string text;  // stdout and stderr interleaved, UTF-8 sanitised; the error when it could not start
};

// Runs `path` (absolute, never looked up) with `arguments`, no shell. The
// child gets its own process group and the Homebrew-friendly PATH; at the
// limit the group gets SIGTERM, then SIGKILL after a short grace, so nothing
// the child leaves behind can hang the caller.
Output run(const std::string& path, const std::vector<std::string>& arguments, double timeout = 120);

}  // namespace kestrova::Shell
