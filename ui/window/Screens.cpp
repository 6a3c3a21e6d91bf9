#include "ui/window/Screens.h"

#include "ui/clean/CleanView.h"
#include "ui/storage/StorageView.h"

namespace kestrova {

QWidget* makeScreen(Tab tab, const ScreenContext& context) {
    (void)context;
    switch (tab) {
    case Tab::home: return nullptr;
    case Tab::storage: return new StorageView(context.model, context.clock);
    case Tab::clean: return new CleanView(context.model);
    case Tab::projects: return nullptr;
    case Tab::speed: return nullptr;
    case Tab::week: return nullptr;
    }
    return nullptr;
}

}  // namespace kestrova
