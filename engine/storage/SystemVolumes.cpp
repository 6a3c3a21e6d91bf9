/*
 * Turns an APFS listing in property-list form into rows for the system's volumes and a total for
 * the virtual-memory ones. fromDiskUtility passes text on to parseApfsList when the exit status is
 * zero; parseApfsList goes through the containers and their volumes, reading them with small typed
 * accessors that answer null or none for a missing key or a wrong type. Damage inside a container
 * therefore costs a row or that container, while a bad top level gives no result at all.
 */
#include "engine/storage/SystemVolumes.h"

#include "platform/Plist.h"

#include <algorithm>
#include <set>

namespace kestrova {

namespace {

using Plist::Array;
using Plist::Dict;
using Plist::Value;

// Null passes straight through, so a lookup by `at` can be wrapped without a check in between.
const Dict* asDict(const Value* v) { return v ? v->as<Dict>() : nullptr; }
const Array* asArray(const Value* v) { return v ? v->as<Array>() : nullptr; }
// The pointer leads into `d` and lasts only as long as the parsed tree; rows copy what they keep.
const Value* at(const Dict& d, const std::string& key) {
    auto it = d.find(key);
    return it == d.end() ? nullptr : &it->second;
}

// An array of dictionaries; none when it is anything else.
std::optional<std::vector<const Dict*>> dicts(const Value* v) {
    const Array* a = asArray(v);
    if (!a) return std::nullopt;
    std::vector<const Dict*> out;
    for (const auto& e : *a) {
        const Dict* d = asDict(&e);
        if (!d) return std::nullopt;
        out.push_back(d);
    }
    return out;
}

// "Roles" as strings; none when missing or not an array of strings.
std::optional<std::vector<std::string>> roles(const Dict& volume) {
    const Array* a = asArray(at(volume, "Roles"));
    if (!a) return std::nullopt;
    std::vector<std::string> out;
    for (const auto& e : *a) {
        const auto* s = e.as<std::string>();
        if (!s) return std::nullopt;
        out.push_back(*s);
    }
    return out;
}

std::int64_t capacity(const Dict& volume) {
    const Value* v = at(volume, "CapacityInUse");
    if (!v) return 0;
    if (const auto* n = v->as<std::int64_t>()) return *n;
    if (const auto* d = v->as<double>()) {
        // `*d == *d` is false only for NaN. The limits lie just inside the 64-bit range (about
        // 9.22e18), because casting a double beyond it is undefined.
        if (!(*d == *d) || *d >= 9.2e18 || *d <= -9.2e18) return 0;
        return static_cast<std::int64_t>(*d);
    }
    return 0;
}

const char* roleTitle(const std::string& role) {
    static const std::pair<const char*, const char*> table[] = {
        {"System", "The system"},  {"Preboot", "Startup files"}, {"Recovery", "Recovery"},
        {"Update", "Update data"}, {"xART", "Security data"},    {"Hardware", "Firmware data"},
    };
    for (const auto& [r, title] : table)
        if (role == r) return title;
    return nullptr;
}

}  // namespace

std::optional<SystemVolumes> SystemVolumes::parseApfsList(std::string_view plist) {
    auto root = Plist::parse(plist);
    const Dict* top = asDict(root ? &*root : nullptr);
    if (!top) return std::nullopt;
    auto containers = dicts(at(*top, "Containers"));
    if (!containers) return std::nullopt;

    SystemVolumes result;
    for (const Dict* container : *containers) {
        // A malformed volume list becomes an empty one, so the container fails the role test below
        // and the parse goes on with the next.
        auto volumes = dicts(at(*container, "Volumes")).value_or(std::vector<const Dict*>{});
        // Roles are pooled over the container, since Data and System may sit on different volumes.
        std::set<std::string> all;
        for (const Dict* v : volumes)
            if (auto r = roles(*v)) all.insert(r->begin(), r->end());
        // Only the container of a bootable system.
        if (!all.contains("Data") || !all.contains("System")) continue;
        for (const Dict* v : volumes) {
            const auto r = roles(*v).value_or(std::vector<std::string>{});
            const std::int64_t size = capacity(*v);
            if (std::find(r.begin(), r.end(), "VM") != r.end()) result.vm += size;
            // The first role with a title settles the volume, even at size 0, so it gives at most
            // one row: roles Preboot and Update make one "Startup files" row. VM has no title and
            // counts only in `vm`.
            for (const auto& role : r) {
                const char* title = roleTitle(role);
                if (!title) continue;
                if (size > 0) {
                    StorageItem item;
                    item.name = title;
                    item.path = "volume:" + role;
                    item.bytes = size;
                    item.isFolder = true;
                    if (const Value* n = at(*v, "Name"))
                        if (const auto* s = n->as<std::string>()) item.detail = *s;
                    result.macOS.push_back(std::move(item));
                }
                break;
            }
        }
    }
    // Stable, so volumes of equal size keep the order of the listing.
    std::stable_sort(result.macOS.begin(), result.macOS.end(),
                     [](const StorageItem& a, const StorageItem& b) { return a.bytes > b.bytes; });
    return result;
}

std::optional<SystemVolumes> SystemVolumes::fromDiskUtility(int status, std::string_view output) {
    if (status != 0) return std::nullopt;
    return parseApfsList(output);
}

std::optional<SystemVolumes> SystemVolumes::current() { return std::nullopt; }

}  // namespace kestrova
