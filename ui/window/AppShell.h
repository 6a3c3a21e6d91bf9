#pragma once

#include <string>
#include <vector>

namespace kestrova {

// The running application: the main window scene, the tray scene and the
// live services behind the one model and monitor. Returns the exit status.
namespace AppShell {

int run(int argc, char** argv, const std::vector<std::string>& arguments);

}  // namespace AppShell

}  // namespace kestrova
