#pragma once

#include <string>
#include <sys/types.h>

namespace kestrova::test {

// Another process holding an flock on `path` (made when missing) until
// release() or the end of the object, as a stopped writer or a backup tool
// would. The lock is held once the constructor returns.
class HeldLock {
public:
    explicit HeldLock(const std::string& path);
    ~HeldLock() { release(); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

    bool held() const { return child_ > 0; }
    // Ends the holder and waits for it: the lock is free once this returns.
    void release();

private:
    pid_t child_ = -1;
    int hold_ = -1;  // the child holds the lock until this end closes
};

}  // namespace kestrova::test
