/*
 * Keeps typed settings in memory and rewrites their whole JSON file after a change. The value,
 * set, remove, save, unsaved and onHeldBack calls take mutex_, and the Locked helpers rely on it
 * being held. loadLocked fills values_ and foreign_ once; until it can, set and remove queue their
 * changes in unread_. saveLocked tries the load again before it writes, so queued changes are
 * merged with what the file holds. dirty_ stays true until a write succeeds, which lets save retry
 * later.
 */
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

// Three bytes become four characters, and a rest of one or two bytes is padded with '='. The
// single byte 0x4D gives 19 and 16, so "TQ=="; 0x4D 0x61 gives "TWE=".
std::string encode64(const std::vector<std::uint8_t>& in) {
    std::string out;
    std::size_t i = 0;
    // Written as i + 2 < size because size() - 2 would wrap round for an input of fewer than two
    // bytes.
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

// Collects six bits per character and emits a byte whenever eight are there. For "TQ==", 19 and 16
// make the twelve bits 1232; shifted right by the four left over, that is 77, or 0x4D. One
// character outside the alphabet, a line break included, refuses the whole value.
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

// The type tag lets fromJson restore the same alternative: a whole double stays a double, and
// bytes stay apart from text. A type added to DefaultsValue needs a branch here and one in
// fromJson, since the last branch takes whatever is left as data.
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
    // Both members must be known to exist, because indexing a const JSON object with a missing key
    // is undefined.
    if (!j.is_object() || !j.contains("type") || !j.contains("value")) return std::nullopt;
    const auto& type = j["type"];
    const auto& value = j["value"];
    if (type == "bool" && value.is_boolean()) return DefaultsValue{value.get<bool>()};
    if (type == "integer")
        if (auto n = StrictJson::integer(value)) return DefaultsValue{*n};
    // is_number also takes a number written without a fraction, so 3 tagged "double" reads as 3.0.
    if (type == "double" && value.is_number()) return DefaultsValue{value.get<double>()};
    if (type == "string" && value.is_string()) return DefaultsValue{value.get<std::string>()};
    if (type == "data" && value.is_string()) {
        auto bytes = decode64(value.get<std::string>());
        if (bytes) return DefaultsValue{DefaultsData{std::move(*bytes)}};
    }
    // An unknown tag, or a value that does not fit its tag, ends here, and loadLocked then keeps
    // the entry as foreign text.
    return std::nullopt;
}
}  // namespace

DefaultsStore::DefaultsStore(std::string filePath, std::function<double()> now)
    : path_(std::move(filePath)), now_(std::move(now)) {
    if (!now_) now_ = [] { return static_cast<double>(std::time(nullptr)); };
}

// The delegated constructor builds path_ from the folder before the body moves that folder into
// folder_.
DefaultsStore::DefaultsStore(HeldFolder folder, const std::string& name, std::function<double()> now)
    : DefaultsStore(folder.path() + "/" + name, std::move(now)) {
    folder_ = std::move(folder);
    name_ = name;
}

// Returning while the home is away leaves loaded_ false, so the next call tries again. Every other
// outcome sets it, and the file is not read a second time.
void DefaultsStore::loadLocked() {
    if (loaded_) return;
    std::optional<std::string> text;
    if (folder_) {
        bool away = false;
        const auto dir = folder_->open(false, &away);
        // Read once its home is back, never from what stands there meanwhile.
        if (!dir && away) return;
        if (dir) {
            text = SmallFile::readAt(dir->fd(), name_, SmallFile::kDocumentCap);
            // No file is the first start; anything else there is kept.
            unreadable_ = !text && dir->has(name_.c_str());
        }
    } else {
        // lstat does not follow links, so even a dangling link at the path counts as something
        // there and is set aside before a write.
        text = SmallFile::read(path_, SmallFile::kDocumentCap);
        struct stat st {};
        unreadable_ = !text && ::lstat(path_.c_str(), &st) == 0;
    }
    loaded_ = true;
    // Bounded in depth: an entry kept is written back by a walk that
    // recurses once per level.
    const auto j = text ? StrictJson::parse(*text) : std::nullopt;
    if (text && (!j || !j->is_object())) unreadable_ = true;
    if (j && j->is_object())
        for (auto it = j->begin(); it != j->end(); ++it) {
            if (auto v = fromJson(it.value()))
                values_.emplace_back(it.key(), std::move(*v));
            else
                foreign_.emplace_back(it.key(), it.value().dump());
        }
    // Replayed in the order they were made and after the file's own entries, so a queued change
    // wins over the file and a later change over an earlier one.
    for (auto& [key, value] : unread_) applyLocked(key, std::move(value));
    unread_.clear();
}

