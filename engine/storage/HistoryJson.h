#pragma once

// The JSON form of "history.json" and its growth report. Only .cpp files
// include this header (it brings in the JSON library).

#include "core/Clock.h"
#include "engine/storage/GrowthRecords.h"
#include "platform/StrictJson.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Field readers of the history's records on the stored files' rules
// (StrictJson): a missing key or a value of the wrong type fails the record
// (and with it the whole file).
namespace kestrova::HistoryJson {

using In = StrictJson::Json;         // what the reader parses
using Out = nlohmann::ordered_json;  // what the writer emits, keys in record order

// Only what the program itself writes reads back: a time from 1970 to the
// end of the year 9999, a byte count from 0 to 2^60 (more than any disk
// holds). Anything else fails the record, so no stored value can overflow a
// sum or a conversion later.
inline constexpr double kLatestTime = 253'402'300'799;
inline constexpr std::int64_t kMostBytes = std::int64_t{1} << 60;

bool time(const In& value, Date& out);
bool bytes(const In& value, std::int64_t& out);
bool text(const In& value, std::string& out);

using StrictJson::member;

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

namespace kestrova {

// The growth report kept inside "history.json". Reading fails on a missing
// key, a wrong type, a bucket number outside 0 to 3, or a shape no scan
// makes: other than 14 days, more than five places in a list.
HistoryJson::Out toJson(const GrowthPlace& place);
HistoryJson::Out toJson(const GrowthDay& day);
HistoryJson::Out toJson(const GrowthReport& report);
bool fromJson(const HistoryJson::In& json, GrowthPlace& out);
bool fromJson(const HistoryJson::In& json, GrowthDay& out);
bool fromJson(const HistoryJson::In& json, GrowthReport& out);

}  // namespace kestrova
