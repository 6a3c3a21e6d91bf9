/*
 * Stalls an opening with a fanotify permission event: the kernel holds the opener until an answer
 * is written to the group. The constructor sets the mark, waitForOpening() takes one event and
 * keeps its descriptor, and release() answers it.
 */
#include "tests/support/HeldOpen.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <unistd.h>

namespace kestrova::test {

HeldOpen::HeldOpen(const std::string& path)
    : group_(::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC)) {
    if (group_ >= 0 &&
        ::fanotify_mark(group_, FAN_MARK_ADD, FAN_OPEN_PERM | FAN_ONDIR, AT_FDCWD, path.c_str()) != 0) {
        ::close(group_);
        group_ = -1;
    }
}

bool HeldOpen::waitForOpening(int orEnd) {
    pollfd ready[2] = {{group_, POLLIN, 0}, {orEnd, POLLIN, 0}};
    // When both descriptors are ready, the waiting opening wins over `orEnd`.
    if (::poll(ready, orEnd >= 0 ? 2 : 1, 30'000) < 1 || !(ready[0].revents & POLLIN)) return false;
    fanotify_event_metadata event{};
    if (::read(group_, &event, sizeof event) != sizeof event) return false;
    waiting_ = event.fd;
    return waiting_ >= 0;
}

void HeldOpen::release() {
    if (waiting_ >= 0) {
        const fanotify_response allow{waiting_, FAN_ALLOW};
        (void)!::write(group_, &allow, sizeof allow);
        ::close(waiting_);
        waiting_ = -1;
    }
    // Closing the group also lets through openings that were never read.
    if (group_ >= 0) ::close(group_);
    group_ = -1;
}

}  // namespace kestrova::test
