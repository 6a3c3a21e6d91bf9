#pragma once

#include <string>

namespace kestrova::test {

// The next opening of `path` (a file or a folder) waits until the test lets
// it go, as a read from a stalled disk would (a fanotify permission event:
// needs the CAP_SYS_ADMIN a root test run has). The mark is on the entry
// itself, so it holds wherever the entry is moved meanwhile.
class HeldOpen {
public:
    explicit HeldOpen(const std::string& path);
    ~HeldOpen() { release(); }
    HeldOpen(const HeldOpen&) = delete;
    HeldOpen& operator=(const HeldOpen&) = delete;

    bool usable() const { return group_ >= 0; }
    // True once someone's opening waits (about 30 s at most); false as soon
    // as `orEnd` (when given) is readable or closed at its other end, as a
    // pipe from a child that ended is.
    bool waitForOpening(int orEnd = -1);
    // Lets the waiting opening and every later one go on.
    void release();

private:
    int group_ = -1;
    int waiting_ = -1;
};

}  // namespace kestrova::test
