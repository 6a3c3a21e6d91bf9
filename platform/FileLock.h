#pragma once

#include <functional>
#include <string>

namespace kestrova {

class Folder;

// How long to wait for a lock another process holds: tries without blocking
// every `step` seconds until `seconds` have passed on `now`. The default
// tries once and never waits, as the UI thread must; `now` and `sleep`
// default to the steady clock and a real sleep.
struct LockWait {
    double seconds = 0;
    double step = 0.05;
    std::function<double()> now;
    std::function<void(double)> sleep;
};

// An exclusive advisory lock (flock) on a lock file, held for the object's
// life. Writers of one shared file take it around their read-merge-write, so
// no writer's update is lost to another's stale copy. A lock file that cannot
// be made leaves the lock not held; the caller decides whether to go on. A
// lock still held by another after the wait leaves it not held and busy.
class FileLock final {
public:
    explicit FileLock(const std::string& path, const LockWait& wait = {});
    // The lock file `name` of the open folder `folder`.
    FileLock(const Folder& folder, const std::string& name, const LockWait& wait = {});
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool held() const { return held_; }
    bool busy() const { return busy_; }

private:
    void take(int folderFd, const std::string& name, const LockWait& wait);

    int fd_ = -1;
    bool held_ = false;
    bool busy_ = false;
};

}  // namespace kestrova
