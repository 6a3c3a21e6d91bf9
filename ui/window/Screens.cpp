#include "ui/window/Screens.h"

#include "ui/clean/CleanView.h"
#include "ui/window/HomeView.h"

namespace kestrova {

QWidget* makeScreen(Tab tab, const ScreenContext& context) {
    switch (tab) {
    case Tab::home: return new HomeView(context.model, context.monitor, context.clock);
    case Tab::storage: return nullptr;
    case Tab::clean: return new CleanView(context.model);
    case Tab::projects: return nullptr;
    case Tab::speed: return nullptr;
    case Tab::week: return nullptr;
    }
    return nullptr;
}

}  // namespace kestrova
