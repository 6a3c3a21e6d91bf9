/*
 * Tells without blocking whether a watched process has ended. watch() replaces the set, holding a
 * pidfd per pid or, failing that, its start ticks; anyEnded() polls the former and compares the
 * latter. Descriptors stay open until keepOnly() or the destructor drops them.
 */
#include "platform/ProcessEnds.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace kestrova {

ProcessEnds::~ProcessEnds() { keepOnly({}); }

void ProcessEnds::drop(const Watched& w) {
    if (w.fd >= 0) ::close(w.fd);
}

void ProcessEnds::watch(const std::set<std::int32_t>& pids, const ProcTable& table) {
    keepOnly({});
    for (const auto pid : pids) {
        if (pid < 1) continue;
        Watched w{pid};
        w.fd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
        if (w.fd < 0) {
            // After errors other than ESRCH, a pid whose start ticks are refused, such as another
            // user's, also counts as gone.
            const auto ticks = errno == ESRCH ? std::nullopt : table.startTicks(pid);
            w.gone = !ticks;
            w.ticks = ticks.value_or(0);
        }
        watched_.push_back(w);
    }
}

void ProcessEnds::keepOnly(const std::set<std::int32_t>& pids) {
    std::erase_if(watched_, [&](const Watched& w) {
        if (pids.count(w.pid)) return false;
        drop(w);
        return true;
    });
}

bool ProcessEnds::anyEnded(const ProcTable& table) const {
    std::vector<pollfd> polls;
    for (const auto& w : watched_) {
        if (w.gone) return true;
        if (w.fd >= 0)
            polls.push_back({w.fd, POLLIN, 0});
        else if (table.startTicks(w.pid) != w.ticks)
            return true;
    }
    if (polls.empty()) return false;
    int ready;
    do {
        // Timeout 0 only samples; a pidfd turns readable once its process exits.
        ready = ::poll(polls.data(), polls.size(), 0);
    } while (ready < 0 && errno == EINTR);
    return ready != 0;  // an error reads as an end: better read again than trust
}

}  // namespace kestrova
