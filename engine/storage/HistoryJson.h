#pragma once

#include "core/Clock.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

// Strict field readers shared by the history file's records: a missing key or
// a value of the wrong type fails the record (and with it the whole file).
namespace kestrova::HistoryJson {

using In = nlohmann::json;           // what the reader parses
using Out = nlohmann::ordered_json;  // what the writer emits, keys in record order

// Times: any finite JSON number (whole seconds read the same as fractions).
bool time(const In& value, Date& out);
// Byte counts: integers in the 64-bit signed range; a whole number written
// with a fraction part ("12.0") reads as that integer.
bool bytes(const In& value, std::int64_t& out);
bool text(const In& value, std::string& out);

// The member `key` of an object, or null when `obj` is no object or lacks it.
const In* member(const In& obj, const char* key);

bool time(const In& obj, const char* key, Date& out);
bool bytes(const In& obj, const char* key, std::int64_t& out);
bool text(const In& obj, const char* key, std::string& out);

// Every item of an array through `readOne(item, value)`; null, a non-array or
// any bad item fails the whole list.
template <typename T, typename F>
bool listFrom(const In* json, std::vector<T>& out, F&& readOne) {
    if (!json || !json->is_array()) return false;
    out.clear();
    out.reserve(json->size());
    for (const auto& item : *json) {
        T value;
        if (!readOne(item, value)) return false;
        out.push_back(std::move(value));
    }
    return true;
}

}  // namespace kestrova::HistoryJson
