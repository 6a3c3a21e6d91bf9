#include "platform/StrictJson.h"

#include <cmath>
#include <limits>

namespace kestrova::StrictJson {

std::optional<Json> parse(std::string_view text) {
    bool tooDeep = false;
    // Past the bound nothing more is built; the parser itself keeps its
    // levels on the heap, so the rest of the text is only checked.
    const Json::parser_callback_t bounded = [&tooDeep](int depth, Json::parse_event_t event, Json&) {
        if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
            depth >= kMaxDepth)
            tooDeep = true;
        return !tooDeep;
    };
    Json json = Json::parse(text.begin(), text.end(), bounded, false);
    if (tooDeep || json.is_discarded()) return std::nullopt;
    return json;
}

const Json* member(const Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::optional<std::int64_t> integer(const Json& value) {
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_float()) {
        const double v = value.get<double>();
        // 2^63 itself is out of range; every whole double below it converts exactly.
        if (!std::isfinite(v) || v != std::floor(v) || v < -9223372036854775808.0 ||
            v >= 9223372036854775808.0)
            return std::nullopt;
        return static_cast<std::int64_t>(v);
    }
    return std::nullopt;
}

std::optional<double> number(const Json& value) {
    if (!value.is_number()) return std::nullopt;
    const double v = value.get<double>();
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<std::string> text(const Json& value) {
    if (!value.is_string()) return std::nullopt;
    return value.get<std::string>();
}

std::optional<bool> boolean(const Json& value) {
    if (!value.is_boolean()) return std::nullopt;
    return value.get<bool>();
}

}  // namespace kestrova::StrictJson
