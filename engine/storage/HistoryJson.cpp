/*
 * Reads single times, byte counts and texts from parsed JSON. The readers that take a key find the
 * member and pass it to the plain reader, so both share one range check.
 */
#include "engine/storage/HistoryJson.h"

namespace kestrova::HistoryJson {

namespace {
template <typename T>
bool into(const std::optional<T>& value, T& out) {
    if (!value) return false;
    out = *value;
    return true;
}
}  // namespace

bool time(const In& value, Date& out) {
    const auto t = StrictJson::number(value);
    return t && *t >= 0 && *t <= kLatestTime && into(t, out);
}

// Both ends are allowed: 2^60 passes, 2^60 + 1 fails. Two such counts add up to at most 2^61, well
// within 64 bits.
bool bytes(const In& value, std::int64_t& out) {
    const auto n = StrictJson::integer(value);
    return n && *n >= 0 && *n <= kMostBytes && into(n, out);
}
bool text(const In& value, std::string& out) { return into(StrictJson::text(value), out); }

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
