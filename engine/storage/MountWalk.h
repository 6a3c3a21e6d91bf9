#pragma once

#include "engine/storage/StoragePlan.h"
#include "engine/storage/StorageWalk.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrova {

// The walk of one unit inside a FUSE or network mount, in a child process
// of the program's own: the kernel lets a signal end a FUSE request only
// until the server has read it, so a thread of ours left inside a mount
// whose server stopped would keep the program from ever ending. The child
// writes its results back; past the bound it is killed and left to a
// reaper.
class MountWalk {
public:
    // The argument that makes the program such a child; nothing else of it runs.
    static constexpr std::string_view childArgument = "--walk-in-mount";
    // Walks inside such mounts run in children of `program` started with
    // childArgument. The program's main sets it; elsewhere (a test binary,
    // which has no such mode) they run on threads of their own.
    static void runIn(std::string program);
    static const std::string& program();  // empty: none set

    // The child's whole work: its request on standard input, what it
    // walked on standard output. Gives the exit status.
    static int serve();

    // A mount as the mount table shows it: the child walks only that mount.
    struct Mount {
        std::string at;            // as the home's paths read
        std::uint64_t id = 0;      // the kernel's mount id
        std::uint64_t device = 0;  // st_dev
    };
    enum class End {
        walked,
        stalled,  // no step ended within the bound, or it ended without its figures: given up
        cancelled,
        elsewhere,  // another mount or none stands there now: nothing walked
        failed,     // no child could be started
    };
    struct Walked {
        End end = End::failed;
        // One, or one for each entry of a unitPerEntry folder.
        std::vector<std::pair<StorageUnit, UnitWalk>> units;
        std::vector<std::string> unreadable;  // folders it could not list
    };
    // Walks `unit` inside `mount` with what of `setup` a walk there reads
    // (no shared blocks, hard links of its own, two threads). A child that
    // answered waits for the next unit.
    static Walked walk(const StorageUnit& unit, const Mount& mount, const StorageWalker::Setup& setup,
                       std::int64_t floor, std::chrono::milliseconds bound,
                       const std::function<bool()>& cancelled);
    // Ends the children waiting for a unit (at a measurement's end).
    static void letIdleGo();
};

}  // namespace kestrova
