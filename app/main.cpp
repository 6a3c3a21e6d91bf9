#include "tools/Tools.h"
#include "ui/window/AppShell.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    // The command-line jobs run before anything of the application exists.
    if (kestrova::Tools::handle(args)) return 0;
    return kestrova::AppShell::run(argc, argv, args);
}
