/*
 * Sorts work by priority into three worker pools, and sends results to the main thread through
 * Qt's event queue.
 */
#include "app/ThreadExecutor.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <chrono>
#include <thread>

namespace kestrova {

namespace {

// Half the processors, at least two: 8 gives 4, while 3, or 0 when the count is unknown, gives 2.
std::size_t threads() { return std::max(2u, std::thread::hardware_concurrency() / 2); }

}  // namespace

ThreadExecutor::ThreadExecutor()
    : userInitiated_(0, false, threads()), utility_(10, false, threads()), background_(19, true, threads()) {}

void ThreadExecutor::run(TaskPriority priority, std::function<void()> work) {
    switch (priority) {
        case TaskPriority::userInitiated: userInitiated_.post(std::move(work)); break;
        case TaskPriority::utility: utility_.post(std::move(work)); break;
        case TaskPriority::background: background_.post(std::move(work)); break;
    }
}

bool ThreadExecutor::finish(double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The pools share one deadline: if the first uses 3 of 5 seconds, about 2 remain.
    const auto left = [&] {
        return std::max(0.0, std::chrono::duration<double>(until - std::chrono::steady_clock::now()).count());
    };
    bool ended = userInitiated_.finish(left());
    // finish() stands left of && so that it runs even after an earlier pool failed to end.
    ended = utility_.finish(left()) && ended;
    return background_.finish(left()) && ended;
}

void ThreadExecutor::toMain(std::function<void()> fn) {
    // Queued even when called on the main thread, so `fn` waits for the event loop.
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
}

}  // namespace kestrova
