#pragma once

#include <QColor>
#include <QRectF>

class QPainter;
class QWidget;

namespace kestrova::LiveMarks {

// Spinners and skeleton bars drawn inside a widget's own paint, moving as
// the Spinner and Skeleton widgets do. Each mark drawn asks its widget to
// repaint just the mark's rectangle on the next frame of the shared
// timeline; a mark no longer drawn costs nothing after one frame.

// A turning arc on its faint ring; a still arc while rendering.
void spinner(QPainter& p, const QRectF& box, const QColor& color, double lineWidth);
// A placeholder bar with the shimmer band sweeping over it (no band under
// reduced motion or while rendering).
void skeleton(QPainter& p, const QRectF& bar, double radius);

// The angle shared by every painted spinner now, degrees 0..360.
double spinnerAngle();
// The rectangles a widget asked to have repainted on the next frame.
int pendingCount(const QWidget* widget);

}  // namespace kestrova::LiveMarks
