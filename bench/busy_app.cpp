// A stand-in for a user's application that keeps a little of the processor
// busy: it spins for `share` of every 100 ms of its own processor time and
// sleeps the rest, until it is ended. The idle benchmark runs copies of it
// under desktop entries of their own, so each counts as an application.
//
//   bench_busy_app <share of one core, 0..1>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

double seconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    const double share = argc > 1 ? std::atof(argv[1]) : 0.065;
    if (!(share > 0 && share < 1)) {
        std::fprintf(stderr, "busy_app: the share is a fraction of one core between 0 and 1\n");
        return 2;
    }
    constexpr double period = 0.1;
    volatile unsigned long sink = 0;
    for (;;) {
        const double start = seconds(CLOCK_MONOTONIC);
        const double spent = seconds(CLOCK_THREAD_CPUTIME_ID);
        while (seconds(CLOCK_THREAD_CPUTIME_ID) - spent < share * period) sink = sink + 1;
        const double rest = period - (seconds(CLOCK_MONOTONIC) - start);
        if (rest > 0) {
            timespec nap{0, static_cast<long>(rest * 1e9)};
            nanosleep(&nap, nullptr);
        }
    }
}
