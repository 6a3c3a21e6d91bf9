/*
 * Works on paths purely as text: nothing here asks the file system, so links, "." and ".." stay as
 * written. One group cuts and joins paths at "/", with the root handled apart because it is the
 * one folder that already ends in its separator. The other group turns escaped bytes back and
 * forth, byte by byte, with no regard to character encoding.
 */
#include "platform/PathText.h"

namespace kestrova::PathText {

std::string undoOctalEscapes(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A backslash without three octal digits after it is kept as it stands. What was decoded
        // is not scanned again: "\134040" gives a backslash and then "040", not a space.
        if (s[i] == '\\' && i + 3 < s.size()) {
            const char a = s[i + 1], b = s[i + 2], c = s[i + 3];
            // The first digit stops at 3 so the value fits a byte: "\040" is 4 * 8 = 32, a space,
            // and "\377" is 255.
            if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
                out.push_back(static_cast<char>((a - '0') * 64 + (b - '0') * 8 + (c - '0')));
                i += 3;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

std::string lastComponent(std::string_view path) {
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string lastComponentOrRoot(std::string_view path) {
    return path == "/" ? std::string(path) : lastComponent(path);
}

// Empty for a name without a slash; "/a" gives "/", and "/a/b/" gives "/a/b".
std::string parent(std::string_view path) {
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return {};
    return slash == 0 ? std::string("/") : std::string(path.substr(0, slash));
}

std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

bool isInside(std::string_view path, std::string_view folder) {
    if (folder == "/") return path.size() > 1 && path.front() == '/';
    // The slash check keeps "/ab" from counting as inside "/a".
    return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
}

bool isSameOrInside(std::string_view path, std::string_view folder) {
    return path == folder || isInside(path, folder);
}

// The result is a view into `path`, so it must not outlive that text. Empty both for the folder
// itself and for a path outside it.
std::string_view below(std::string_view path, std::string_view folder) {
    if (!isInside(path, folder)) return {};
    return path.substr(folder == "/" ? 1 : folder.size() + 1);
}

std::string joined(const std::string& folder, std::string_view rest) {
    if (rest.empty()) return folder;
    return (folder == "/" ? folder : folder + "/") + std::string(rest);
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string percentEncoded(std::string_view path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so bytes from 128 up give a shift result within `hex`.
    for (unsigned char c : path) {
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '_' || c == '.' || c == '~' || c == '/';
        if (keep) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

std::optional<std::string> percentDecoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        const int high = i + 2 < text.size() ? hexDigit(text[i + 1]) : -1;
        const int low = high >= 0 ? hexDigit(text[i + 2]) : -1;
        // One broken escape, such as "%4" at the end or "%zz", rejects the whole text.
        if (low < 0) return std::nullopt;
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return out;
}

}  // namespace kestrova::PathText
