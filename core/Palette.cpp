/*
 * Holds the name table of the palette and the colour and symbol that stand for each tier. The
 * table pairs each constant of the header with its own name, and the tier functions pick from
 * those same constants, so a changed value in the header reaches both.
 */
#include "core/Palette.h"

namespace kestrova {

namespace Palette {
const std::vector<std::pair<std::string_view, Color>>& all() {
    // Built on the first call and kept until exit, so callers may hold the reference and the
    // names, which point at string literals. The list is kept by hand in the header's order: a new
    // colour shows up here only once it gets its own row.
    static const std::vector<std::pair<std::string_view, Color>> list{
        {"window", window},
        {"toolbar", toolbar},
        {"toolbarLine", toolbarLine},
        {"panel", panel},
        {"panelHover", panelHover},
        {"panelStroke", panelStroke},
        {"panelStrokeHover", panelStrokeHover},
        {"line", line},
        {"sunken", sunken},
        {"footer", footer},
        {"track", track},
        {"trackDark", trackDark},
        {"chip", chip},
        {"chipStroke", chipStroke},
        {"count", count},
        {"hover", hover},
        {"text", text},
        {"text2", text2},
        {"text3", text3},
        {"text4", text4},
        {"text5", text5},
        {"textSoft", textSoft},
        {"textChip", textChip},
        {"amber", amber},
        {"amberText", amberText},
        {"amberTop", amberTop},
        {"amberBottom", amberBottom},
        {"onAmber", onAmber},
        {"blue", blue},
        {"blueText", blueText},
        {"memText", memText},
        {"browser", browser},
        {"purple", purple},
        {"purpleText", purpleText},
        {"green", green},
        {"greenText", greenText},
        {"greenText2", greenText2},
        {"orange", orange},
        {"orangeDeep", orangeDeep},
        {"orangeText", orangeText},
        {"red", red},
        {"pink", pink},
        {"teal", teal},
        {"claude", claude},
        {"indigo", indigo},
        {"mint", mint},
        {"rose", rose},
        {"slate", slate},
        {"other", other},
        {"otherStroke", otherStroke},
        {"dim", dim},
        {"rest", rest},
        {"idleDot", idleDot},
        {"tipBg", tipBg},
        {"tipStroke", tipStroke},
        {"tipText", tipText},
    };
    return list;
}
}  // namespace Palette

namespace TierInfo {
// The switch has no default, which lets a compiler warn when a new tier is left out. A value
// outside the cases gets amber, the same as `safe`.
Color color(Tier t) {
    switch (t) {
        case Tier::safe: return Palette::amber;
        case Tier::rebuildable: return Palette::blue;
        case Tier::yourCall: return Palette::purple;
    }
    return Palette::amber;
}

std::string_view symbol(Tier t) {
    switch (t) {
        case Tier::safe: return "bubbles.and.sparkles";
        case Tier::rebuildable: return "hammer";
        case Tier::yourCall: return "questionmark.circle";
    }
    // Reached only by a value that is no case of Tier; callers then get an empty name.
    return "";
}
}  // namespace TierInfo

}  // namespace kestrova
