#include "core/Log.h"

#include "core/Clock.h"
#include "core/Environment.h"
#include "core/Num.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

namespace kestrova::Log {

std::optional<std::string> path(const Environment& env) { return env.logPath; }

void note(const std::string& message, const Environment& env) {
    const auto& p = path(env);
    if (!p) return;
    const std::string line = Num::fixed(SystemClock::shared().now(), 2) + " " + message + "\n";
    // Append only: an existing log is never replaced, whatever happens.
    int fd = ::open(p->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    const char* data = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    ::close(fd);
}

}  // namespace kestrova::Log
