#pragma once

#include "app/ModelRecords.h"
#include "core/Clock.h"

class QWidget;

namespace kestrova {

class AppModel;
class Monitor;

// What every tab's screen is made from.
struct ScreenContext {
    AppModel& model;
    Monitor& monitor;
    const Clock& clock;
};

// The screen of `tab`, or none for a tab whose screen is not built; the
// caller owns what it gets.
QWidget* makeScreen(Tab tab, const ScreenContext& context);
// Whether `tab` has a screen built.
bool hasScreen(Tab tab);

}  // namespace kestrova
