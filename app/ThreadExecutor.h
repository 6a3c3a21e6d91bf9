#pragma once

#include "core/Executor.h"
#include "platform/WorkerPool.h"

namespace kestrova {

// Background work on niced worker threads, results back on the main
// thread's event loop (the thread that made the QCoreApplication).
class ThreadExecutor final : public Executor {
public:
    ThreadExecutor();

    void run(TaskPriority priority, std::function<void()> work) override;
    void toMain(std::function<void()> fn) override;
    // The way out: drops waiting work and gives the running jobs, asked to
    // stop, up to `seconds` in all to end. True when all ended; otherwise
    // the process must end without destroying the executor.
    bool finish(double seconds);

private:
    WorkerPool userInitiated_;
    WorkerPool utility_;
    WorkerPool background_;
};

}  // namespace kestrova
