/*
 * Finds another platform's words in text with a fixed table of regular expressions. The caller's
 * allowed patterns are compiled first, their matches are blanked out in a copy of the text, and
 * what remains is searched. One entry point names the words of a single text; the other labels
 * many texts and drops repeated lines.
 */
#include "tests/support/ForeignWords.h"

#include <algorithm>
#include <regex>

namespace kestrova::test {

namespace {
struct Word {
    const char* name;
    std::regex pattern;
};

const std::vector<Word>& words() {
    using std::regex;
    // Built on the first call and then reused, since compiling a regex is costly. Table order is
    // the order of the results, and entries may overlap: "Mac OS" gives both "Mac" and "macOS".
    static const std::vector<Word> all{
        // "Mac" alone, not inside "MacBook", "machine" or "iMac".
        {"Mac", regex(R"((^|[^A-Za-z])Mac([^A-Za-z]|$))")},
        {"macOS", regex("macos|mac os", regex::icase)},
        {"Macintosh", regex("macintosh", regex::icase)},
        {"Finder", regex(R"((^|[^A-Za-z])Finder([^A-Za-z]|$))")},
        {"the Dock", regex(R"((^|[^A-Za-z])Dock([^A-Za-z]|$))")},
        {"Apple menu", regex("apple menu", regex::icase)},
        {"Spotlight", regex("spotlight", regex::icase)},
        {"System Settings", regex("system settings|system preferences", regex::icase)},
        {"Activity Monitor", regex("activity monitor", regex::icase)},
        {"APFS", regex("apfs", regex::icase)},
        {"Full Disk Access", regex("full disk access", regex::icase)},
        {"menu bar", regex("menu ?bar", regex::icase)},
        {"Apple", regex(R"((^|[^A-Za-z])Apple([^A-Za-z]|$))")},
        {"iCloud", regex("icloud", regex::icase)},
        {"Time Machine", regex("time machine", regex::icase)},
        {"Keychain", regex("keychain", regex::icase)},
        {"Launchpad", regex("launchpad", regex::icase)},
        {"Gatekeeper", regex("gatekeeper", regex::icase)},
        {"Login Items", regex("login items", regex::icase)},
        {"Command key", regex("\u2318|(^|[^A-Za-z])(Command|Cmd)( key|-click|[-+] ?[A-Z0-9](?![a-z]))")},
        {"Option key", regex("\u2325|(^|[^A-Za-z])(Option|Opt)( key|-click|-drag|[-+] ?[A-Z0-9](?![a-z]))")},
    };
    return all;
}

std::vector<std::regex> compiled(const std::vector<std::string>& patterns) {
    std::vector<std::regex> out;
    // A malformed pattern throws std::regex_error here, before any text is read.
    for (const auto& p : patterns) out.emplace_back(p);
    return out;
}

std::vector<std::string> wordsIn(const std::string& text, const std::vector<std::regex>& allowed) {
    std::string rest = text;
    // The space keeps the neighbours of a cut part from joining into a new word. It also counts as
    // a word's border, so a pattern should cover the whole name: allowing just "Book" turns
    // "MacBook" into "Mac ", which is found.
    for (const auto& pattern : allowed) rest = std::regex_replace(rest, pattern, " ");
    std::vector<std::string> found;
    for (const auto& w : words())
        if (std::regex_search(rest, w.pattern)) found.emplace_back(w.name);
    return found;
}
}  // namespace

std::vector<std::string> foreignWords(const std::string& text, const std::vector<std::string>& allowed) {
    return wordsIn(text, compiled(allowed));
}

std::vector<std::string> foreignTexts(const std::vector<std::string>& texts, const std::vector<std::string>& allowed) {
    const auto patterns = compiled(allowed);
    std::vector<std::string> out;
    for (const auto& text : texts)
        for (const auto& word : wordsIn(text, patterns)) {
            std::string line = word + ": " + text;
            // The same text given twice yields one line, while a text with two words yields two.
            // Lines keep the order they were first found in.
            if (std::find(out.begin(), out.end(), line) == out.end()) out.push_back(std::move(line));
        }
    return out;
}

}  // namespace kestrova::test
