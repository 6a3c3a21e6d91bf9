// Helper of remove_vs_rm.sh: clears one folder the way a clean does and
// prints the wall time in seconds.
//   bench_remove_tree <folder>
#include "engine/cleanup/FileOps.h"

#include <chrono>
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    std::string error;
    const bool ok = kestrova::RealFileOps::shared().remove(argv[1], &error);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%.3f\n", took.count());
    if (!ok) std::fprintf(stderr, "%s\n", error.c_str());
    return ok ? 0 : 1;
}
