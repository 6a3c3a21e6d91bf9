#include "platform/FileLock.h"

#include "platform/Folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <thread>

namespace kestrova {

namespace {

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// One try that never blocks: 0 taken, else the errno.
int tryLock(int fd) {
    int r = 0;
    do {
        r = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    return r == 0 ? 0 : errno;
}

}  // namespace

FileLock::FileLock(const std::string& path, const LockWait& wait) { take(AT_FDCWD, path, wait); }

FileLock::FileLock(const Folder& folder, const std::string& name, const LockWait& wait) {
    take(folder.fd(), name, wait);
}

void FileLock::take(int folderFd, const std::string& name, const LockWait& wait) {
    // O_NOFOLLOW: a link planted at the lock's name must not make us create
    // or lock a file elsewhere.
    fd_ = ::openat(folderFd, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd_ < 0) return;
    const std::function<double()> now = wait.now ? wait.now : steadySeconds;
    const std::function<void(double)> sleep = wait.sleep ? wait.sleep : [](double s) {
        std::this_thread::sleep_for(std::chrono::duration<double>(s));
    };
    const double until = now() + wait.seconds;
    for (;;) {
        const int error = tryLock(fd_);
        if (error == 0) {
            held_ = true;
            return;
        }
        if (error != EWOULDBLOCK) return;
        if (now() >= until) {
            busy_ = true;
            return;
        }
        sleep(wait.step);
    }
}

FileLock::~FileLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

}  // namespace kestrova
