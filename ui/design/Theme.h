#pragma once

#include <QPalette>
#include <QString>

#include <string>
#include <vector>

class QApplication;

namespace kestrova::Theme {

// The dark application palette, so native widgets (scroll bars, menus, text
// fields) match the drawn views.
QPalette palette();
// Fusion style, the dark palette, the application fonts and Inter 13 as the
// default font. Safe to call more than once.
void install(QApplication& app);
// Names the icon theme that application icons come from when the platform
// names none (offscreen pictures): the one the desktop set for its GTK
// programs (`gtk-icon-theme-name` under `configHome`), else hicolor, with
// hicolor as the fallback, each data folder's icons and pixmaps searched.
void useDesktopIcons(const std::string& configHome, const std::vector<std::string>& dataDirs);
// The theme `useDesktopIcons` names.
QString desktopIconTheme(const std::string& configHome);

}  // namespace kestrova::Theme
