#include "ui/window/Screens.h"

#include "ui/projects/ProjectsView.h"

namespace kestrova {

QWidget* makeScreen(Tab tab, const ScreenContext& context) {
    (void)context;
    switch (tab) {
    case Tab::home: return nullptr;
    case Tab::storage: return nullptr;
    case Tab::clean: return nullptr;
    case Tab::projects: return new ProjectsView(context.model, context.monitor, context.clock);
    case Tab::speed: return nullptr;
    case Tab::week: return nullptr;
    }
    return nullptr;
}

}  // namespace kestrova
