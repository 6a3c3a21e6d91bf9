#include "core/Switches.h"

#include "core/Clock.h"
#include "core/Environment.h"
#include "core/Num.h"
#include "platform/DefaultsStore.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>

namespace kestrova {

namespace DryRun {
std::optional<std::string> mode() { return Environment::current().dryRun; }
bool on() { return mode().has_value(); }
bool fails() { return mode() && *mode() == "fail"; }

void pause(double seconds) {
    if (!(seconds > 0)) return;
    ::usleep(static_cast<useconds_t>(seconds * 1e6));
}
}  // namespace DryRun

namespace Log {
std::optional<std::string> path() { return Environment::current().logPath; }

void note(const std::string& message) {
    const auto& p = path();
    if (!p) return;
    const std::string line = Num::fixed(SystemClock::shared().now(), 2) + " " + message + "\n";
    // Append only: an existing log is never replaced, whatever happens.
    int fd = ::open(p->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    const char* data = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    ::close(fd);
}
}  // namespace Log

namespace Support {
std::optional<std::string> override() { return Environment::current().supportOverride; }
bool testing() { return override().has_value(); }

std::string dir() {
    if (auto o = override()) return *o;
    return Environment::current().xdgDataHome + "/Kestrova";
}

std::string legacyDir() { return Environment::current().xdgDataHome + "/Brush Wheel"; }

std::string suiteName(const std::string& folder) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (unsigned char c : folder) {
        hash ^= c;
        hash *= 1099511628211ULL;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(hash));
    return std::string(kBundleIdentifier) + ".testing-" + hex;
}

namespace {
std::string storePath(const std::string& domain) {
    return Environment::current().xdgConfigHome + "/Kestrova/" + domain + ".json";
}
}  // namespace

DefaultsStore& standardDefaults() {
    static DefaultsStore store(storePath(kBundleIdentifier));
    return store;
}

DefaultsStore& defaults() {
    if (!testing()) return standardDefaults();
    static DefaultsStore suite(storePath(suiteName(*override())));
    return suite;
}
}  // namespace Support

}  // namespace kestrova
