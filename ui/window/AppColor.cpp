/*
 * Gives an application its colour: a fixed one when its bundle identifier is in the table, else
 * one from a short list, picked by a hash of its id. The pick depends on the order and length of
 * that list, so changing either recolours applications outside the table. A hash of 20, for
 * example, takes index 2 of six.
 */
#include "ui/window/AppColor.h"

namespace kestrova::AppColor {

const std::map<std::string, Color>& known() {
    static const std::map<std::string, Color> table{
        {"com.google.Chrome", Palette::browser},
        {"com.microsoft.edgemac", Palette::browser},
        {"com.brave.Browser", Palette::orange},
        {"com.anthropic.claudefordesktop", Palette::claude},
        {"com.apple.systempreferences", Palette::pink},
        {"com.microsoft.VSCodeInsiders", Palette::teal},
        {"com.microsoft.VSCode", Palette::teal},
        {"com.todesktop.230313mzl4w4u92", Palette::teal},
        {"com.github.GitHubClient", Palette::mint},
        {"com.tinyspeck.slackmacgap", Palette::purple},
        {"com.apple.Safari", Palette::blueText},
    };
    return table;
}

const std::vector<Color>& cycle() {
    static const std::vector<Color> colours{Palette::purple, Palette::mint,  Palette::rose,
                                            Palette::indigo, Palette::teal, Palette::amber};
    return colours;
}

std::uint64_t fnv1a(std::string_view bytes) {
    std::uint64_t hash = 14695981039346656037ull;
    // Read as unsigned, a byte such as 0xC3 goes in as 195, not as a negative number that would
    // flip the upper bits. The product wraps at 64 bits, as the hash requires.
    for (unsigned char b : bytes) {
        hash ^= b;
        hash *= 1099511628211ull;
    }
    return hash;
}

Color color(const AppUsage& app) {
    if (app.bundleID)
        if (auto it = known().find(*app.bundleID); it != known().end()) return it->second;
    // std::string holds the id's UTF-8 bytes already: no copy, no conversion.
    return cycle()[fnv1a(app.id) % cycle().size()];
}

}  // namespace kestrova::AppColor
