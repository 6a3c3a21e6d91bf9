#include "platform/DefaultsStore.h"

#include "platform/AtomicFile.h"
#include "platform/SmallFile.h"
#include "platform/StrictJson.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <ctime>

namespace kestrova {

namespace {
constexpr char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string encode64(const std::vector<std::uint8_t>& in) {
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        unsigned v = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
        out += kB64[v >> 18];
        out += kB64[(v >> 12) & 63];
        out += kB64[(v >> 6) & 63];
        out += kB64[v & 63];
    }
    if (i + 1 == in.size()) {
        unsigned v = in[i] << 16;
        out += kB64[v >> 18];
        out += kB64[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == in.size()) {
        unsigned v = (in[i] << 16) | (in[i + 1] << 8);
        out += kB64[v >> 18];
        out += kB64[(v >> 12) & 63];
        out += kB64[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> decode64(const std::string& in) {
    std::vector<std::uint8_t> out;
    unsigned buf = 0;
    int bits = 0;
    for (char c : in) {
        if (c == '=') break;
        const char* p = std::find(kB64, kB64 + 64, c);
        if (p == kB64 + 64) return std::nullopt;
        buf = (buf << 6) | static_cast<unsigned>(p - kB64);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>((buf >> bits) & 0xFF));
        }
    }
    return out;
}

nlohmann::json toJson(const DefaultsValue& v) {
    return std::visit(
        [](const auto& x) -> nlohmann::json {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, bool>)
                return {{"type", "bool"}, {"value", x}};
            else if constexpr (std::is_same_v<T, std::int64_t>)
                return {{"type", "integer"}, {"value", x}};
            else if constexpr (std::is_same_v<T, double>)
                return {{"type", "double"}, {"value", x}};
            else if constexpr (std::is_same_v<T, std::string>)
                return {{"type", "string"}, {"value", x}};
            else
                return {{"type", "data"}, {"value", encode64(x.bytes)}};
        },
        v);
}

std::optional<DefaultsValue> fromJson(const nlohmann::json& j) {
    if (!j.is_object() || !j.contains("type") || !j.contains("value")) return std::nullopt;
    const auto& type = j["type"];
    const auto& value = j["value"];
    if (type == "bool" && value.is_boolean()) return DefaultsValue{value.get<bool>()};
    if (type == "integer")
        if (auto n = StrictJson::integer(value)) return DefaultsValue{*n};
    if (type == "double" && value.is_number()) return DefaultsValue{value.get<double>()};
    if (type == "string" && value.is_string()) return DefaultsValue{value.get<std::string>()};
    if (type == "data" && value.is_string()) {
        auto bytes = decode64(value.get<std::string>());
        if (bytes) return DefaultsValue{DefaultsData{std::move(*bytes)}};
    }
    return std::nullopt;
}
}  // namespace

DefaultsStore::DefaultsStore(std::string filePath, std::function<double()> now)
    : path_(std::move(filePath)), now_(std::move(now)) {
    if (!now_) now_ = [] { return static_cast<double>(std::time(nullptr)); };
}

void DefaultsStore::loadLocked() {
    if (loaded_) return;
    loaded_ = true;
    const auto text = SmallFile::read(path_, SmallFile::kDocumentCap);
    if (!text) {
        // No file is the first start; anything else there is kept.
        struct stat st {};
        unreadable_ = ::lstat(path_.c_str(), &st) == 0;
        return;
    }
    // Bounded in depth: an entry kept is written back by a walk that
    // recurses once per level.
    const auto j = StrictJson::parse(*text);
    if (!j || !j->is_object()) {
        unreadable_ = true;
        return;
    }
    for (auto it = j->begin(); it != j->end(); ++it) {
        if (auto v = fromJson(it.value()))
            values_.emplace_back(it.key(), std::move(*v));
        else
            foreign_.emplace_back(it.key(), it.value().dump());
    }
}

bool DefaultsStore::saveLocked() {
    if (unreadable_) {
        // The change stays in memory until the old file is safe.
        if (!AtomicFile::setAside(path_, static_cast<long long>(std::floor(now_())))) return false;
        unreadable_ = false;
    }
    nlohmann::json j = nlohmann::json::object();
    for (const auto& [k, v] : values_) j[k] = toJson(v);
    for (const auto& [k, text] : foreign_) j[k] = nlohmann::json::parse(text, nullptr, false);
    // Text that is not UTF-8 (a path, say) is stored with replacement
    // characters instead of making dump throw.
    return AtomicFile::write(path_, j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
}

void DefaultsStore::forgetForeign(const std::string& key) {
    std::erase_if(foreign_, [&](const auto& kv) { return kv.first == key; });
}

std::optional<DefaultsValue> DefaultsStore::value(const std::string& key) {
    std::lock_guard lock(mutex_);
    loadLocked();
    for (const auto& [k, v] : values_)
        if (k == key) return v;
    return std::nullopt;
}

template <typename T>
static std::optional<T> as(std::optional<DefaultsValue> v) {
    if (v && std::holds_alternative<T>(*v)) return std::get<T>(*v);
    return std::nullopt;
}

std::optional<bool> DefaultsStore::boolean(const std::string& key) { return as<bool>(value(key)); }
std::optional<std::int64_t> DefaultsStore::integer(const std::string& key) {
    return as<std::int64_t>(value(key));
}
std::optional<std::string> DefaultsStore::string(const std::string& key) {
    return as<std::string>(value(key));
}
std::optional<DefaultsData> DefaultsStore::data(const std::string& key) {
    return as<DefaultsData>(value(key));
}

bool DefaultsStore::set(const std::string& key, DefaultsValue value) {
    std::lock_guard lock(mutex_);
    loadLocked();
    auto it = std::find_if(values_.begin(), values_.end(), [&](const auto& kv) { return kv.first == key; });
    if (it != values_.end())
        it->second = std::move(value);
    else
        values_.emplace_back(key, std::move(value));
    forgetForeign(key);
    return saveLocked();
}

bool DefaultsStore::remove(const std::string& key) {
    std::lock_guard lock(mutex_);
    loadLocked();
    auto it = std::find_if(values_.begin(), values_.end(), [&](const auto& kv) { return kv.first == key; });
    const bool wasForeign = std::any_of(foreign_.begin(), foreign_.end(), [&](const auto& kv) { return kv.first == key; });
    if (it == values_.end() && !wasForeign) return true;
    if (it != values_.end()) values_.erase(it);
    forgetForeign(key);
    return saveLocked();
}

}  // namespace kestrova
