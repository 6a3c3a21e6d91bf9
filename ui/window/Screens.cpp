/*
 * Maps a tab to a freshly built screen through one switch, which both public functions consult, so
 * whether a screen exists and whether one can be made cannot disagree.
 */
#include "ui/window/Screens.h"

#include "ui/clean/CleanView.h"
#include "ui/projects/ProjectsView.h"
#include "ui/speed/SpeedView.h"
#include "ui/storage/StorageView.h"
#include "ui/storage/WeekView.h"
#include "ui/window/HomeView.h"

namespace kestrova {

namespace {

using Maker = QWidget* (*)(const ScreenContext&);

// The maker of each tab's screen; none for a tab whose screen is not built.
Maker makerOf(Tab tab) {
    // The lambdas capture nothing, which lets them convert to the plain Maker pointer; picking one
    // builds no widget.
    switch (tab) {
    case Tab::home:
        return [](const ScreenContext& c) -> QWidget* { return new HomeView(c.model, c.monitor, c.clock); };
    case Tab::storage: return [](const ScreenContext& c) -> QWidget* { return new StorageView(c.model, c.clock); };
    case Tab::clean: return [](const ScreenContext& c) -> QWidget* { return new CleanView(c.model); };
    case Tab::projects:
        return [](const ScreenContext& c) -> QWidget* { return new ProjectsView(c.model, c.monitor, c.clock); };
    case Tab::speed:
        return [](const ScreenContext& c) -> QWidget* { return new SpeedView(c.model, c.monitor, c.clock); };
    case Tab::week:
        return [](const ScreenContext& c) -> QWidget* { return new WeekView(c.model, c.monitor, c.clock); };
    }
    // Tabs without a case above end here, and makeScreen() passes the null on, so callers must
    // check for it.
    return nullptr;
}

}  // namespace

QWidget* makeScreen(Tab tab, const ScreenContext& context) {
    const Maker maker = makerOf(tab);
    return maker ? maker(context) : nullptr;
}

// Only looks the maker up without calling it, so asking is cheap and has no side effects.
bool hasScreen(Tab tab) { return makerOf(tab) != nullptr; }

}  // namespace kestrova
