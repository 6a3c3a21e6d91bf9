/*
 * Answers the switches read from the environment and carries out what they ask for: pretend mode
 * with its pauses, the diagnostic log, and the choice of support folder and defaults store. Most
 * functions only derive a value from the Environment passed in. The defaults stores are the
 * exception: each is built once, on first use, from the current environment and then kept.
 */
#include "core/Switches.h"

#include "core/Clock.h"
#include "core/Environment.h"
#include "core/Num.h"
#include "platform/DefaultsStore.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <thread>

namespace kestrova {

namespace DryRun {
std::optional<std::string> mode(const Environment& env) { return env.dryRun; }
bool on(const Environment& env) { return mode(env).has_value(); }
// No mode at all compares unequal to the text, so this is false when pretend mode is off.
bool fails(const Environment& env) { return mode(env) == "fail"; }

void pause(double seconds) {
    pauseWith(seconds, [](std::chrono::microseconds t) { std::this_thread::sleep_for(t); });
}

void pauseWith(double seconds, const std::function<void(std::chrono::microseconds)>& sleep) {
    // Written as a negation so that NaN returns here too, before the cast below.
    if (!(seconds > 0)) return;
    // 0.25 seconds becomes 250000 microseconds; the fraction of a microsecond is cut off.
    sleep(std::chrono::microseconds(static_cast<std::int64_t>(seconds * 1e6)));
}
}  // namespace DryRun

namespace Log {
std::optional<std::string> path(const Environment& env) { return env.logPath; }

void note(const std::string& message, const Environment& env) {
    const auto& p = path(env);
    if (!p) return;
    // The line is put together first so that one append normally carries it whole.
    const std::string line = Num::fixed(SystemClock::shared().now(), 2) + " " + message + "\n";
    // Append only: an existing log is never replaced, whatever happens.
    int fd = ::open(p->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    const char* data = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        ssize_t n = ::write(fd, data, left);
        // A signal interrupted the call before anything was written, so the same bytes are tried
        // again.
        if (n < 0 && errno == EINTR) continue;
        // On other errors the rest of the line is dropped; logging never fails its caller.
        if (n <= 0) break;
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    ::close(fd);
}
}  // namespace Log

namespace Support {
std::optional<std::string> override(const Environment& env) { return env.supportOverride; }
bool testing(const Environment& env) { return override(env).has_value(); }

std::string dir(const Environment& env) {
    if (auto o = override(env)) return *o;
    return env.xdgDataHome + "/Kestrova";
}

std::string legacyDir(const Environment& env) { return env.xdgDataHome + "/Brush Wheel"; }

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
std::string storePath(const std::string& domain, const Environment& env) {
    return env.xdgConfigHome + "/Kestrova/" + domain + ".json";
}
}  // namespace

std::string defaultsFile(const Environment& env) {
    return storePath(testing(env) ? suiteName(*override(env)) : kBundleIdentifier, env);
}

DefaultsStore& standardDefaults() {
    static DefaultsStore store(storePath(kBundleIdentifier, Environment::current()));
    return store;
}

DefaultsStore& defaults() {
    if (!testing()) return standardDefaults();
    // testing() held just above, so defaultsFile() names the suite's file here, fixed from this
    // first call on.
    static DefaultsStore suite(defaultsFile());
    return suite;
}
}  // namespace Support

}  // namespace kestrova
