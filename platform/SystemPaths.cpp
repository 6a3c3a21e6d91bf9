/*
 * Keeps one process-wide set of paths, built with the defaults on first use; replacing it
 * overwrites that object, so references handed out earlier show the new values.
 */
#include "platform/SystemPaths.h"

#include <mutex>

namespace kestrova {

namespace {
std::mutex& pathsMutex() {
    static std::mutex m;
    return m;
}
SystemPaths& stored() {
    static SystemPaths paths;
    return paths;
}
}  // namespace

const SystemPaths& SystemPaths::current() {
    std::lock_guard lock(pathsMutex());
    return stored();
}

void SystemPaths::setCurrent(const SystemPaths& paths) {
    std::lock_guard lock(pathsMutex());
    stored() = paths;
}

}  // namespace kestrova
