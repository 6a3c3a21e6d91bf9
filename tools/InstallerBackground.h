#pragma once

#include <QImage>

#include <string>

namespace kestrova::InstallerBackground {

constexpr int widthPoints = 660;
constexpr int heightPoints = 400;

// The picture behind the icons of an installer window at `scale` (1 or 2):
// backdrop, glow, two name plates, the arrow between them, the title and
// the first-launch card at the bottom. Needs a GUI application for its text.
QImage draw(int scale);

}  // namespace kestrova::InstallerBackground

namespace kestrova::Tools {

// "--dmg-background <folder>": background.png and background@2x.png into
// the folder, made with its parents; "wrote <path>" for each written, an
// error naming each that was not (the result is then false).
bool dmgBackground(const std::string& folder);

}  // namespace kestrova::Tools
