/*
 * Runs a bus monitor program on the session bus with its output in a log file, and reads that log
 * back as messages. The constructor waits for the monitor to take up its role; afterwards saw()
 * polls for text, messages() splits the log and callsTo() reduces messages to the method calls to
 * given destinations.
 */
#include "tests/support/BusMonitor.h"

#include "tests/support/Slurp.h"

#include <unistd.h>
#include <algorithm>

namespace kestrova::test {

namespace {

constexpr int guardMs = 20000;  // against a hang only

// The value of `key=` in a dbus-monitor header line, up to its space or ';'.
std::string field(const std::string& line, const std::string& key) {
    const std::size_t at = line.find(" " + key + "=");
    if (at == std::string::npos) return "";
    const std::size_t start = at + key.size() + 2;
    // For "... interface=a.b; member=Go" the key "interface" gives "a.b". For "member" no ending
    // character follows, so find_first_of gives npos and the huge length takes the rest.
    return line.substr(start, line.find_first_of(" ;\n", start) - start);
}

}  // namespace

BusMonitor::BusMonitor(const std::string& log)
    : log_(log), monitor_(busMonitorProgram, {"--session"}, {}, log) {
    // Becoming a monitor drops its own name: the first thing it prints.
    watching_ = ::access(busMonitorProgram, X_OK) == 0 && monitor_.pid() > 0 && saw("NameLost");
}

// Looks before it sleeps, so words already in the log, even from before the call, return at once.
bool BusMonitor::saw(const std::string& words) const {
    for (int waited = 0;; waited += 10) {
        if (slurp(log_).find(words) != std::string::npos) return true;
        if (waited >= guardMs) return false;
        ::usleep(10000);
    }
}

std::vector<std::string> BusMonitor::messages() const {
    const std::string log = slurp(log_);
    std::vector<std::string> all;
    std::size_t start = 0;
    while (start < log.size()) {
        std::size_t end = log.find('\n', start);
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(start, end - start);
        // An indented or empty line continues the message above it; one before the first header is
        // dropped.
        if (!line.empty() && line[0] != ' ')
            all.push_back(line);
        else if (!all.empty())
            all.back() += "\n" + line;
        start = end + 1;
    }
    return all;
}

std::vector<std::string> callsTo(const std::vector<std::string>& messages, const std::vector<std::string>& destinations) {
    std::vector<std::string> calls;
    for (const auto& m : messages) {
        const std::string destination = field(m, "destination");
        if (m.rfind("method call ", 0) == 0 &&
            std::find(destinations.begin(), destinations.end(), destination) != destinations.end())
            calls.push_back(destination + " " + field(m, "interface") + "." + field(m, "member"));
    }
    return calls;
}

}  // namespace kestrova::test
