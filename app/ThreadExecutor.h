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

private:
    WorkerPool userInitiated_;
    WorkerPool utility_;
    WorkerPool background_;
};

}  // namespace kestrova
