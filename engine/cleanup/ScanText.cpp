#include "engine/cleanup/ScanText.h"

#include <locale.h>
#include <wctype.h>

namespace kestrova::ScanText {

namespace {

// The code point at the start of `s` and its length in bytes; length 0 when
// the bytes are no valid UTF-8 (overlong forms and surrogates included).
std::size_t decode(const std::string& s, char32_t& cp) {
    if (s.empty()) return 0;
    const auto b0 = static_cast<unsigned char>(s[0]);
    std::size_t n = 0;
    char32_t min = 0;
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    } else if ((b0 & 0xE0) == 0xC0) {
        n = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        n = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        n = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (s.size() < n) return 0;
    for (std::size_t i = 1; i < n; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

std::string encode(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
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
    return out;
}

// The upper case of the letters folder names use most: Latin-1, Latin
// Extended-A, Greek and Russian-alphabet Cyrillic. 0 for anything else.
char32_t upperByTable(char32_t c) {
    if (c >= 'a' && c <= 'z') return c - 0x20;
    if (c < 0x80) return c;
    if (c == 0xB5) return 0x39C;  // micro sign -> capital mu
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
    if (c == 0xFF) return 0x178;
    if (c >= 0x100 && c <= 0x17F) {
        if (c == 0x131) return 'I';  // dotless i
        if (c == 0x17F) return 'S';  // long s
        if (c == 0x149) return c;    // no one-letter upper case
        // Pairs: upper case first, except in two runs where it comes second.
        const bool upperOdd = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        return (c % 2 == 1) != upperOdd ? c - 1 : c;
    }
    if (c >= 0x3B1 && c <= 0x3CB) return c == 0x3C2 ? 0x3A3 : c - 0x20;  // final sigma -> sigma
    if (c == 0x3AC) return 0x386;
    if (c >= 0x3AD && c <= 0x3AF) return c - 0x25;
    if (c == 0x3CC) return 0x38C;
    if (c == 0x3CD || c == 0x3CE) return c - 0x3F;
    if (c >= 0x430 && c <= 0x44F) return c - 0x20;
    if (c >= 0x450 && c <= 0x45F) return c - 0x50;
    return 0;
}

char32_t upper(char32_t c) {
    if (const char32_t u = upperByTable(c)) return u;
    // Every other script: the C library's mapping under a fixed UTF-8
    // locale, made once, so the user's locale never changes a name.
    static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (!utf8) return c;
    return static_cast<char32_t>(::towupper_l(static_cast<wint_t>(c), utf8));
}

}  // namespace

std::string capitalised(std::string s) {
    char32_t first = 0;
    const std::size_t n = decode(s, first);
    if (n == 0) return s;
    const char32_t up = upper(first);
    if (up == first) return s;
    std::string out = encode(up);
    out.append(s, n, std::string::npos);
    return out;
}

}  // namespace kestrova::ScanText
