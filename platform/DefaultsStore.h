#pragma once

#include "platform/HeldFolder.h"

#include <cstdint>
#include <functional>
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
// Entries this program cannot read are written back as they were; a file
// that cannot be read at all is renamed to "<name>.corrupt-<unix time>"
// before the first change replaces it. Safe to use from several threads.
// One kept in a held folder is read and written only through it: while its
// home is away nothing is read from or written into what stands there, and
// the changes wait in memory, saved whole once that home is back.
class DefaultsStore {
public:
    // `now`: seconds since 1970 for the name of a file set aside.
    explicit DefaultsStore(std::string filePath, std::function<double()> now = {});
    // The file `name` in `folder`.
    DefaultsStore(HeldFolder folder, const std::string& name, std::function<double()> now = {});

    const std::string& filePath() const { return path_; }

    std::optional<DefaultsValue> value(const std::string& key);
    std::optional<bool> boolean(const std::string& key);
    std::optional<std::int64_t> integer(const std::string& key);
    std::optional<std::string> string(const std::string& key);
    std::optional<DefaultsData> data(const std::string& key);

    // False when the file could not be written (the value is kept in memory).
    bool set(const std::string& key, DefaultsValue value);
    bool remove(const std::string& key);

    // Whether a change waits in memory for its home to be back.
    bool unsaved();
    // Saves what waits; true when nothing waits any more.
    bool save();
    // Told whenever a save finds the home away, so the owner can save again
    // soon (with the store's lock held: it must not use the store); empty:
    // nobody.
    void onHeldBack(std::function<void()> fn);

private:
    void loadLocked();
    bool saveLocked();
    void forgetForeign(const std::string& key);
    void applyLocked(const std::string& key, std::optional<DefaultsValue> value);

    std::string path_;
    std::optional<HeldFolder> folder_;
    std::string name_;
    bool dirty_ = false;  // a change not written yet
    std::function<void()> heldBack_;
    // Changes made while the file could not be read yet (its home away at
    // the start), laid over what it holds once it is.
    std::vector<std::pair<std::string, std::optional<DefaultsValue>>> unread_;
    std::function<double()> now_;
    std::mutex mutex_;
    bool loaded_ = false;
    bool unreadable_ = false;  // the file there is not ours to replace yet
    std::vector<std::pair<std::string, DefaultsValue>> values_;
    std::vector<std::pair<std::string, std::string>> foreign_;  // key -> its JSON text, kept as found
};

}  // namespace kestrova
