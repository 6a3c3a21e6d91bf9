/*
 * Maps sections and label styles to their stored names and texts, and works out which sections a
 * reordering moved. Names and texts come from constant tables indexed by enum value, while parsing
 * walks the list of all values and compares raw names, so both directions read the same strings.
 * The move calculation uses no tables and compares the two lists alone.
 */
#include "ui/menubar/MenuSection.h"

#include <algorithm>

namespace kestrova {

namespace {

// Rows must stay in the enum's declaration order, since text() indexes by the enum's number:
// quickClean is 4 and reads the fifth row.
constexpr MenuSectionText sectionTexts[] = {
    {"freeSpace", "Free space", "The disk ring and how much is free", "internaldrive"},
    {"status", "Forecast and speed", "When the disk fills, and if the computer is slow", "calendar"},
    {"vitals", "Memory and swap", "Free memory and swap in use", "memorychip"},
    {"nextStep", "Best next step", "The one fix that helps most right now", "sparkle"},
    {"quickClean", "Quick clean", "Old caches, cleared in two clicks", "custom.broom"},
    {"storage", "What takes space", "The three biggest things on your disk", "chart.pie"},
    {"openApp", "Open Kestrova button", "A button that opens the window", "macwindow"},
};

// Both style arrays follow MenuLabelStyle's order, for the same kind of lookup.
constexpr const char* styleRaw[] = {"freeSpace", "iconOnly", "freeAndMemory"};
constexpr const char* styleTitle[] = {"Free space", "Icon only", "Space and memory"};

}  // namespace

const MenuSectionText& MenuSections::text(MenuSection s) { return sectionTexts[static_cast<int>(s)]; }

std::string MenuSections::raw(MenuSection s) { return text(s).raw; }

std::optional<MenuSection> MenuSections::parse(std::string_view raw) {
    for (MenuSection s : all)
        if (raw == text(s).raw) return s;
    return std::nullopt;
}

std::vector<MenuSection> MenuSections::moved(const std::vector<MenuSection>& before,
                                             const std::vector<MenuSection>& after) {
    const auto in = [](const std::vector<MenuSection>& list, MenuSection s) {
        return std::find(list.begin(), list.end(), s) != list.end();
    };
    // Sections found in only one list are dropped first, so switching one on or off cannot count
    // as a move.
    std::vector<MenuSection> a, b;
    for (MenuSection s : before)
        if (in(after, s)) a.push_back(s);
    for (MenuSection s : after)
        if (in(before, s)) b.push_back(s);
    // Longest common subsequence; what lies outside it moved.
    const std::size_t n = a.size(), m = b.size();
    // len[i][j] is the longest common run of a from i and b from j. The extra row and column of
    // zeros stand for an exhausted list, and filling backwards has the needed neighbours ready.
    std::vector<std::vector<int>> len(n + 1, std::vector<int>(m + 1, 0));
    for (std::size_t i = n; i-- > 0;)
        for (std::size_t j = m; j-- > 0;)
            len[i][j] = a[i] == b[j] ? len[i + 1][j + 1] + 1 : std::max(len[i + 1][j], len[i][j + 1]);
    std::vector<MenuSection> still;
    // Walks forward along one longest run. Going from freeSpace, status, vitals to vitals,
    // freeSpace, status skips vitals in b, keeps the other two and reports vitals. On a tie a
    // advances, so swapping freeSpace and status reports freeSpace.
    for (std::size_t i = 0, j = 0; i < n && j < m;) {
        if (a[i] == b[j]) {
            still.push_back(a[i]);
            ++i, ++j;
        } else if (len[i + 1][j] >= len[i][j + 1]) {
            ++i;
        } else {
            ++j;
        }
    }
    std::vector<MenuSection> out;
    for (MenuSection s : b)
        if (!in(still, s)) out.push_back(s);
    return out;
}

std::string MenuLabelStyles::raw(MenuLabelStyle s) { return styleRaw[static_cast<int>(s)]; }

const char* MenuLabelStyles::title(MenuLabelStyle s) { return styleTitle[static_cast<int>(s)]; }

std::optional<MenuLabelStyle> MenuLabelStyles::parse(std::string_view raw) {
    for (MenuLabelStyle s : all)
        if (raw == styleRaw[static_cast<int>(s)]) return s;
    return std::nullopt;
}

}  // namespace kestrova
