#pragma once

#include <string>

namespace kestrova::test {

// An Info.plist holding `body`, a run of <key>/<value> lines.
inline std::string plist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" + body +
           "</dict>\n</plist>\n";
}

}  // namespace kestrova::test
