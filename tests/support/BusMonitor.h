#pragma once

#include "tests/support/ChildRun.h"

#include <string>
#include <vector>

namespace kestrova::test {

inline constexpr const char* busMonitorProgram = "/usr/bin/dbus-monitor";

// dbus-monitor watching the session bus beside the test, writing what it
// sees to the file `log`; killed and reaped when this goes.
class BusMonitor {
public:
    // Starts it and waits until it watches.
    explicit BusMonitor(const std::string& log);

    // False when it never began to watch (or is not installed).
    bool watching() const { return watching_; }
    // Waits until the log holds `words`; false when a long guard ran out
    // first.
    bool saw(const std::string& words) const;
    // What it saw so far, one message each, in the bus's own order: the line
    // that begins it, then its arguments, indented.
    std::vector<std::string> messages() const;

private:
    std::string log_;
    ProgramBeside monitor_;
    bool watching_ = false;
};

// The method calls among `messages` sent to one of the bus names
// `destinations`, in their order, each as "<destination> <interface>.<member>".
std::vector<std::string> callsTo(const std::vector<std::string>& messages, const std::vector<std::string>& destinations);

}  // namespace kestrova::test
