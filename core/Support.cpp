#include "core/Support.h"

#include "core/Environment.h"
#include "platform/DefaultsStore.h"

#include <cstdint>
#include <cstdio>

namespace kestrova::Support {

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

}  // namespace kestrova::Support
