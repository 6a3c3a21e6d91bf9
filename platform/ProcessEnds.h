#pragma once

#include "platform/ProcTable.h"

#include <cstdint>
#include <set>
#include <vector>

namespace kestrova {

// Processes watched for their end. A pid may go to another process the
// moment its own ended, within the same clock tick, where start ticks tell
// the two apart no more; a pidfd stays with the process it was opened on.
// Where the kernel gives no pidfd, the start ticks are compared instead.
class ProcessEnds {
public:
    ProcessEnds() = default;
    ~ProcessEnds();
    ProcessEnds(const ProcessEnds&) = delete;
    ProcessEnds& operator=(const ProcessEnds&) = delete;

    // Watches the processes `pids` name now, instead of those watched
    // before; a pid naming none counts as ended at once.
    void watch(const std::set<std::int32_t>& pids, const ProcTable& table = ProcTable::live());
    // Stops watching all but `pids`.
    void keepOnly(const std::set<std::int32_t>& pids);
    // Whether a watched process ended since it was watched. One poll for
    // them all.
    bool anyEnded(const ProcTable& table = ProcTable::live()) const;

private:
    struct Watched {
        std::int32_t pid = 0;
        int fd = -1;                 // a pidfd; -1 where none could be had
        std::uint64_t ticks = 0;     // start ticks, without a pidfd
        bool gone = false;           // named no process when watched
    };
    void drop(const Watched& w);

    std::vector<Watched> watched_;
};

}  // namespace kestrova
