#include "engine/cleanup/ScanText.h"

#include "platform/Utf8.h"

#include <locale.h>
#include <wctype.h>

namespace kestrova::ScanText {

namespace {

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
    if (s.empty()) return s;
    const auto first = Utf8::decode(s, 0);
    if (!first) return s;
    const char32_t up = upper(first->first);
    std::string out;
    if (up == first->first || !Utf8::append(out, up)) return s;
    out.append(s, first->second, std::string::npos);
    return out;
}

}  // namespace kestrova::ScanText
