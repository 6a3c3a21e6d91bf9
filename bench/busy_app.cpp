// A stand-in for a user's application that keeps a little of the processor
// busy: it spins for `share` of every 100 ms of its own processor time and
// sleeps the rest, until it is ended or the process that started it ends.
// The idle benchmark runs copies of it under desktop entries of their own,
// so each counts as an application, and one under each application it
// opens, so that application is the busy one.
//
//   bench_busy_app <share of one core, 0..1>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <unistd.h>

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
    // A child of an application ends with it.
    const pid_t parent = getppid();
    while (getppid() == parent) {
        const double start = seconds(CLOCK_MONOTONIC);
        const double spent = seconds(CLOCK_THREAD_CPUTIME_ID);
        while (seconds(CLOCK_THREAD_CPUTIME_ID) - spent < share * period) sink = sink + 1;
        const double rest = period - (seconds(CLOCK_MONOTONIC) - start);
        if (rest > 0) {
            timespec nap{0, static_cast<long>(rest * 1e9)};
            nanosleep(&nap, nullptr);
        }
    }
    return 0;
}
