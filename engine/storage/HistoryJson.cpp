#include "engine/storage/HistoryJson.h"

#include <cmath>
#include <limits>

namespace kestrova::HistoryJson {

bool time(const In& value, Date& out) {
    if (!value.is_number()) return false;
    const double v = value.get<double>();
    if (!std::isfinite(v)) return false;
    out = v;
    return true;
}

bool bytes(const In& value, std::int64_t& out) {
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
        out = static_cast<std::int64_t>(u);
        return true;
    }
    if (value.is_number_integer()) {
        out = value.get<std::int64_t>();
        return true;
    }
    if (value.is_number_float()) {
        const double v = value.get<double>();
        // 2^63 itself is out of range; everything below it converts exactly.
        if (!std::isfinite(v) || v != std::floor(v) || v < -9223372036854775808.0 ||
            v >= 9223372036854775808.0)
            return false;
        out = static_cast<std::int64_t>(v);
        return true;
    }
    return false;
}

bool text(const In& value, std::string& out) {
    if (!value.is_string()) return false;
    out = value.get<std::string>();
    return true;
}

const In* member(const In& obj, const char* key) {
    if (!obj.is_object()) return nullptr;
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

bool time(const In& obj, const char* key, Date& out) {
    const In* v = member(obj, key);
    return v && time(*v, out);
}

bool bytes(const In& obj, const char* key, std::int64_t& out) {
    const In* v = member(obj, key);
    return v && bytes(*v, out);
}

bool text(const In& obj, const char* key, std::string& out) {
    const In* v = member(obj, key);
    return v && text(*v, out);
}

}  // namespace kestrova::HistoryJson
