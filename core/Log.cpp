#include "core/Log.h"

#include "core/Clock.h"
#include "core/Environment.h"
#include "core/Num.h"
#include "platform/AtomicFile.h"

namespace kestrova::Log {

std::optional<std::string> path(const Environment& env) { return env.logPath; }

void note(const std::string& message, const Environment& env) {
    const auto& p = path(env);
    if (!p) return;
    const std::string line = Num::fixed(SystemClock::shared().now(), 2) + " " + message + "\n";
    // Append only: an existing log is never replaced, whatever happens.
    AtomicFile::append(*p, line);
}

}  // namespace kestrova::Log
