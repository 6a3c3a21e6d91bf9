#include "ui/window/Screens.h"

#include "ui/storage/WeekView.h"

namespace kestrova {

QWidget* makeScreen(Tab tab, const ScreenContext& context) {
    (void)context;
    switch (tab) {
    case Tab::home: return nullptr;
    case Tab::storage: return nullptr;
    case Tab::clean: return nullptr;
    case Tab::projects: return nullptr;
    case Tab::speed: return nullptr;
    case Tab::week: return new WeekView(context.model, context.monitor, context.clock);
    }
    return nullptr;
}

}  // namespace kestrova
