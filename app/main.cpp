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
    // since does not matter), so one left in a stopped mount never keeps
    // this process from ending. Spawned anew, not forked as the mount probe
    // is: that child makes system calls only, while a walk needs the whole
    // walker, its allocations and locks, which another thread of ours may
    // hold at a fork.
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
