/*
 * Turns the desktop's folder settings into six optional paths. Parsing first gives every field its
 * default below the home folder, then goes through the text line by line and overwrites a field
 * where a line has a known key and a usable value. A line that fails a step is skipped and leaves
 * the field as it was.
 */
#include "platform/UserDirs.h"

#include "platform/PathText.h"
#include "platform/SmallFile.h"

#include <string_view>

namespace kestrova {

namespace {

// The value between the quotes, escapes taken out; none when not quoted.
std::optional<std::string> quoted(std::string_view value) {
    // The size check comes first: a lone quote is both front and back.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::nullopt;
    value = value.substr(1, value.size() - 2);
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size())
            ++i;
        else if (value[i] == '"')
            return std::nullopt;
        out += value[i];
    }
    return out;
}

// "$HOME/<path>" or an absolute path; the home folder itself turns it off.
std::optional<std::optional<std::string>> folderOf(const std::string& value, const std::string& home) {
    // The outer optional tells whether the value is usable, the inner one whether the folder is
    // on. With home /home/u, "$HOME/Films" gives /home/u/Films, while "$HOMEX" and "Films" are
    // refused and the default stays.
    std::string path;
    if (value == "$HOME" || value.starts_with("$HOME/"))
        path = home + value.substr(5);
    else if (value.starts_with("/"))
        path = value;
    else
        return std::nullopt;
    path = PathText::withoutTrailingSlashes(path);
    if (path.empty() || path == PathText::withoutTrailingSlashes(home)) return std::optional<std::string>();
    return std::optional<std::string>(path);
}

}  // namespace

UserDirs UserDirs::parse(const std::string& text, const std::string& home) {
    UserDirs dirs;
    dirs.desktop = home + "/Desktop";
    dirs.documents = home + "/Documents";
    dirs.downloads = home + "/Downloads";
    dirs.music = home + "/Music";
    dirs.pictures = home + "/Pictures";
    dirs.videos = home + "/Videos";
    const std::pair<std::string_view, std::optional<std::string> UserDirs::*> keys[] = {
        {"XDG_DESKTOP_DIR", &UserDirs::desktop},    {"XDG_DOCUMENTS_DIR", &UserDirs::documents},
        {"XDG_DOWNLOAD_DIR", &UserDirs::downloads}, {"XDG_MUSIC_DIR", &UserDirs::music},
        {"XDG_PICTURES_DIR", &UserDirs::pictures},  {"XDG_VIDEOS_DIR", &UserDirs::videos}};

    std::size_t start = 0;
    // A text ending in a newline gives one last empty line, skipped below; without that newline,
    // start passes the size and the loop ends.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = std::string_view(text).substr(start, end - start);
        start = end + 1;
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
            line.remove_suffix(1);
        const auto eq = line.find('=');
        if (line.empty() || line.front() == '#' || eq == std::string_view::npos) continue;
        // Blanks before the equals sign stay in the key, which then matches no name.
        const std::string_view key = line.substr(0, eq);
        const auto value = quoted(line.substr(eq + 1));
        if (!value) continue;
        for (const auto& [name, field] : keys) {
            if (key != name) continue;
            // The last usable line for a key wins; an empty inner optional turns the folder off.
            if (auto folder = folderOf(*value, home)) dirs.*field = *folder;
        }
    }
    return dirs;
}

UserDirs UserDirs::read(const std::string& home, const std::string& configHome) {
    const auto text = SmallFile::read(configHome + "/user-dirs.dirs", SmallFile::kShortTextCap);
    return parse(text.value_or(""), home);
}

}  // namespace kestrova
