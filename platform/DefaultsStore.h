#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace kestrova {

// Raw bytes kept apart from text, as the platform's data values are.
struct DefaultsData {
    std::vector<std::uint8_t> bytes;
    bool operator==(const DefaultsData&) const = default;
};

using DefaultsValue = std::variant<bool, std::int64_t, double, std::string, DefaultsData>;

// One domain of user defaults, kept as one JSON file: every key maps to an
// object naming its type ({"type": "data", "value": "<base64>"}), so a data
// value never reads back as text. Each change rewrites the file atomically.
// Safe to use from several threads.
class DefaultsStore {
public:
    explicit DefaultsStore(std::string filePath);

    const std::string& filePath() const { return path_; }

    std::optional<DefaultsValue> value(const std::string& key);
    std::optional<bool> boolean(const std::string& key);
    std::optional<std::int64_t> integer(const std::string& key);
    std::optional<std::string> string(const std::string& key);
    std::optional<DefaultsData> data(const std::string& key);

    // False when the file could not be written (the value is kept in memory).
    bool set(const std::string& key, DefaultsValue value);
    bool remove(const std::string& key);

private:
    void loadLocked();
    bool saveLocked();

    std::string path_;
    std::mutex mutex_;
    bool loaded_ = false;
    std::vector<std::pair<std::string, DefaultsValue>> values_;
};

}  // namespace kestrova
