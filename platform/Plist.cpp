/*
 * Turns XML property-list text into a tree of Value objects in one forward pass by recursive
 * descent. read loads a file and hands its text to parse, which runs a Reader over it; document
 * checks the plist wrapper and element builds the value, calling itself for what arrays and
 * dictionaries hold. The Reader's methods share one position, which each expects at the start of
 * its own construct and leaves just past it on success. A failure does not put the position back:
 * it travels up as an empty result and ends the parse, so a partial tree is never returned.
 */
#include "platform/Plist.h"

#include "platform/SmallFile.h"
#include "platform/Utf8.h"

#include <charconv>
#include <fstream>
#include <sstream>

namespace kestrova::Plist {

namespace {

// Bounds the recursion of element, and so the stack a document can use. The plist tag is not
// counted: 64 elements may be open inside one another, the 65th fails the parse.
constexpr int kMaxDepth = 64;  // no runaway nesting

// A small XML reader for property lists: elements, text, entities, CDATA,
// comments, the XML declaration and the DOCTYPE. Anything malformed stops
// the parse.
class Reader {
public:
    // Keeps only a view, so the text must outlive the Reader. The values built own copies of their
    // strings.
    explicit Reader(std::string_view text) : s_(text) {}

    // Accepts exactly one value between the plist tags. An empty plist tag, a second value or text
    // after the closing tag gives none.
    std::optional<Value> document() {
        if (starts("\xEF\xBB\xBF")) pos_ += 3;  // a byte-order mark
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
    // Never passes s_.size(): starts calls substr from here, which throws beyond the end but gives
    // an empty view at it.
    std::size_t pos_ = 0;
    int depth_ = 0;

    static bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    bool starts(std::string_view p) const { return s_.substr(pos_, p.size()) == p; }
    void skipSpace() {
        while (pos_ < s_.size() && blank(s_[pos_])) ++pos_;
    }
    bool skipPast(std::string_view end) {
        auto at = s_.find(end, pos_);
        if (at == std::string_view::npos) return false;
        pos_ = at + end.size();
        return true;
    }
    // Blanks, comments, processing instructions and the DOCTYPE.
    void skipMisc() {
        // An unterminated construct leaves the position on its "<". No result is needed for that:
        // the caller's next tag or end check then fails.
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
        if (!starts("<") || starts("</") || starts("<!") || starts("<?")) return false;
        ++pos_;
        std::size_t b = pos_;
        while (pos_ < s_.size() && s_[pos_] != '>' && s_[pos_] != '/' && !blank(s_[pos_])) ++pos_;
        name = std::string(s_.substr(b, pos_ - b));
        // Attributes (plist version="1.0") are skipped.
        while (pos_ < s_.size() && s_[pos_] != '>') {
            // Only "/" directly before ">" closes the element here, so a slash inside an attribute
            // value is stepped over.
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
        // Also rejects a longer name that merely begins with the expected one: for "string",
        // "</strings>" passes the comparison and stops here at the "s".
        if (!starts(">")) return false;
        ++pos_;
        return true;
    }
    // The range is checked before the cast, which would cut a 64-bit 0x100000041 down to "A".
    static bool appendUtf8(std::string& out, unsigned long c) {
        // Only characters XML allows: no NUL, no surrogate, nothing past U+10FFFF.
        return c != 0 && c <= 0x10FFFF && Utf8::append(out, static_cast<char32_t>(c));
    }
    // One entity or character reference at "&"; false when it is malformed.
    bool entity(std::string& out) {
        auto semi = s_.find(';', pos_);
        if (semi == std::string_view::npos) return false;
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
            // For "&#x41;", ent is "#x41" and digits is "41", read in base 16 as 65, "A". An
            // overflowing number or leftover characters, as in "&#12z;", fail.
            unsigned long cp = 0;
            const bool hex = ent.size() > 1 && (ent[1] == 'x' || ent[1] == 'X');
            std::string_view digits = ent.substr(hex ? 2 : 1);
            auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
            if (digits.empty() || ec != std::errc() || p != digits.data() + digits.size()) return false;
            return appendUtf8(out, cp);
        } else {
            return false;
        }
        return true;
    }
    // Character data up to the next tag: entities decoded, CDATA taken as
    // it is, comments dropped.
    std::optional<std::string> text() {
        std::string out;
        // CDATA and comments also begin with "<", so they must be tested before the plain "<" that
        // ends the text. Running out of input is no error here; the closeTag that follows in
        // simple reports it.
        while (pos_ < s_.size()) {
            if (starts("<![CDATA[")) {
                const std::size_t from = pos_ + 9;
                if (!skipPast("]]>")) return std::nullopt;
                // The 3 is the length of "]]>". For "<![CDATA[a<b]]>" at 0, from is 9 and pos_ is
                // 15, so 3 characters are taken: "a<b".
                out += s_.substr(from, pos_ - 3 - from);
            } else if (starts("<!--")) {
                if (!skipPast("-->")) return std::nullopt;
            } else if (s_[pos_] == '<') {
                break;
            } else if (s_[pos_] == '&') {
                if (!entity(out)) return std::nullopt;
            } else {
                out += s_[pos_++];
            }
        }
        return out;
    }
    // The text content of a simple element whose open tag was read.
    std::optional<std::string> simple(const std::string& name, bool empty) {
        if (empty) return std::string();
        // A nested element ends the text at its "<", and closeTag then fails, so simple elements
        // cannot have children.
        auto t = text();
        if (!t || !closeTag(name)) return std::nullopt;
        return t;
    }
    static std::string_view trimmed(std::string_view t) {
        auto b = t.find_first_not_of(" \t\r\n");
        if (b == std::string_view::npos) return {};
        auto e = t.find_last_not_of(" \t\r\n");
        return t.substr(b, e - b + 1);
    }

    std::optional<Value> element() {
        if (++depth_ > kMaxDepth) return std::nullopt;
        // Lowers the count on every later return, so it measures nesting and not the number of
        // elements: a thousand strings in one top-level array reach depth 2.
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
                // A key without a value fails here, because openTag refuses the "</dict>" it
                // meets.
                auto value = element();
                if (!value) return std::nullopt;
                // A repeated key keeps its last value.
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
            // Both "<true/>" and "<true></true>" are accepted, but nothing may stand between the
            // tags.
            if (!empty && !closeTag(name)) return std::nullopt;
            return Value{name == "true"};
        }
        auto content = simple(name, empty);
        if (!content) return std::nullopt;
        if (name == "string") return Value{std::move(*content)};
        if (name == "integer") {
            // A view into content, which must stay alive while it is used. Strings are returned
            // untrimmed.
            const std::string_view t = trimmed(*content);
            std::int64_t n = 0;
            const char* b = t.data();
            // from_chars takes a leading "-" but no "+", so the plus is stepped over. A number
            // outside 64 bits or with trailing characters fails the whole document.
            if (!t.empty() && t[0] == '+') ++b;
            auto [p, ec] = std::from_chars(b, t.data() + t.size(), n);
            if (t.empty() || ec != std::errc() || p != t.data() + t.size()) return std::nullopt;
            return Value{n};
        }
        if (name == "real") {
            const std::string_view t = trimmed(*content);
            double d = 0;
            auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), d);
            if (t.empty() || ec != std::errc() || p != t.data() + t.size()) return std::nullopt;
            return Value{d};
        }
        // The content has been consumed by now, so parsing continues after it. An empty Value is
        // still a success, and an enclosing dictionary keeps the key.
        if (name == "data" || name == "date") return Value{};  // never read here
        // An unknown element fails the document instead of being skipped, as does a "key" outside
        // a dictionary.
        return std::nullopt;
    }
};

}  // namespace

// The pointer refers into this tree and is valid only while the entry exists.
const Value* Value::at(const std::string& key) const {
    const Dict* d = as<Dict>();
    if (!d) return nullptr;
    auto it = d->find(key);
    return it == d->end() ? nullptr : &it->second;
}

std::optional<Value> parse(std::string_view text) { return Reader(text).document(); }

// An unreadable file and a malformed one both give none; the caller cannot tell them apart.
std::optional<Value> read(const std::string& path) {
    const auto text = SmallFile::read(path, SmallFile::kDocumentCap);
    if (!text) return std::nullopt;
    return parse(*text);
}

}  // namespace kestrova::Plist
