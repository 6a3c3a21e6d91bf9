#include "app/QuitSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <fcntl.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <limits>
#include <system_error>
#include <thread>

namespace kestrova {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

// The pipe's ends; the write end is all the handler touches.
int pipeEnds[2] = {-1, -1};
// Seconds the first ending signal waits for the process to end.
unsigned graceSeconds = QuitSignals::defaultGrace;
// The same signal again this soon after the first of it is the same request.
constexpr std::int64_t kSameRequestNanoseconds = 1'000'000'000;
constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::min();
QuitSignals::Now clockNow = QuitSignals::monotonicNow;
// The first ending signal, and when each one first came (by signal number).
// Handlers of one signal may run at once on two threads: the first to swap
// in its time is the first.
volatile sig_atomic_t firstSignal = 0;
std::atomic<std::int64_t> firstAt[NSIG];
static_assert(std::atomic<std::int64_t>::is_always_lock_free, "used in a signal handler");
std::atomic<unsigned> handledCount{0};
// The signals taken, SIGALRM with them; what the handler thread unblocks.
sigset_t takenSet;

// The signal's default action, now: the handlers run on any thread, with
// the signal possibly blocked there, so it goes to the whole process, and
// an exit that says the same is the last resort.
[[noreturn]] void endBy(int sig) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(sig, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::kill(::getpid(), sig);
    ::_exit(128 + sig);
}

void onAlarm(int) {
    if (firstSignal != 0) endBy(firstSignal);
}

// A program we start begins with no signal blocked, as from a shell.
void clearMaskInChild() { ::pthread_sigmask(SIG_UNBLOCK, &takenSet, nullptr); }

// Blocks the taken signals in the calling thread (and so in each it starts
// from now) and, once per process, starts the thread that takes them.
bool takeOnThreadOfTheirOwn() {
    static std::atomic<bool> started{false};
    ::pthread_sigmask(SIG_BLOCK, &takenSet, nullptr);
    if (started.exchange(true)) return true;
    ::pthread_atfork(nullptr, nullptr, clearMaskInChild);
    try {
        std::thread([] {
            ::pthread_sigmask(SIG_UNBLOCK, &takenSet, nullptr);
            for (;;) ::pause();
        }).detach();
    } catch (const std::system_error&) {
        started = false;
        ::pthread_sigmask(SIG_UNBLOCK, &takenSet, nullptr);
        return false;
    }
    return true;
}

void onSignal(int sig) {
    const int saved = errno;
    const std::int64_t now = clockNow();
    std::int64_t first = kNever;
    if (!firstAt[sig].compare_exchange_strong(first, now)) {
        // Pressing Ctrl+C again, or a second `kill`, means now; within the
        // second it is one request delivered twice.
        if (now - first >= kSameRequestNanoseconds) endBy(sig);
        handledCount.fetch_add(1);
        errno = saved;
        return;
    }
    // A different one right after the first is the same request: systemd
    // follows SIGTERM with SIGHUP at once when it stops a session.
    if (firstSignal == 0) {
        firstSignal = sig;
        // Armed here, not by the loop, which may be the thing that is stuck.
        ::alarm(graceSeconds);
    }
    const char byte = 1;
    // A full pipe already holds a quit.
    (void)!::write(pipeEnds[1], &byte, 1);
    handledCount.fetch_add(1);
    errno = saved;
}

}  // namespace

std::int64_t QuitSignals::monotonicNow() {
    struct timespec t {};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

QuitSignals::QuitSignals(std::function<void()> quit, unsigned grace, Now now) : quit_(std::move(quit)) {
    if (pipeEnds[0] >= 0 || ::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    graceSeconds = grace > 0 ? grace : 1;
    clockNow = now ? now : monotonicNow;
    firstSignal = 0;
    for (auto& at : firstAt) at.store(kNever);
    installed_ = true;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigset_t taken;
    sigemptyset(&taken);
    for (const int sig : kSignals) {
        // One ignored from the start stays so: `nohup`, or a shell's
        // background job, asked for that.
        struct sigaction was {};
        if (::sigaction(sig, nullptr, &was) == 0 && was.sa_handler == SIG_IGN) continue;
        ::sigaction(sig, &action, nullptr);
        sigaddset(&taken, sig);
    }
    struct sigaction alarmAction {};
    alarmAction.sa_handler = onAlarm;
    sigemptyset(&alarmAction.sa_mask);
    ::sigaction(SIGALRM, &alarmAction, nullptr);
    sigaddset(&taken, SIGALRM);
    takenSet = taken;
    if (!takeOnThreadOfTheirOwn()) ::pthread_sigmask(SIG_UNBLOCK, &taken, nullptr);
    if (QCoreApplication::instance()) listen();
}

void QuitSignals::listen() {
    if (!installed_ || notifier_) return;
    notifier_ = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char bytes[64];
        while (::read(pipeEnds[0], bytes, sizeof bytes) > 0) {
        }
        if (quit_) quit_();
    });
}

unsigned QuitSignals::handled() { return handledCount.load(); }

QuitSignals::~QuitSignals() {
    if (!installed_) return;
    // On the way out after a signal the handlers stay, and so does the
    // alarm: whatever still runs after this (other destructors, the end of
    // the process) is held to the same grace.
    if (firstSignal == 0) {
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        for (const int sig : kSignals) {
            struct sigaction was {};
            if (::sigaction(sig, nullptr, &was) == 0 && was.sa_handler == onSignal) ::sigaction(sig, &action, nullptr);
        }
        ::sigaction(SIGALRM, &action, nullptr);
    }
    delete notifier_;
    notifier_ = nullptr;
    const int readEnd = pipeEnds[0];
    const int writeEnd = pipeEnds[1];
    pipeEnds[0] = pipeEnds[1] = -1;
    ::close(readEnd);
    ::close(writeEnd);
}

}  // namespace kestrova
