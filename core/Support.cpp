#include "core/Support.h"

#include "core/Environment.h"
#include "platform/DefaultsStore.h"
#include "platform/PackageDatabase.h"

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
    HeldFolder home, support, cache;
};

Held heldFor(const Environment& env) {
    HeldFolder home = HeldFolder::root(env.home, false);
    HeldFolder support = override(env) ? HeldFolder::root(*override(env), true) : home.below(dir(env));
    HeldFolder cache = home.below(env.xdgCacheHome + "/Kestrova");
    return {std::move(home), std::move(support), std::move(cache)};
}

const Held& processHeld() {
    static const Held held = heldFor(Environment::current());
    return held;
}

}  // namespace

const HeldFolder& folder() { return processHeld().support; }
HeldFolder folderOf(const Environment& env) { return heldFor(env).support; }
const HeldFolder& cacheFolder() { return processHeld().cache; }

void retakeFolders() {
    const Held& held = processHeld();
    held.home.retake();
    held.support.retake();
}

PackageDatabase& packages() {
    static PackageDatabase& db = [] () -> PackageDatabase& {
        PackageDatabase& live = PackageDatabase::live();
        live.keepIndexIn(folder(), "packages.index");
        return live;
    }();
    return db;
}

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
    static DefaultsStore suite(defaultsFile());
    return suite;
}

}  // namespace kestrova::Support
