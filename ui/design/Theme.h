#pragma once

#include <QPalette>

class QApplication;

namespace kestrova::Theme {

// The dark application palette, so native widgets (scroll bars, menus, text
// fields) match the drawn views.
QPalette palette();
// Fusion style, the dark palette, the application fonts and Inter 13 as the
// default font. Safe to call more than once.
void install(QApplication& app);

}  // namespace kestrova::Theme
