#pragma once

#include <QImage>

#include <string>
#include <vector>

namespace kestrova::AppIcon {

// One image of the icon set: its file name without ".png" and its width and
// height in pixels.
struct SetImage {
    const char* name;
    int pixels;
};

// The ten images, in the order they are written.
const std::vector<SetImage>& iconSet();

// The icon drawn on its 1024-unit grid scaled to `pixels` square, on a
// transparent background; the shadow scales with the drawing.
QImage draw(int pixels);

}  // namespace kestrova::AppIcon

namespace kestrova::Tools {

// "--make-icon <folder>": the ten images of the icon set into the folder,
// made with its parents. Prints "wrote <folder>" when all ten were written;
// each one that was not is named on standard error and makes the result
// false. Needs no display.
bool makeIcon(const std::string& folder);

}  // namespace kestrova::Tools
