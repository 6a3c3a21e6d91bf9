#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The one reader of XML property lists (bundles' Info.plist, the disk
// utility's listings). Binary property lists are not read.
namespace kestrova::Plist {

struct Value;
using Array = std::vector<Value>;
using Dict = std::map<std::string, Value>;

// One value: a string, an integer, a real, a Boolean, an array or a
// dictionary. Data and dates are never needed and come back as nothing.
struct Value {
    std::variant<std::monostate, std::string, std::int64_t, double, bool, Array, Dict> v;

    // The value as that type, or null when it is another.
    template <typename T>
    const T* as() const {
        return std::get_if<T>(&v);
    }
    // The entry `key` of a dictionary; null when this is no dictionary or
    // has no such key.
    const Value* at(const std::string& key) const;
};

// The document's value; none when the text is not a well-formed property
// list. Entities, character references, CDATA and comments are understood.
std::optional<Value> parse(std::string_view text);
// parse of a file's content; none when it cannot be read.
std::optional<Value> read(const std::string& path);

}  // namespace kestrova::Plist
