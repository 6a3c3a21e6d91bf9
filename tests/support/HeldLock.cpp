/*
 * Keeps an flock in a forked child. Over one pipe the child reports whether it got the lock; the
 * other keeps it alive until the parent closes its end.
 */
#include "tests/support/HeldLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kestrova::test {

HeldLock::HeldLock(const std::string& path) {
    int ready[2], hold[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) return;
    if (::pipe2(hold, O_CLOEXEC) != 0) {
        ::close(ready[0]);
        ::close(ready[1]);
        return;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        ::close(hold[1]);
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        const char ok = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 1 : 0;
        (void)!::write(ready[1], &ok, 1);
        char c;
        while (::read(hold[0], &c, 1) > 0) {
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(hold[0]);
    char ok = 0;
    // A child that dies before reporting gives end of file here, as the parent's own write end is
    // already closed.
    const bool told = child > 0 && ::read(ready[0], &ok, 1) == 1;
    ::close(ready[0]);
    child_ = child;
    hold_ = hold[1];
    if (!told || !ok) release();
}

void HeldLock::release() {
    // Closing comes before waitpid(), as the child exits only at this pipe's end of file.
    if (hold_ >= 0) ::close(hold_);
    hold_ = -1;
    if (child_ > 0) ::waitpid(child_, nullptr, 0);
    child_ = -1;
}

}  // namespace kestrova::test
