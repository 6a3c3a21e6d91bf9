#pragma once

#include "ui/design/Typeset.h"

#include <QImage>
#include <QRectF>
#include <QString>

#include <string>
#include <vector>

namespace kestrova::InstallerBackground {

constexpr int widthPoints = 660;
constexpr int heightPoints = 400;

// One file manager's way to let a file run, in the words its Properties
// window shows.
struct Way {
    QString managers;  // "Nemo, Caja"
    QString steps;     // "Properties › Permissions: tick “…”"
};

// What the picture says: the title, then a card on the first launch whose
// advice opens, lists each file manager's way and closes.
struct Texts {
    QString title;
    QString heading;
    QString opening;
    std::vector<Way> ways;
    QString closing;
};
const Texts& texts();

// A text where the picture sets it, in points: the rectangle its lines
// fill, set from its top left.
struct Placed {
    QRectF rect;
    TextStyle style;
    QString text;
};

// Everything the picture draws over its backdrop and glow: the card, and
// the texts in reading order, the title first. Needs a GUI application to
// measure the text.
struct Layout {
    QRectF card;
    std::vector<Placed> texts;
};
Layout layout();

// The picture behind an installer's window at `scale` (1 or 2): backdrop,
// glow, the title and the first-launch card, the two set as one block in
// the middle. Needs a GUI application for its text.
QImage draw(int scale);

}  // namespace kestrova::InstallerBackground

namespace kestrova::Tools {

// "--dmg-background <folder>": background.png and background@2x.png into
// the folder, made with its parents; "wrote <path>" for each written, an
// error naming each that was not (the result is then false).
bool dmgBackground(const std::string& folder);

}  // namespace kestrova::Tools
