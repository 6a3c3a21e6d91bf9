#pragma once

#include <string>

namespace kestrova::ScanText {

// The first character upper-cased, the rest unchanged. Handles ASCII and the
// Latin-1 letters (two-byte UTF-8 starting 0xC3), which covers folder names;
// no locale is consulted.
inline std::string capitalised(std::string s) {
    if (s.empty()) return s;
    const auto b0 = static_cast<unsigned char>(s[0]);
    if (b0 >= 'a' && b0 <= 'z') {
        s[0] = static_cast<char>(b0 - 'a' + 'A');
    } else if (b0 == 0xC3 && s.size() > 1) {
        const auto b1 = static_cast<unsigned char>(s[1]);
        if (b1 >= 0xA0 && b1 <= 0xBE && b1 != 0xB7) s[1] = static_cast<char>(b1 - 0x20);  // à..þ, not ÷
    }
    return s;
}

// The extension as the platform reads it: after the last ".", none for a
// name whose only dot leads or ends it.
inline std::string extensionOf(const std::string& name) {
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return {};
    return name.substr(dot + 1);
}

}  // namespace kestrova::ScanText
