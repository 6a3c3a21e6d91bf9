#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova {

// The panel's seven sections, in declaration order; each is stored and
// compared by its raw name ("freeSpace", "quickClean"...).
enum class MenuSection { freeSpace, status, vitals, nextStep, quickClean, storage, openApp };

// The three looks of the tray label.
enum class MenuLabelStyle { freeSpace, iconOnly, freeAndMemory };

struct MenuSectionText {
    const char* raw;
    const char* title;   // its name in the settings list
    const char* detail;  // the line under it there
    const char* symbol;  // a glyph name
};

namespace MenuSections {
inline constexpr std::array<MenuSection, 7> all{MenuSection::freeSpace, MenuSection::status,
                                                MenuSection::vitals,    MenuSection::nextStep,
                                                MenuSection::quickClean, MenuSection::storage,
                                                MenuSection::openApp};
const MenuSectionText& text(MenuSection s);
std::string raw(MenuSection s);
// Exact match, case included; none for any other string.
std::optional<MenuSection> parse(std::string_view raw);
// The sections of both lists whose place among the others changed: all but
// the longest run of them kept in the same order. A switch on or off moves
// nothing.
std::vector<MenuSection> moved(const std::vector<MenuSection>& before, const std::vector<MenuSection>& after);
}  // namespace MenuSections

namespace MenuLabelStyles {
inline constexpr std::array<MenuLabelStyle, 3> all{MenuLabelStyle::freeSpace, MenuLabelStyle::iconOnly,
                                                   MenuLabelStyle::freeAndMemory};
std::string raw(MenuLabelStyle s);
const char* title(MenuLabelStyle s);
std::optional<MenuLabelStyle> parse(std::string_view raw);
}  // namespace MenuLabelStyles

}  // namespace kestrova
