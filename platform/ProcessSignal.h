#pragma once

#include "platform/ProcTable.h"

#include <cstdint>

namespace kestrova {

// A process as fixes note it: the pid alone may be reused, the pair with
// the start ticks may not.
struct ProcessIdentity {
    std::int32_t pid = 0;
    std::uint64_t startTicks = 0;
    bool operator==(const ProcessIdentity&) const = default;
};

enum class SignalOutcome {
    sent,    // the same process of our user got the signal
    gone,    // ended, a zombie, another user's, or the pid names another process now
    failed,  // the kernel refused (no pidfd support, permission)
};

namespace ProcessSignal {

// The identity of one of our live processes in `table`; none otherwise.
std::optional<ProcessIdentity> identify(std::int32_t pid, const ProcTable& table = ProcTable::live());

// True while `who` is still the same live process of our user.
bool isSame(const ProcessIdentity& who, const ProcTable& table = ProcTable::live());

// Opens a pidfd first, then checks pid, start ticks and uid triple, then
// signals through the pidfd, so a pid reused between the check and the
// signal cannot be hit. `table` must read the live /proc.
SignalOutcome send(const ProcessIdentity& who, int signal, const ProcTable& table = ProcTable::live());

}  // namespace ProcessSignal

}  // namespace kestrova
