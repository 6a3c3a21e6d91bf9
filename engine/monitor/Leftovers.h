#pragma once

#include <string>
#include <vector>

namespace kestrova::Leftovers {

// A short label for a command line (the program as invoked first): the
// module of "-m", the package of a script under node_modules, else the
// script's name, followed by its first plain short argument ("vite dev",
// "http.server", "server 3000"). `fallback` (the process name) when nothing
// better can be read.
std::string label(const std::vector<std::string>& arguments, const std::string& fallback);

}  // namespace kestrova::Leftovers
