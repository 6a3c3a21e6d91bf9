#include "engine/storage/SystemVolumes.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <memory>
#include <set>
#include <variant>

namespace kestrova {

namespace {

// A parsed property-list value. Only what the listing needs is kept apart:
// strings, integers, reals, Booleans, arrays and dictionaries.
struct Value;
using Array = std::vector<Value>;
using Dict = std::map<std::string, Value>;
struct Value {
    std::variant<std::monostate, std::string, std::int64_t, double, bool, Array, Dict> v;
};

// A small XML reader for property lists: elements, text, entities, comments,
// the XML declaration and the DOCTYPE. Anything malformed stops the parse.
class PlistReader {
public:
    explicit PlistReader(std::string_view text) : s_(text) {}

    std::optional<Value> document() {
        skipMisc();
        std::string name;
        bool empty = false;
        if (!openTag(name, empty) || name != "plist" || empty) return std::nullopt;
        skipMisc();
        auto value = element();
        if (!value) return std::nullopt;
        skipMisc();
        if (!closeTag("plist")) return std::nullopt;
        skipMisc();
        if (pos_ != s_.size()) return std::nullopt;
        return value;
    }

private:
    std::string_view s_;
    std::size_t pos_ = 0;
    int depth_ = 0;

    bool starts(std::string_view p) const { return s_.substr(pos_, p.size()) == p; }
    void skipSpace() {
        while (pos_ < s_.size() &&
               (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r'))
            ++pos_;
    }
    bool skipPast(std::string_view end) {
        auto at = s_.find(end, pos_);
        if (at == std::string_view::npos) return false;
        pos_ = at + end.size();
        return true;
    }
    // Blanks, comments, processing instructions and the DOCTYPE.
    void skipMisc() {
        for (;;) {
            skipSpace();
            if (starts("<?")) {
                if (!skipPast("?>")) return;
            } else if (starts("<!--")) {
                if (!skipPast("-->")) return;
            } else if (starts("<!DOCTYPE")) {
                if (!skipPast(">")) return;
            } else {
                return;
            }
        }
    }
    bool openTag(std::string& name, bool& empty) {
        if (!starts("<") || starts("</")) return false;
        ++pos_;
        std::size_t b = pos_;
        while (pos_ < s_.size() && s_[pos_] != '>' && s_[pos_] != '/' && s_[pos_] != ' ' &&
               s_[pos_] != '\t' && s_[pos_] != '\n' && s_[pos_] != '\r')
            ++pos_;
        name = std::string(s_.substr(b, pos_ - b));
        // Attributes (plist version="1.0") are skipped.
        while (pos_ < s_.size() && s_[pos_] != '>') {
            if (s_[pos_] == '/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '>') {
                pos_ += 2;
                empty = true;
                return !name.empty();
            }
            ++pos_;
        }
        if (pos_ >= s_.size()) return false;
        ++pos_;
        empty = false;
        return !name.empty();
    }
    bool closeTag(std::string_view name) {
        if (!starts("</")) return false;
        pos_ += 2;
        if (s_.substr(pos_, name.size()) != name) return false;
        pos_ += name.size();
        skipSpace();
        if (!starts(">")) return false;
        ++pos_;
        return true;
    }
    // Character data up to the next "<", entities decoded.
    std::optional<std::string> text() {
        std::string out;
        while (pos_ < s_.size() && s_[pos_] != '<') {
            if (s_[pos_] != '&') {
                out += s_[pos_++];
                continue;
            }
            auto semi = s_.find(';', pos_);
            if (semi == std::string_view::npos) return std::nullopt;
            std::string_view ent = s_.substr(pos_ + 1, semi - pos_ - 1);
            pos_ = semi + 1;
            if (ent == "amp")
                out += '&';
            else if (ent == "lt")
                out += '<';
            else if (ent == "gt")
                out += '>';
            else if (ent == "quot")
                out += '"';
            else if (ent == "apos")
                out += '\'';
            else if (!ent.empty() && ent[0] == '#') {
                unsigned long cp = 0;
                const bool hex = ent.size() > 1 && (ent[1] == 'x' || ent[1] == 'X');
                std::string_view digits = ent.substr(hex ? 2 : 1);
                auto [p, ec] =
                    std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
                if (ec != std::errc() || p != digits.data() + digits.size() || cp > 0x10FFFF)
                    return std::nullopt;
                appendUtf8(out, static_cast<char32_t>(cp));
            } else {
                return std::nullopt;
            }
        }
        return out;
    }
    static void appendUtf8(std::string& out, char32_t c) {
        if (c < 0x80)
            out += static_cast<char>(c);
        else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    // The text content of a simple element whose open tag was read.
    std::optional<std::string> simple(const std::string& name, bool empty) {
        if (empty) return std::string();
        auto t = text();
        if (!t || !closeTag(name)) return std::nullopt;
        return t;
    }
    static std::string trimmed(const std::string& t) {
        auto b = t.find_first_not_of(" \t\r\n");
        if (b == std::string::npos) return {};
        auto e = t.find_last_not_of(" \t\r\n");
        return t.substr(b, e - b + 1);
    }

    std::optional<Value> element() {
        if (++depth_ > 64) return std::nullopt;  // no runaway nesting
        struct Leave {
            int& d;
            ~Leave() { --d; }
        } leave{depth_};
        std::string name;
        bool empty = false;
        if (!openTag(name, empty)) return std::nullopt;
        if (name == "dict") {
            Dict d;
            if (empty) return Value{std::move(d)};
            for (;;) {
                skipMisc();
                if (starts("</")) break;
                std::string keyName;
                bool keyEmpty = false;
                if (!openTag(keyName, keyEmpty) || keyName != "key") return std::nullopt;
                auto key = simple(keyName, keyEmpty);
                if (!key) return std::nullopt;
                skipMisc();
                auto value = element();
                if (!value) return std::nullopt;
                d[*key] = std::move(*value);
            }
            if (!closeTag("dict")) return std::nullopt;
            return Value{std::move(d)};
        }
        if (name == "array") {
            Array a;
            if (empty) return Value{std::move(a)};
            for (;;) {
                skipMisc();
                if (starts("</")) break;
                auto value = element();
                if (!value) return std::nullopt;
                a.push_back(std::move(*value));
            }
            if (!closeTag("array")) return std::nullopt;
            return Value{std::move(a)};
        }
        if (name == "true" || name == "false") {
            if (!empty && !closeTag(name)) return std::nullopt;
            return Value{name == "true"};
        }
        auto content = simple(name, empty);
        if (!content) return std::nullopt;
        if (name == "string") return Value{std::move(*content)};
        if (name == "integer") {
            std::string t = trimmed(*content);
            std::int64_t n = 0;
            const char* b = t.data();
            if (!t.empty() && t[0] == '+') ++b;
            auto [p, ec] = std::from_chars(b, t.data() + t.size(), n);
            if (t.empty() || ec != std::errc() || p != t.data() + t.size()) return std::nullopt;
            return Value{n};
        }
        if (name == "real") {
            std::string t = trimmed(*content);
            double d = 0;
            auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), d);
            if (t.empty() || ec != std::errc() || p != t.data() + t.size()) return std::nullopt;
            return Value{d};
        }
        if (name == "data" || name == "date") return Value{};  // never read here
        return std::nullopt;
    }
};

const Dict* asDict(const Value* v) { return v ? std::get_if<Dict>(&v->v) : nullptr; }
const Array* asArray(const Value* v) { return v ? std::get_if<Array>(&v->v) : nullptr; }
const Value* at(const Dict& d, const std::string& key) {
    auto it = d.find(key);
    return it == d.end() ? nullptr : &it->second;
}

// An array of dictionaries; none when it is anything else.
std::optional<std::vector<const Dict*>> dicts(const Value* v) {
    const Array* a = asArray(v);
    if (!a) return std::nullopt;
    std::vector<const Dict*> out;
    for (const auto& e : *a) {
        const Dict* d = asDict(&e);
        if (!d) return std::nullopt;
        out.push_back(d);
    }
    return out;
}

// "Roles" as strings; none when missing or not an array of strings.
std::optional<std::vector<std::string>> roles(const Dict& volume) {
    const Array* a = asArray(at(volume, "Roles"));
    if (!a) return std::nullopt;
    std::vector<std::string> out;
    for (const auto& e : *a) {
        const auto* s = std::get_if<std::string>(&e.v);
        if (!s) return std::nullopt;
        out.push_back(*s);
    }
    return out;
}

std::int64_t capacity(const Dict& volume) {
    const Value* v = at(volume, "CapacityInUse");
    if (!v) return 0;
    if (const auto* n = std::get_if<std::int64_t>(&v->v)) return *n;
    if (const auto* d = std::get_if<double>(&v->v)) {
        if (!(*d == *d) || *d >= 9.2e18 || *d <= -9.2e18) return 0;
        return static_cast<std::int64_t>(*d);
    }
    return 0;
}

const char* roleTitle(const std::string& role) {
    static const std::pair<const char*, const char*> table[] = {
        {"System", "The system"},  {"Preboot", "Startup files"}, {"Recovery", "Recovery"},
        {"Update", "Update data"}, {"xART", "Security data"},    {"Hardware", "Firmware data"},
    };
    for (const auto& [r, title] : table)
        if (role == r) return title;
    return nullptr;
}

}  // namespace

std::optional<SystemVolumes> SystemVolumes::parseApfsList(std::string_view plist) {
    auto root = PlistReader(plist).document();
    const Dict* top = asDict(root ? &*root : nullptr);
    if (!top) return std::nullopt;
    auto containers = dicts(at(*top, "Containers"));
    if (!containers) return std::nullopt;

    SystemVolumes result;
    for (const Dict* container : *containers) {
        auto volumes = dicts(at(*container, "Volumes")).value_or(std::vector<const Dict*>{});
        std::set<std::string> all;
        for (const Dict* v : volumes)
            if (auto r = roles(*v)) all.insert(r->begin(), r->end());
        // Only the container of a bootable system.
        if (!all.contains("Data") || !all.contains("System")) continue;
        for (const Dict* v : volumes) {
            const auto r = roles(*v).value_or(std::vector<std::string>{});
            const std::int64_t size = capacity(*v);
            if (std::find(r.begin(), r.end(), "VM") != r.end()) result.vm += size;
            for (const auto& role : r) {
                const char* title = roleTitle(role);
                if (!title) continue;
                if (size > 0) {
                    StorageItem item;
                    item.name = title;
                    item.path = "volume:" + role;
                    item.bytes = size;
                    item.isFolder = true;
                    if (const Value* n = at(*v, "Name"))
                        if (const auto* s = std::get_if<std::string>(&n->v)) item.detail = *s;
                    result.macOS.push_back(std::move(item));
                }
                break;
            }
        }
    }
    std::stable_sort(result.macOS.begin(), result.macOS.end(),
                     [](const StorageItem& a, const StorageItem& b) { return a.bytes > b.bytes; });
    return result;
}

std::optional<SystemVolumes> SystemVolumes::fromDiskUtility(int status, std::string_view output) {
    if (status != 0) return std::nullopt;
    return parseApfsList(output);
}

std::optional<SystemVolumes> SystemVolumes::current() { return std::nullopt; }

}  // namespace kestrova
