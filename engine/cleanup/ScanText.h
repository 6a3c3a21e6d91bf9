#pragma once

#include <string>

namespace kestrova::ScanText {

// The first letter upper-cased, the rest unchanged. Any script's letter
// counts (by the simple one-letter mapping, so "ß" stays as it is); a text
// that does not begin with valid UTF-8 is returned unchanged. The process
// locale is never consulted.
std::string capitalised(std::string s);

// The extension as the platform reads it: after the last ".", none for a
// name whose only dot leads or ends it.
inline std::string extensionOf(const std::string& name) {
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return {};
    return name.substr(dot + 1);
}

}  // namespace kestrova::ScanText
