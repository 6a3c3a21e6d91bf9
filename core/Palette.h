/*
 * Defines the colour type and the dark palette as compile-time constants, written as RGB hex and
 * stored as fractions. Several names share one value yet are separate constants, so changing one
 * leaves the others alone. all() lists them by name, and TierInfo gains the colour and symbol of a
 * tier.
 */
#pragma once

#include "core/Finding.h"

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrova {

// An sRGB colour, channels 0..1.
struct Color {
    // Alpha defaults to 1, so a default Color is opaque black.
    double r = 0, g = 0, b = 0, a = 1;

    // Bits 24 to 31 of hex are ignored.
    static constexpr Color hex(std::uint32_t hex, double alpha = 1) {
        // Each byte is shifted down, masked and divided by 255: 0xF5B946 splits into 245, 185 and
        // 70, about 0.96, 0.73 and 0.27.
        return {((hex >> 16) & 0xFF) / 255.0, ((hex >> 8) & 0xFF) / 255.0, (hex & 0xFF) / 255.0, alpha};
    }
    // Replaces the alpha rather than multiplying it: hover.opacity(0.5) has alpha 0.5, whatever it
    // had before.
    constexpr Color opacity(double alpha) const { return {r, g, b, alpha}; }
    // Compares the doubles exactly; colours made from the same hex and alpha are equal, so
    // toolbarLine, track and chip cannot be told apart by value.
    bool operator==(const Color&) const = default;
};

// The dark appearance's named colours.
namespace Palette {
// surfaces
inline constexpr Color window = Color::hex(0x18191D);
inline constexpr Color toolbar = Color::hex(0x1E1F24);
inline constexpr Color toolbarLine = Color::hex(0x26282E);
inline constexpr Color panel = Color::hex(0x1D1E23);
// Slightly lighter than `panel`, by 4 or 5 steps of 255 in each channel; the hover stroke rises by
// 12 to 14 over its own.
inline constexpr Color panelHover = Color::hex(0x212228);
inline constexpr Color panelStroke = Color::hex(0x2A2C33);
inline constexpr Color panelStrokeHover = Color::hex(0x363841);
inline constexpr Color line = Color::hex(0x23252B);
inline constexpr Color sunken = Color::hex(0x222429);
inline constexpr Color footer = Color::hex(0x1C1D22);
inline constexpr Color track = Color::hex(0x26282E);
inline constexpr Color trackDark = Color::hex(0x24262C);
inline constexpr Color chip = Color::hex(0x26282E);
inline constexpr Color chipStroke = Color::hex(0x30323A);
inline constexpr Color count = Color::hex(0x2A2C33);
// White at 3.5 percent, the one translucent colour here: it lightens what lies beneath, so the
// result depends on the surface. Blended over `window`, the red channel goes from 24 to about 32.
inline constexpr Color hover = Color::hex(0xFFFFFF, 0.035);
// text
inline constexpr Color text = Color::hex(0xEEEFF2);
// From here to text5 each step is darker than the last; textSoft and textChip lie between `text`
// and text2.
inline constexpr Color text2 = Color::hex(0xA6AAB3);
inline constexpr Color text3 = Color::hex(0x7D818B);
inline constexpr Color text4 = Color::hex(0x6F737D);
inline constexpr Color text5 = Color::hex(0x5F636D);
inline constexpr Color textSoft = Color::hex(0xB9BDC5);
inline constexpr Color textChip = Color::hex(0xD7DAE0);
// amber
inline constexpr Color amber = Color::hex(0xF5B946);
inline constexpr Color amberText = Color::hex(0xFFD07A);
// A little lighter than `amber` in each channel, as amberBottom is a little darker.
inline constexpr Color amberTop = Color::hex(0xFFC861);
inline constexpr Color amberBottom = Color::hex(0xF0AE34);
// Nearly black, unlike the light text colours above.
inline constexpr Color onAmber = Color::hex(0x1B1406);
// blue
inline constexpr Color blue = Color::hex(0x4EA2F8);
inline constexpr Color blueText = Color::hex(0x7DB8F5);
inline constexpr Color memText = Color::hex(0x8DB9FA);
inline constexpr Color browser = Color::hex(0x5B9BF8);
// purple
inline constexpr Color purple = Color::hex(0xA88BFA);
inline constexpr Color purpleText = Color::hex(0xC4B2FF);
// green
inline constexpr Color green = Color::hex(0x3FD38B);
inline constexpr Color greenText = Color::hex(0x8EEBB9);
inline constexpr Color greenText2 = Color::hex(0x6FE3A8);
// orange and red
inline constexpr Color orange = Color::hex(0xFF8A5B);
inline constexpr Color orangeDeep = Color::hex(0xE0703F);
inline constexpr Color orangeText = Color::hex(0xFFB18F);
inline constexpr Color red = Color::hex(0xFF6B6B);
// identity colours
inline constexpr Color pink = Color::hex(0xF7718A);
inline constexpr Color teal = Color::hex(0x33C7B5);
inline constexpr Color claude = Color::hex(0xFF9E5E);
inline constexpr Color indigo = Color::hex(0x8189F9);
inline constexpr Color mint = Color::hex(0x62CF8A);
inline constexpr Color rose = Color::hex(0xF27DB7);
inline constexpr Color slate = Color::hex(0x9AA0AA);
// other and idle
inline constexpr Color other = Color::hex(0x3B3E47);
inline constexpr Color otherStroke = Color::hex(0x4A4D57);
inline constexpr Color dim = Color::hex(0x3A3D46);
// The same grey as text4, but set on its own.
inline constexpr Color rest = Color::hex(0x6F737D);
inline constexpr Color idleDot = Color::hex(0x5B606B);
// tooltip
inline constexpr Color tipBg = Color::hex(0x2F3138);
inline constexpr Color tipStroke = Color::hex(0x42454E);
inline constexpr Color tipText = Color::hex(0xE6E8EC);

// Every named colour in table order, for galleries and checks.
const std::vector<std::pair<std::string_view, Color>>& all();
}  // namespace Palette

namespace TierInfo {
// Extends the namespace opened in core/Finding.h, so code that needs only the tiers can do without
// the colours.
Color color(Tier t);
std::string_view symbol(Tier t);
}  // namespace TierInfo

}  // namespace kestrova
