#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// UTF-8 one code point at a time; nothing here touches the file system.
namespace kestrova::Utf8 {

// The code point at byte `i` of `s` and its length in bytes, or none when the
// bytes there are not UTF-8 (overlong forms, surrogates and values past
// U+10FFFF included). `i` must be inside `s`.
std::optional<std::pair<char32_t, std::size_t>> decode(std::string_view s, std::size_t i);

// Appends the code point's UTF-8 bytes; false, appending nothing, for a
// surrogate or a value past U+10FFFF.
bool append(std::string& out, char32_t c);

// The format characters (general category Cf) and the line and paragraph
// separators (U+2028, U+2029, categories Zl and Zp), but for the two joiners
// U+200C and U+200D. In a name they can reverse the text around it (the
// direction controls, the Arabic letter mark), cut it at a line break, or
// hide text no one sees (tags, zero-width spaces), so a name shown to the
// user never holds them raw. The joiners neither reorder nor cut: they shape
// the letters beside them (Persian, the Indic scripts) and hold emoji
// sequences together.
bool isFormatCharacter(char32_t c);

// `s` without its format characters; bytes that are not UTF-8 stay as they are.
std::string withoutFormatCharacters(std::string_view s);

// The line breaks a name may carry into a text: LF, VT, FF, CR and NEL
// (U+0085). The line and paragraph separators are format characters.
bool isLineBreak(char32_t c);

// A name found on the machine as every text shows it, drawn or not (a
// tooltip, a screen reader's name, a notification): format characters left
// out and each line break (CR LF as one) folded to a space, as a drawn line
// does. Bytes that are not UTF-8 stay as they are.
std::string oneLine(std::string_view s);

// What a one-line text makes of the code point `c`, `next` the one after it
// (0 at the end): the rule oneLine follows, for texts held in other forms.
enum class InOneLine { kept, leftOut, space };
InOneLine inOneLine(char32_t c, char32_t next);

// `s` with every byte that does not start valid UTF-8 replaced by U+FFFD.
std::string sanitized(std::string_view s);

}  // namespace kestrova::Utf8
