// Helper of remove_vs_rm.sh: clears one folder the way a clean does (the
// safety check, the folder held open, the removal through it) and prints the
// wall time in seconds.
//   bench_remove_tree <folder>
#include "engine/cleanup/FileOps.h"
#include "engine/cleanup/Remover.h"
#include "platform/PathText.h"

#include <chrono>
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    using namespace kestrova;
    if (argc != 2 || argv[1][0] != '/') {
        std::fprintf(stderr, "usage: %s <absolute folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = PathText::withoutTrailingSlashes(argv[1]);
    // Two levels below its root, as the safety rule asks.
    Remover::setAllowedRoots({PathText::parent(PathText::parent(folder))});
    CleanItem item;
    item.id = item.name = "bench";
    item.paths = {folder};
    item.removal = Removal::del();
    Remover::Options options;
    options.dryRun = DryRunSetting{};
    const auto start = std::chrono::steady_clock::now();
    const RemovalResult result = Remover::run({item}, nullptr, options);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%.3f\n", took.count());
    for (const auto& f : result.failures) std::fprintf(stderr, "%s\n", f.c_str());
    return result.removed == 1 ? 0 : 1;
}
