#pragma once

#include <sys/types.h>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

// A child process asked over a socket and read with a bound. A child that
// waits on a FUSE server that stopped once it had read the request cannot
// be ended, not even by SIGKILL, until the server answers; so past the
// bound it is killed and left to a reaper thread, and no thread of ours
// waits on it. The program then ends as ever: nothing of ours is inside the
// mount.
// Reaps our child `pid` on a thread of its own, then runs `ended`. A killed
// child still inside a request its server holds ends when that does,
// perhaps never; waiting for it where we are would be the very wait we
// avoid. False when no thread could be started: it stays a zombie until
// we end.
bool reapLater(pid_t pid, std::function<void()> ended);

class BoundedChild {
public:
    enum class End {
        done,       // what came is whole; the child waits for more
        closed,     // the child closed its end (it is ending) first
        stalled,    // nothing came for the bound: killed and left to the reaper
        cancelled,  // `cancelled` said so: killed likewise
    };

    // Starts `argv` (the program first) with its standard input and output
    // one socket, its standard error /dev/null and no other file of ours;
    // none when it cannot be started. Spawned, not forked: a
    // fork of a process whose other threads hold locks would have the child
    // wait on them.
    static std::unique_ptr<BoundedChild> start(const std::vector<std::string>& argv);
    // Kills a child still running; one not ended at once goes to the reaper.
    ~BoundedChild();
    BoundedChild(const BoundedChild&) = delete;
    BoundedChild& operator=(const BoundedChild&) = delete;

    // Sends `request` whole; false when the child is gone.
    bool send(std::string_view request);
    // Reads what the child writes, into `out`, until `whole` says it is or
    // the child closes its end. The first byte may take `first` (a program
    // starting on a busy machine), each next one `bound` from the last.
    // `cancelled` is asked about every 100 ms.
    End read(std::string& out, std::chrono::milliseconds first, std::chrono::milliseconds bound,
             const std::function<bool()>& cancelled, const std::function<bool(const std::string&)>& whole);

private:
    BoundedChild(pid_t pid, int pidfd, int socket) : pid_(pid), pidfd_(pidfd), socket_(socket) {}
    // Ends it within `bound` or kills it and leaves it to the reaper.
    void end(std::chrono::milliseconds bound);

    pid_t pid_ = -1;
    int pidfd_ = -1;
    int socket_ = -1;
    bool reaped_ = false;
};

}  // namespace kestrova
