#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::Text {

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to);
bool startsWith(std::string_view text, std::string_view prefix);
bool endsWith(std::string_view text, std::string_view suffix);
bool contains(std::string_view text, std::string_view part);
std::string join(const std::vector<std::string>& parts, std::string_view separator);
// The parts one after another. GCC 12 warns falsely (-Warray-bounds,
// -Wrestrict) on some chains of `+` at -O2 and -O3; this builds the same
// text without them.
std::string concat(std::initializer_list<std::string_view> parts);
std::vector<std::string> split(std::string_view text, char separator, bool keepEmpty = false);
std::string lower(std::string_view text);  // ASCII letters only
std::string trim(std::string_view text);   // ASCII blanks and line ends

// Bytes that are not valid UTF-8 become U+FFFD, as the platform decoders do.
std::string sanitizeUtf8(std::string_view bytes);

// Finding notes are short phrases joined by " · ".
inline constexpr std::string_view noteSeparator = " \xC2\xB7 ";

}  // namespace kestrova::Text
