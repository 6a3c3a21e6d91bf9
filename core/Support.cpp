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

PackageDatabase& packages() {
    static PackageDatabase& db = [] () -> PackageDatabase& {
        PackageDatabase& live = PackageDatabase::live();
        live.keepIndexIn(dir() + "/packages.index");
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
