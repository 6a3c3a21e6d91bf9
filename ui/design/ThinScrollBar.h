#pragma once

class QScrollBar;

namespace kestrova {

// A thin overlay-style scroll bar, as the platform draws scroll indicators:
// a 6-point translucent handle, no arrows, no track.
void makeThin(QScrollBar* bar);

}  // namespace kestrova
