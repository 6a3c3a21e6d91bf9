/*
 * Notes a process by pid and start ticks, and signals it later only if the table still gives that
 * pid the same ticks. The caller keeps the identity between the calls; nothing is stored here.
 */
#include "platform/ProcessSignal.h"

#include <sys/syscall.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>

namespace kestrova::ProcessSignal {

std::optional<ProcessIdentity> identify(std::int32_t pid, const ProcTable& table) {
    auto ticks = table.startTicks(pid);
    if (!ticks) return std::nullopt;
    return ProcessIdentity{pid, *ticks};
}

bool isSame(const ProcessIdentity& who, const ProcTable& table) {
    auto ticks = table.startTicks(who.pid);
    return ticks && *ticks == who.startTicks;
}

SignalOutcome send(const ProcessIdentity& who, int signal, const ProcTable& table) {
    // pidfd_open refuses such a pid with EINVAL, which would come out as failed; a default
    // identity, pid 0, counts as gone.
    if (who.pid < 1) return SignalOutcome::gone;
    int fd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(who.pid), 0));
    if (fd < 0) return errno == ESRCH ? SignalOutcome::gone : SignalOutcome::failed;
    // The pidfd pins the process it was opened on; checking after opening
    // proves that very process is the one noted.
    if (!isSame(who, table)) {
        ::close(fd);
        return SignalOutcome::gone;
    }
    long rc = ::syscall(SYS_pidfd_send_signal, fd, signal, nullptr, 0);
    // Kept before the close, which may overwrite errno.
    int err = errno;
    ::close(fd);
    if (rc == 0) return SignalOutcome::sent;
    return err == ESRCH ? SignalOutcome::gone : SignalOutcome::failed;
}

}  // namespace kestrova::ProcessSignal
