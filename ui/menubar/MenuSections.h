#pragma once

#include "ui/menubar/MenuSection.h"

class QWidget;

namespace kestrova {

class AppModel;
class Clock;
class Monitor;
class Prefs;

// What every section of the panel is made from.
struct MenuContext {
    AppModel& model;
    Monitor& monitor;
    Prefs& prefs;
    const Clock& clock;
    bool preview = false;
};

// The view of one of the sections the panel's frame does not draw itself
// (all but the free-space header and the open button), or none for a
// section whose view is not built; the caller owns what it gets.
QWidget* makeMenuSection(MenuSection section, const MenuContext& context);

}  // namespace kestrova
