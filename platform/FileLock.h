#pragma once

#include <string>

namespace kestrova {

// An exclusive advisory lock (flock) on a lock file, held for the object's
// life. Writers of one shared file take it around their read-merge-write, so
// no writer's update is lost to another's stale copy. A lock file that cannot
// be made leaves the lock not held; the caller decides whether to go on.
class FileLock final {
public:
    explicit FileLock(const std::string& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool held() const { return held_; }

private:
    int fd_ = -1;
    bool held_ = false;
};

}  // namespace kestrova
