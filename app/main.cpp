#include "core/Support.h"
#include "engine/cleanup/Remover.h"
#include "engine/storage/MountWalk.h"
#include "platform/FileClone.h"
#include "tools/Tools.h"
#include "ui/window/AppShell.h"

#include <string>
#include <string_view>
#include <vector>

int main(int argc, char** argv) {
    // A walk inside a mount that may stop, asked by a running Kestrova:
    // nothing else of the program runs, the home is not even held.
    if (argc == 2 && std::string_view(argv[1]) == kestrova::MountWalk::childArgument)
        return kestrova::MountWalk::serve();
    // Such walks run in children of this very program (its file replaced
    // since does not matter): spawned, as a fork of a process whose threads
    // hold locks could wait on them, and one left in a stopped mount must
    // not keep this process from ending.
    kestrova::MountWalk::runIn("/proc/self/exe");
    // The home is held from the start, before anything may scan or remove:
    // a home exchanged later is refused, never taken for it.
    kestrova::Remover::holdHome();
    // Kestrova's own folders are held on that same home: nothing of its own
    // is written into a tree that stands in the home's place later.
    kestrova::Support::folder();
    std::vector<std::string> args(argv, argv + argc);
    // An overlay home is asked whether its files clone only in the folder
    // Kestrova writes its own files in anyway: in any other (the user's, or
    // Kestrova's cache folder where it came with the lower layer) the
    // overlay would copy that folder up with the user's folders above it.
    kestrova::FileClone::probeOverlaysIn({kestrova::Support::dir()});
    // The command-line jobs run before anything of the application exists.
    if (kestrova::Tools::handle(args)) return 0;
    return kestrova::AppShell::run(argc, argv, args);
}
