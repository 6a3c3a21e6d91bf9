/*
 * Reads the process's environment variables into one Environment and keeps it for later callers.
 * read() settles the home folder first, since the XDG fallbacks are built on it, and current()
 * publishes the first finished copy through an atomic pointer. Changes to the variables after that
 * go unseen, except in a forked child, which reads afresh.
 */
#include "core/Environment.h"

#include "platform/DesktopEntries.h"
#include "platform/PathText.h"

#include <pthread.h>
#include <pwd.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <utility>
#include <vector>

namespace kestrova {

namespace {
std::optional<std::string> var(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
}

// An empty value counts as unset: an empty folder would otherwise mean the
// file-system root.
std::optional<std::string> nonEmpty(const char* name) {
    auto v = var(name);
    if (v && v->empty()) return std::nullopt;
    return v;
}

std::string passwordHome() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when it has no limit to give, so a fixed size stands in.
    std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd pw{};
    passwd* result = nullptr;
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result && result->pw_dir)
        return result->pw_dir;
    return "/";
}

// A relative path is passed over like an unset or empty one: XDG_CACHE_HOME=cache yields the
// fallback.
std::string absoluteOr(const char* name, const std::string& fallback) {
    auto v = var(name);
    if (v && !v->empty() && v->front() == '/') return *v;
    return fallback;
}
}  // namespace

Environment Environment::read() {
    Environment e;
    auto home = var("HOME");
    e.home = (home && !home->empty() && home->front() == '/') ? *home : passwordHome();
    // Must stay ahead of the XDG lines, which append to e.home.
    e.home = PathText::withoutTrailingSlashes(std::move(e.home));
    e.xdgDataHome = absoluteOr("XDG_DATA_HOME", e.home + "/.local/share");
    e.xdgConfigHome = absoluteOr("XDG_CONFIG_HOME", e.home + "/.config");
    e.xdgCacheHome = absoluteOr("XDG_CACHE_HOME", e.home + "/.cache");
    e.runtimeDir = var("XDG_RUNTIME_DIR");
    e.dryRun = var("KESTROVA_DRYRUN");
    e.logPath = var("BRUSHWHEEL_LOG");
    e.supportOverride = nonEmpty("KESTROVA_SUPPORT");
    e.slowMotion = var("KESTROVA_SLOWMO");
    e.snapshotPath = var("BRUSHWHEEL_SNAPSHOT");
    // Any value turns this on, even an empty one or 0.
    e.debug = var("BW_DEBUG").has_value();
    e.path = var("PATH");
    e.xdgDataDirs = var("XDG_DATA_DIRS").value_or("");
    e.xdgConfigDirs = var("XDG_CONFIG_DIRS").value_or("");
    e.currentDesktop = var("XDG_CURRENT_DESKTOP").value_or("");
    e.messagesLocale = DesktopEntries::messagesLocale(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"),
                                                      std::getenv("LANG"));
    return e;
}

namespace {
// The process's environment once read. A forked child is another process,
// whose environment may be set anew before it reads its own: it forgets the
// parent's copy, which stays, as references to it may.
std::atomic<const Environment*> cached{nullptr};
const int forgetInChild = ::pthread_atfork(nullptr, nullptr, [] { cached.store(nullptr, std::memory_order_relaxed); });
}  // namespace

const Environment& Environment::current() {
    if (const Environment* env = cached.load(std::memory_order_acquire)) return *env;
    // No lock, so a child forked while another thread held one still reads.
    const Environment* fresh = new Environment(read());
    const Environment* first = nullptr;
    // When several threads read at once, one installs its copy. For the others the exchange fails
    // and loads the installed pointer into `first`, so they can delete their own copy, which no
    // caller has seen.
    if (cached.compare_exchange_strong(first, fresh, std::memory_order_acq_rel)) return *fresh;
    delete fresh;
    return *first;
}

// Splits at colons, keeping the order: "X-Foo::GNOME" gives "foo" and "gnome".
std::vector<std::string> Environment::desktopsIn(const std::string& current) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= current.size()) {
        std::size_t end = current.find(':', start);
        if (end == std::string::npos) end = current.size();
        std::string name = current.substr(start, end - start);
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        // Lower-casing came first, so "X-" is caught as well; a bare "X-" ends up empty and is
        // dropped below.
        if (name.rfind("x-", 0) == 0) name.erase(0, 2);
        if (!name.empty()) out.push_back(std::move(name));
        // After the last name this is size + 1, which ends the loop.
        start = end + 1;
    }
    return out;
}

}  // namespace kestrova
