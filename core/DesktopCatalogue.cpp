/*
 * Keeps one application catalogue for the whole process, its sources fixed by the environment at
 * the first live() call.
 */
#include "core/DesktopCatalogue.h"

#include "core/Environment.h"

#include <mutex>

namespace kestrova::DesktopCatalogue {

DesktopEntries::Sources sourcesFor(const Environment& env) {
    return {DesktopEntries::dataFoldersFor(env.home, env.xdgDataHome, env.xdgDataDirs), env.messagesLocale,
            env.path.value_or("/usr/local/bin:/usr/bin:/bin")};
}

std::shared_ptr<const DesktopEntries> live() {
    static std::mutex lock;
    static std::shared_ptr<const DesktopEntries> current;
    static const auto sources = sourcesFor(Environment::current());
    std::lock_guard guard(lock);
    // The old catalogue goes in and its successor replaces it under the lock.
    current = DesktopEntries::refreshed(current, sources);
    return current;
}

}  // namespace kestrova::DesktopCatalogue
