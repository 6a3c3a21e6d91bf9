#pragma once

#include "ui/design/Fonts.h"

#include <QColor>
#include <QPainterPath>
#include <QRectF>
#include <QStringList>

class QPainter;

namespace kestrova::Glyphs {

// Every name the registry can draw: the drawn shapes ("custom.ghost",
// "custom.broom", "sparkle", "bubbles.and.sparkles", "app.dashed") and the
// symbol names compiled from bootstrap-icons.
QStringList names();
QStringList drawnNames();
bool has(const QString& name);

// Draws `name` in the square `box` (size = its side) the way a Glyph view
// does: the shapes stroked or filled on a 24-unit grid, symbols at 0.82 ×
// size with the weight thickening their strokes. An unknown name draws a
// dashed red box with a question mark, so it cannot go unnoticed.
void paint(QPainter& p, const QRectF& box, const QString& name, const QColor& color,
           Weight weight = Weight::medium);
void paintPlaceholder(QPainter& p, const QRectF& box);

// The drawn figures on the 24-unit grid of rect's top-left corner.
QPainterPath ghost(const QRectF& rect);
QPainterPath broom(const QRectF& rect);
QPainterPath sparkle(const QRectF& rect);  // the four-pointed star, filled
// Line width of the stroked figures at a glyph size.
double lineWidth(const QString& name, double size);

}  // namespace kestrova::Glyphs
