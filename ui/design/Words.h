#pragma once

#include <string>

namespace kestrova::Words {

// What a tab says where it would list the home folder's contents but could
// not read the folder.
inline constexpr const char* homeUnreadable = "Kestrova cannot read your home folder.";

// A count as the word that starts a sentence: "Zero" to "Ten", then plain
// digits without grouping ("11", "1234"). Negative counts, which no caller
// passes, give their digits with the minus sign.
std::string number(long long count);

}  // namespace kestrova::Words
