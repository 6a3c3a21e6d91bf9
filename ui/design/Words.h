#pragma once

#include "core/UnreadableFolders.h"

#include <string>
#include <vector>

namespace kestrova::Words {

// What a tab says where it would list the home folder's contents but could
// not read the folder.
inline constexpr const char* homeUnreadable = "Kestrova cannot read your home folder.";

// What a tab says of the folders inside the home folder it could not read:
// the first by its place ("~/Downloads"), then how many more. Empty when
// there are none.
std::string unreadableFolders(const UnreadableFolders& folders, const std::string& home);

// What a tab says of the FUSE and network mounts in the home that did not
// answer and were left out: the first by its place ("~/remote"), then how
// many more. Empty when there are none.
std::string leftOut(const std::vector<std::string>& mounts, const std::string& home);

// A count as the word that starts a sentence: "Zero" to "Ten", then plain
// digits without grouping ("11", "1234"). Negative counts, which no caller
// passes, give their digits with the minus sign.
std::string number(long long count);

}  // namespace kestrova::Words
