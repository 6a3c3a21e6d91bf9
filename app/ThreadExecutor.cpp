#include "app/ThreadExecutor.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <thread>

namespace kestrova {

namespace {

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

void ThreadExecutor::toMain(std::function<void()> fn) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
}

}  // namespace kestrova
