#pragma once

#include <string>
#include <vector>

namespace kestrova::test {

// The words of another platform that no text a user reads may hold: a Mac,
// macOS, Finder, the Dock, the Apple menu, Spotlight, System Settings,
// Activity Monitor, APFS, Full Disk Access, the menu bar, Apple, iCloud,
// Time Machine, Keychain, Launchpad, Gatekeeper, Login Items, and the
// Command (⌘) and Option (⌥) keys.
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
