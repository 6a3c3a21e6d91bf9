#pragma once

#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kestrova::test {

// A copy of a program left running in the background, killed and reaped
// when the test lets go of it. Its environment is the test's own without
// the desktop and support variables, plus `env`; standard output goes to
// `outPath` when given.
class RunningCopy {
public:
    RunningCopy(const std::string& program, const std::vector<std::string>& args,
                const std::map<std::string, std::string>& env, const std::string& outPath = "");
    ~RunningCopy() { stop(); }
    RunningCopy(const RunningCopy&) = delete;
    RunningCopy& operator=(const RunningCopy&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // True once it has ended by itself (it is reaped then).
    bool exited();
    // Sends it `signal` and waits for its end (polled, about 30 s at most);
    // its wait status, or none when it still runs.
    std::optional<int> endWith(int signal) {
        send(signal);
        return waitForEnd();
    }
    void send(int signal);
    // True once `signal` is no longer pending (polled, about 30 s at most):
    // a thread has taken it, so the same signal sent next is a delivery of
    // its own.
    bool delivered(int signal);
    std::optional<int> waitForEnd();
    void stop();

private:
    pid_t pid_ = -1;
};

// Polls a running program's log (its real progress, not a timer): true once
// `text` appears `times` times, false after about 30 s.
bool waitForLog(const std::string& path, const std::string& text, int times = 1);

}  // namespace kestrova::test
