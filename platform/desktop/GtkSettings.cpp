/*
 * Scans INI texts line by line for a key and picks which GTK settings file counts. value() works
 * on text alone; textSetting() reads the files and uses value() as its test. It hands back the
 * whole text, not the value, so a caller runs value() on it again.
 */
#include "platform/desktop/GtkSettings.h"

#include "platform/SmallFile.h"

#include <sstream>

namespace kestrova::GtkSettings {

namespace {
std::string trim(std::string s) {
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}
}  // namespace

std::optional<std::string> value(const std::string& iniText, std::string_view key, std::string_view group) {
    std::istringstream in(iniText);
    std::string line;
    bool inSettings = false;
    std::optional<std::string> found;
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line[0] == '[') {
            // The 2 stands for the brackets: "[Settings]" has 10 characters, its name 8. Any other
            // header, or one without its closing bracket, ends the group.
            inSettings = line.size() == group.size() + 2 && line.back() == ']' && line.compare(1, group.size(), group) == 0;
            continue;
        }
        const auto eq = line.find('=');
        if (!inSettings || eq == std::string::npos || trim(line.substr(0, eq)) != key) continue;
        // A later line overwrites an earlier one; "key=" gives an empty string, not none.
        found = trim(line.substr(eq + 1));
    }
    return found;
}

std::string textSetting(const std::string& configHome, std::string_view key) {
    for (const char* file : {"/gtk-4.0/settings.ini", "/gtk-3.0/settings.ini"}) {
        // Read at every start on the interface's thread: a FIFO or a device
        // in its place must neither hang nor grow the process.
        const auto text = SmallFile::read(configHome + file, SmallFile::kShortTextCap);
        // A file that lacks the key is passed over, so gtk-3.0 can still answer when gtk-4.0
        // exists.
        if (text && value(*text, key)) return *text;
    }
    return {};
}

}  // namespace kestrova::GtkSettings
