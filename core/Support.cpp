/*
 * Works out where the application keeps its files and hands out held folders and stores for them.
 * heldFor() turns an environment into a set of four folders, and processHeld() keeps one such set
 * for the process. folder() and retakeFolders() use that kept set; the home, config and autostart
 * accessors use it only when their environment names the same folders, and otherwise build a new
 * one. The defaults stores and the package index are set up on first use, inside those folders.
 */
#include "core/Support.h"

#include "core/Environment.h"
#include "platform/DefaultsStore.h"
#include "platform/PackageDatabase.h"

#include <atomic>
#include <cstdint>
#include <cstdio>

namespace kestrova::Support {

std::optional<std::string> override(const Environment& env) { return env.supportOverride; }
bool testing(const Environment& env) { return override(env).has_value(); }

std::string dir(const Environment& env) {
    if (auto o = override(env)) return *o;
    return env.xdgDataHome + "/Kestrova";
}

std::string legacyDir(const Environment& env) { return env.xdgDataHome + "/Brush Wheel"; }

namespace {

struct Held {
    HeldFolder home, support, config, autostart;
};

Held heldFor(const Environment& env) {
    HeldFolder home = HeldFolder::root(env.home, false);
    // An override is held as a root of its own, so it need not lie in the home.
    HeldFolder support = override(env) ? HeldFolder::root(*override(env), true) : home.below(dir(env));
    HeldFolder config = home.below(env.xdgConfigHome + "/Kestrova");
    HeldFolder autostart = home.below(env.xdgConfigHome + "/autostart");
    return {std::move(home), std::move(support), std::move(config), std::move(autostart)};
}

// Held once for the process's environment. A forked child that set its
// environment anew (Environment::current) holds its own; the parent's stay,
// as references to them may.
const Held& processHeld() {
    struct ForEnvironment {
        const Environment* env;
        Held held;
    };
    static std::atomic<const ForEnvironment*> cached{nullptr};
    const Environment& env = Environment::current();
    const ForEnvironment* now = cached.load(std::memory_order_acquire);
    if (now && now->env == &env) return now->held;
    const auto* fresh = new ForEnvironment{&env, heldFor(env)};
    // Two threads may both build a set here, but one swap wins. The failed swap loads the winner's
    // pointer into `now`, so the loser drops its own set and both return the same one. A replaced
    // set is not deleted, since callers may still hold references into it.
    if (cached.compare_exchange_strong(now, fresh, std::memory_order_acq_rel)) return fresh->held;
    delete fresh;
    return now->held;
}

// Compares just the four values heldFor() reads, so a copy of the process's environment at another
// address still shares its holds.
bool namesProcessFolders(const Environment& env) {
    const Environment& process = Environment::current();
    return env.home == process.home && env.xdgDataHome == process.xdgDataHome &&
           env.xdgConfigHome == process.xdgConfigHome && env.supportOverride == process.supportOverride;
}

}  // namespace

const HeldFolder& folder() { return processHeld().support; }
HeldFolder folderOf(const Environment& env) { return heldFor(env).support; }

HeldFolder homeFolder(const Environment& env) {
    return namesProcessFolders(env) ? processHeld().home : heldFor(env).home;
}

HeldFolder configFolder(const Environment& env) {
    return namesProcessFolders(env) ? processHeld().config : heldFor(env).config;
}

HeldFolder autostartFolder(const Environment& env) {
    return namesProcessFolders(env) ? processHeld().autostart : heldFor(env).autostart;
}

void retakeFolders() {
    const Held& held = processHeld();
    held.home.retake();
    held.support.retake();
    held.config.retake();
    held.autostart.retake();
}

PackageDatabase& packages() {
    // The static's initializer runs once, even with several threads calling, so the index has its
    // place before any caller gets the database.
    static PackageDatabase& db = []() -> PackageDatabase& {
        PackageDatabase& live = PackageDatabase::live();
        live.keepIndexIn(folder(), "packages.index");
        return live;
    }();
    return db;
}

std::string suiteName(const std::string& folder) {
    std::uint64_t hash = 14695981039346656037ULL;
    // Unsigned bytes keep characters above 127 from being sign-extended into the hash; the product
    // wraps at 64 bits. The folder "a" gives af63dc4c8601ec8c.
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
    static DefaultsStore store(configFolder(), std::string(kBundleIdentifier) + ".json");
    return store;
}

DefaultsStore& defaults() {
    if (!testing()) return standardDefaults();
    // Named at the first call that gets here; a later override does not rename it.
    static DefaultsStore suite(configFolder(), suiteName(*override()) + ".json");
    return suite;
}

}  // namespace kestrova::Support
