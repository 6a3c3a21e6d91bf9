// Times reading a stored history of <readings> free-space readings, for each
// count; prints one line each: the file's size, wall time and processor time.
// Time that grows as the file does, not as its square, is the point.
//
//   bench_history_decode [readings...]   (default: 27500 55000 110000 220000, about 1.5 to 12 MB)
#include "engine/storage/HistoryData.h"

#include <sys/resource.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

double processorSeconds() {
    struct rusage use {};
    ::getrusage(RUSAGE_SELF, &use);
    const auto of = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return of(use.ru_utime) + of(use.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<long> counts;
    for (int i = 1; i < argc; ++i) counts.push_back(std::strtol(argv[i], nullptr, 10));
    if (counts.empty()) counts = {27'500, 55'000, 110'000, 220'000};
    for (const long count : counts) {
        kestrova::HistoryData history;
        for (long i = 0; i < count; ++i)
            history.samples.push_back(
                {1.75e9 + static_cast<double>(i) * 1.5, 123'456'789'012 + i, 1'234'567 + i});
        const auto bytes = history.encode();
        if (!bytes) return 1;
        const auto wall = std::chrono::steady_clock::now();
        const double cpu = processorSeconds();
        const auto decoded = kestrova::HistoryData::decode(*bytes);
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
        if (!decoded || decoded->samples.size() != history.samples.size()) return 2;
        std::printf("%8ld readings %6.1f MB  %7.3f s wall  %7.3f s processor\n", count,
                    static_cast<double>(bytes->size()) / 1e6, took, processorSeconds() - cpu);
    }
    return 0;
}
