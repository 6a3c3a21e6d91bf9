#include "ui/menubar/MenuSections.h"

namespace kestrova {

QWidget* makeMenuSection(MenuSection section, const MenuContext& context) {
    (void)context;
    switch (section) {
    case MenuSection::status: return nullptr;
    case MenuSection::vitals: return nullptr;
    case MenuSection::nextStep: return nullptr;
    case MenuSection::quickClean: return nullptr;
    case MenuSection::storage: return nullptr;
    case MenuSection::freeSpace:
    case MenuSection::openApp: return nullptr;  // the frame's own
    }
    return nullptr;
}

}  // namespace kestrova
