#include "ui/menubar/Prefs.h"
#include "ui/window/SceneStates.h"

namespace kestrova {

// The settings sheet over the Home tab. The sheet shapes the process's one
// preferences object, so each state sets all of it (nothing is saved while
// pictures are drawn).
std::vector<SceneState> settingsScenes() {
    using Mon = MonitorCore::State;
    using S = MenuSection;
    const auto open = [](AppModel& m) {
        m.setItems(SceneFixtures::findings());
        m.setSettingsOpen(true);
    };
    return {
        {"settings-default",
         [open](AppModel& m, Mon&) {
             Prefs::shared().reset();
             open(m);
         }},
        {"settings-custom",
         [open](AppModel& m, Mon&) {
             Prefs& p = Prefs::shared();
             p.reset();
             p.setLabelStyle(MenuLabelStyle::iconOnly);
             // What takes space moved up under the free space and shown;
             // the best next step and the button hidden.
             p.move({6}, 1);
             p.set(S::storage, true);
             p.set(S::openApp, false);
             p.set(S::nextStep, false);
             open(m);
         }},
    };
}

}  // namespace kestrova