bool DefaultsStore::saveLocked() {
    loadLocked();
    std::optional<Folder> dir;
    // loadLocked leaves loaded_ false only when the home is away, so no second open is needed to
    // know it.
    bool away = !loaded_;
    if (folder_ && loaded_) dir = folder_->open(true, &away);
    if (away) {
        // Nothing goes into a tree that stands in the home's place: the
        // change waits in memory for the home.
        if (heldBack_) heldBack_();
        return false;
    }
    // The folder failed to open for another reason than its home being away; heldBack_ is not
    // called for that.
    if (folder_ && !dir) return false;
    if (unreadable_) {
        // The change stays in memory until the old file is safe.
        const auto seconds = static_cast<long long>(std::floor(now_()));
        // Must succeed before anything is written, or the new file would replace content that was
        // never read. The time is rounded down to whole seconds for the name.
        if (!(dir ? AtomicFile::setAsideIn(*dir, name_, seconds) : AtomicFile::setAside(path_, seconds)))
            return false;
        // Cleared before the write, so a retry after a failed write does not set a file aside
        // again.
        unreadable_ = false;
    }
    nlohmann::json j = nlohmann::json::object();
    for (const auto& [k, v] : values_) j[k] = toJson(v);
    // The text came from dump, so it parses again. Foreign entries are laid over values_, which is
    // why a key may stand in only one of the two lists.
    for (const auto& [k, text] : foreign_) j[k] = nlohmann::json::parse(text, nullptr, false);
    // Text that is not UTF-8 (a path, say) is stored with replacement
    // characters instead of making dump throw.
    const std::string text = j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    const bool written = dir ? AtomicFile::writeIn(*dir, name_, text) : AtomicFile::write(path_, text);
    if (written) dirty_ = false;
    return written;
}

// A missing value means removal. Either way the key's foreign entry goes too; otherwise the next
// save would write the old entry over the new value or bring a removed key back.
void DefaultsStore::applyLocked(const std::string& key, std::optional<DefaultsValue> value) {
    auto it = std::find_if(values_.begin(), values_.end(), [&](const auto& kv) { return kv.first == key; });
    if (!value) {
        if (it != values_.end()) values_.erase(it);
    } else if (it != values_.end()) {
        it->second = std::move(*value);
    } else {
        values_.emplace_back(key, std::move(*value));
    }
    forgetForeign(key);
}

// Also true after a write that failed with the home present, since only a successful write clears
// dirty_.
bool DefaultsStore::unsaved() {
    std::lock_guard lock(mutex_);
    return dirty_;
}

bool DefaultsStore::save() {
    std::lock_guard lock(mutex_);
    return !dirty_ || saveLocked();
}

void DefaultsStore::onHeldBack(std::function<void()> fn) {
    std::lock_guard lock(mutex_);
    heldBack_ = std::move(fn);
}

void DefaultsStore::forgetForeign(const std::string& key) {
    std::erase_if(foreign_, [&](const auto& kv) { return kv.first == key; });
}

// Queued changes are searched newest first. A queued removal matches as well and returns its empty
// value, so the caller sees the key as gone.
std::optional<DefaultsValue> DefaultsStore::value(const std::string& key) {
    std::lock_guard lock(mutex_);
    loadLocked();
    for (auto it = unread_.rbegin(); it != unread_.rend(); ++it)
        if (it->first == key) return it->second;
    for (const auto& [k, v] : values_)
        if (k == key) return v;
    return std::nullopt;
}

// No conversion between types: an integer asked for as a boolean gives none, just like a missing
// key.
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
    if (loaded_)
        applyLocked(key, std::move(value));
    else
        unread_.emplace_back(key, std::move(value));
    dirty_ = true;
    return saveLocked();
}

// A key held nowhere needs no write and counts as success. While the file is unread that cannot be
// known, so the removal is queued for loadLocked to apply.
bool DefaultsStore::remove(const std::string& key) {
    std::lock_guard lock(mutex_);
    loadLocked();
    if (loaded_) {
        const bool held =
            std::any_of(values_.begin(), values_.end(), [&](const auto& kv) { return kv.first == key; }) ||
            std::any_of(foreign_.begin(), foreign_.end(), [&](const auto& kv) { return kv.first == key; });
        if (!held) return true;
        applyLocked(key, std::nullopt);
    } else {
        unread_.emplace_back(key, std::nullopt);
    }
    dirty_ = true;
    return saveLocked();
}

}  // namespace kestrova
