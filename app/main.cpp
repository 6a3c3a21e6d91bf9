#include "tools/Tools.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    if (kestrova::Tools::handle(args)) return 0;
    std::fputs(
        "kestrova: the application window is not available in this build yet; "
        "use one of the command-line options (see README).\n",
        stderr);
    return 0;
}
