/*
 * Decodes and encodes single code points and builds the text filters on them. The filters share
 * one walk: decode at the current byte, judge the code point, then move on by its length, or by
 * one byte where decoding failed. They differ in what becomes of such a byte: sanitized replaces
 * it, the others copy it through.
 */
#include "platform/Utf8.h"

namespace kestrova::Utf8 {

bool isFormatCharacter(char32_t c) {
    // Unicode 15's Cf, Zl and Zp.
    struct Range {
        char32_t first, last;
    };
    static constexpr Range ranges[] = {
        {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
        {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200B},   {0x200E, 0x200F},
        {0x2028, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},
        {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A},
        {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
    };
    // The ranges must stay sorted and apart, as this test and the loop rely on it.
    if (c < ranges[0].first) return false;  // most text, at once
    // The first range ending at or after c decides: U+200C passes 200B, stops at 200E to 200F and
    // lies below it, so it is no format character.
    for (const Range& r : ranges)
        if (c <= r.last) return c >= r.first;
    return false;
}

std::optional<std::pair<char32_t, std::size_t>> decode(std::string_view s, std::size_t i) {
    // Plain char may be signed, which would make bytes from 0x80 up negative.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = byte(i);
    if (c < 0x80) return std::make_pair(char32_t{c}, std::size_t{1});
    std::size_t len = 0;
    char32_t cp = 0;
    // The lead byte gives the length and the top bits, each later byte six more: E2 82 AC starts
    // as 0x2, becomes 0x82, then 0x20AC.
    if ((c & 0xE0) == 0xC0) {
        len = 2;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4;
        cp = c & 0x07;
    }
    // A length of 0 means a stray continuation byte or a lead from 0xF8 up; the other test keeps
    // the loop inside the text.
    if (len == 0 || i + len > s.size()) return std::nullopt;
    for (std::size_t k = 1; k < len; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return std::nullopt;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // An overlong form has a value that fits fewer bytes: C0 AF decodes to 0x2F, below 0x80, and
    // is refused.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
        (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
        return std::nullopt;
    return std::make_pair(cp, len);
}

bool append(std::string& out, char32_t c) {
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return false;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        // U+00E9 gives C3 (0xC0 with 3) and A9 (0x80 with 0x29).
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
    return true;
}

std::string withoutFormatCharacters(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto cp = decode(s, i);
        const std::size_t n = cp ? cp->second : 1;
        if (!cp || !isFormatCharacter(cp->first)) out.append(s.substr(i, n));
        i += n;
    }
    return out;
}

bool isLineBreak(char32_t c) { return c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == 0x85; }

InOneLine inOneLine(char32_t c, char32_t next) {
    // CR LF is one break: the LF that follows folds it.
    if (c == '\r' && next == '\n') return InOneLine::leftOut;
    if (isLineBreak(c)) return InOneLine::space;
    return isFormatCharacter(c) ? InOneLine::leftOut : InOneLine::kept;
}

std::string oneLine(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto cp = decode(s, i);
        const std::size_t n = cp ? cp->second : 1;
        // One raw byte is enough: next is compared with LF alone, and LF is a single byte in
        // UTF-8.
        const char32_t next = i + n < s.size() ? static_cast<unsigned char>(s[i + n]) : 0;
        const InOneLine fate = cp ? inOneLine(cp->first, next) : InOneLine::kept;
        if (fate == InOneLine::space)
            out += ' ';
        else if (fate == InOneLine::kept)
            out.append(s.substr(i, n));
        i += n;
    }
    return out;
}

std::string sanitized(std::string_view s) {
    static constexpr std::string_view replacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        if (const auto cp = decode(s, i)) {
            out.append(s.substr(i, cp->second));
            i += cp->second;
        } else {
            out.append(replacement);
            // Moving on by one byte lets decoding resume at the next valid start: E2 82 41 gives
            // two replacements, then "A".
            ++i;
        }
    }
    return out;
}

}  // namespace kestrova::Utf8
