#pragma once

// Reading the files the program stores (history, storage report, defaults)
// by one set of rules. Only .cpp files include this header, so the JSON
// library stays out of every other header.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace kestrova::StrictJson {

using Json = nlohmann::json;

// Arrays and objects nested deeper than this make a file unreadable: what is
// read is walked and written back by code that recurses once per level.
inline constexpr int kMaxDepth = 128;

// None when the text is not one JSON value or nests past kMaxDepth. Each
// value is handled once, as it is read, and nothing is looked at again:
// `touched`, when given, counts what was handled (one per value).
std::optional<Json> parse(std::string_view text, std::size_t* touched = nullptr);
// The member `key` of an object; null when `object` is no object or lacks it.
const Json* member(const Json& object, const char* key);

// Counts and other integers: a JSON integer in the signed 64-bit range, or a
// number with nothing after its point ("12.0" and "1.2e1" read as 12), as
// other JSON writers put whole numbers. A fraction, anything at or past 2^63
// and every non-number are none.
std::optional<std::int64_t> integer(const Json& value);
// Times and other numbers: any finite JSON number.
std::optional<double> number(const Json& value);
std::optional<std::string> text(const Json& value);
std::optional<bool> boolean(const Json& value);

}  // namespace kestrova::StrictJson
