#pragma once

class QScrollArea;
class QScrollBar;
class QWidget;

namespace kestrova {

// A thin overlay-style scroll bar, as the platform draws scroll indicators:
// a 6-point translucent handle, no arrows, no track.
void makeThin(QScrollBar* bar);

// Puts `content` in `area` with nothing filled under it, neither by the
// viewport nor by the content (QScrollArea turns its fill on): the colour
// under the area already lies there, and a fill would paint the whole
// screen once more on every frame.
void setUnfilledWidget(QScrollArea* area, QWidget* content);

}  // namespace kestrova
