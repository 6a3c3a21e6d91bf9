#pragma once

#include <QRectF>

class QAbstractScrollArea;
class QPainter;
class QWidget;

namespace kestrova {

// The keyboard's mark: a ring around what Space or Return would act on. It
// shows only while focus came from the keyboard, so a click never leaves it.
namespace FocusRing {
inline constexpr double width = 2;
// Starts following where focus comes from; the theme's install calls it.
void watch();
// Whether `w` has focus that the keyboard gave it.
bool shows(const QWidget* w);
// Draws the ring along the inside of `rect`, a control's outline with its
// corner radius, so a control at its widget's edge still shows all of it.
void paint(QPainter& p, const QRectF& rect, double radius);
// A scroll area the keyboard reaches by Tab (arrows and Page Up/Down then
// scroll it) and rings while it has that focus; a click leaves focus where
// it was.
void around(QAbstractScrollArea* area);
// The same ring, with the control's corner radius, over a control whose
// children cover its own painting; Tab reaches it, a click does not focus it.
void over(QWidget* w, double radius);
}  // namespace FocusRing

}  // namespace kestrova
