#include "engine/cleanup/ScanText.h"

#include <gtest/gtest.h>

#include <locale.h>
#include <wctype.h>

#include <string>

namespace kestrova {
namespace {

TEST(ScanText, CapitalisesTheFirstLetterOfAnyScript) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"thing", "Thing"},
        {"Thing", "Thing"},
        {"1password", "1password"},
        {"élan", "Élan"},  // Latin-1
        {"ÿes", "Ÿes"},    // Latin-1 to Latin Extended-A
        {"łódź", "Łódź"},  // Latin Extended-A, both orders of pairs
        {"ňa", "Ňa"},
        {"žluť", "Žluť"},
        {"ıe", "Ie"},          // dotless i: two bytes become one
        {"ǆungla", "Ǆungla"},  // Latin Extended-B
        {"ɐbc", "Ɐbc"},        // two bytes become three
        {"ωμέγα", "Ωμέγα"},    // Greek
        {"έλα", "Έλα"},
        {"ςx", "Σx"},
        {"яблоко", "Яблоко"},  // Cyrillic
        {"ёлка", "Ёлка"},
        {"ґанок", "Ґанок"},  // Ukrainian, beyond the Russian alphabet
        {"բարև", "Բարև"},    // Armenian
        {"漢字", "漢字"},    // no case
        {"\xF0\x9F\x93\x81x", "\xF0\x9F\x93\x81x"},
        {"\xFFthing", "\xFFthing"},          // not UTF-8: unchanged
        {"\xC3", "\xC3"},                    // cut short
        {"\xC0\xA1x", "\xC0\xA1x"},          // overlong
        {"\xED\xA0\x80x", "\xED\xA0\x80x"},  // a surrogate
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(ScanText::capitalised(in), out) << in;
}

std::string utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// The quick table for common scripts agrees with the C library's mapping
// for every letter of those blocks.
TEST(ScanText, AgreesWithTheLibraryMappingAcrossTheCommonBlocks) {
    const locale_t utf8Locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (!utf8Locale) GTEST_SKIP() << "no C.UTF-8 locale";
    for (const auto& [first, last] :
         {std::pair<char32_t, char32_t>{0x20, 0x24F}, {0x370, 0x3FF}, {0x400, 0x52F}}) {
        for (char32_t c = first; c <= last; ++c) {
            const auto expected = static_cast<char32_t>(::towupper_l(static_cast<wint_t>(c), utf8Locale));
            EXPECT_EQ(ScanText::capitalised(utf8(c) + "x"), utf8(expected) + "x") << std::hex << "U+" << static_cast<unsigned>(c);
        }
    }
    ::freelocale(utf8Locale);
}

}  // namespace
}  // namespace kestrova
