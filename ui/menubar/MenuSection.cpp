#include "ui/menubar/MenuSection.h"

namespace kestrova {

namespace {

constexpr MenuSectionText sectionTexts[] = {
    {"freeSpace", "Free space", "The disk ring and how much is free", "internaldrive"},
    {"status", "Forecast and speed", "When the disk fills up, and whether the Mac is slow", "calendar"},
    {"vitals", "Memory and swap", "Free memory and swap on the disk", "memorychip"},
    {"nextStep", "Best next step", "The one fix that helps most right now", "sparkle"},
    {"quickClean", "Quick clean", "Old caches, cleared in two clicks", "custom.broom"},
    {"storage", "What takes space", "The three biggest things on your disk", "chart.pie"},
    {"openApp", "Open Kestrova button", "A button that opens the window", "macwindow"},
};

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

std::string MenuLabelStyles::raw(MenuLabelStyle s) { return styleRaw[static_cast<int>(s)]; }

const char* MenuLabelStyles::title(MenuLabelStyle s) { return styleTitle[static_cast<int>(s)]; }

std::optional<MenuLabelStyle> MenuLabelStyles::parse(std::string_view raw) {
    for (MenuLabelStyle s : all)
        if (raw == styleRaw[static_cast<int>(s)]) return s;
    return std::nullopt;
}

}  // namespace kestrova
