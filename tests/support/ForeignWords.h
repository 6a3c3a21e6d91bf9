#pragma once

#include <string>
#include <vector>

namespace kestrova::test {

// The words of another platform that no text a user reads may hold: a Mac,
// macOS, Finder, the Dock, the Apple menu, Spotlight, System Settings,
// Activity Monitor, APFS, Full Disk Access and the menu bar.
//
// `allowed` holds patterns (ECMAScript regular expressions) for the parts of
// a text that may keep such a word: names of real things found in a home.
// Each is cut from the text before it is read, so the rest of the same text
// is still checked.
std::vector<std::string> foreignWords(const std::string& text, const std::vector<std::string>& allowed = {});

// The texts of `texts` that hold such a word outside the allowed parts, each
// once, as "<word>: <text>".
std::vector<std::string> foreignTexts(const std::vector<std::string>& texts,
                                      const std::vector<std::string>& allowed = {});

}  // namespace kestrova::test

namespace kestrova::test {

// TODO(coordinator): texts another change rewords (the file manager's own
// name, the disk's fallback name, the restart dialog and its failure toasts,
// the self-test's clone line). Empty this list as each lands.
inline const std::vector<std::string> rewordedLater{
    R"(Show in Finder)",
    R"(Show .* in Finder)",
    R"(Open .* in Finder)",
    R"(Macintosh HD)",
    R"(Restart your Mac\?)",
    R"(macOS asks your apps to save before it restarts)",
    R"(macOS did not open its restart dialog[^.]*\.( Use Restart in the Apple menu\.)?)",
    R"(an APFS clone of a file kept elsewhere frees nothing)",
};

}  // namespace kestrova::test
