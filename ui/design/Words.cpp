/*
 * Builds the short sentences that tell of places that could not be read or did not answer. Both
 * sentence builders put the first place through FS::tilde and give the rest as a count, which
 * number spells out up to ten and writes in digits beyond.
 */
#include "ui/design/Words.h"

#include "core/FS.h"
#include "core/Text.h"

#include <array>

namespace kestrova::Words {

std::string number(long long count) {
    static const std::array<const char*, 11> words{"Zero", "One",   "Two",   "Three", "Four", "Five",
                                                   "Six",  "Seven", "Eight", "Nine",  "Ten"};
    if (count >= 0 && count <= 10) return words[size_t(count)];
    return std::to_string(count);
}

std::string unreadableFolders(const UnreadableFolders& folders, const std::string& home) {
    if (folders.empty() || folders.first.empty()) return {};
    std::string text = "Kestrova cannot read " + FS::tilde(folders.first.front(), home);
    // Past the folders a walk tells apart the count may hold one twice:
    // only those told apart are sure.
    if (folders.capped) return text + " and at least " + number(UnreadableFolders::told - 1) + " more folders.";
    // The first folder is already named, so the count drops by one: a count of 3 adds " and two
    // more folders", 2 adds " and one more folder", and 1 adds nothing.
    const int more = folders.count - 1;
    if (more >= 1) text += " and " + Text::lower(number(more)) + " more " + (more == 1 ? "folder" : "folders");
    return text + ".";
}

std::string leftOut(const std::vector<std::string>& mounts, const std::string& home) {
    if (mounts.empty()) return {};
    std::string text = FS::tilde(mounts.front(), home);
    const auto more = static_cast<long long>(mounts.size()) - 1;
    if (more >= 1) text += " and " + Text::lower(number(more)) + " more " + (more == 1 ? "mount" : "mounts");
    return text + " did not answer; left out.";
}

}  // namespace kestrova::Words
