/*
 * Builds the widget for one panel section, handing each view just the parts of the context it
 * needs. The result has no parent set here, so the caller has to place it.
 */
#include "ui/menubar/MenuSections.h"

#include "ui/menubar/NextStepCard.h"
#include "ui/menubar/QuickCleanRow.h"
#include "ui/menubar/SpaceSection.h"
#include "ui/menubar/StatusPills.h"
#include "ui/menubar/VitalsTiles.h"

#include <QWidget>

namespace kestrova {

QWidget* makeMenuSection(MenuSection section, const MenuContext& context) {
    QWidget* w = nullptr;
    switch (section) {
    case MenuSection::status: w = new StatusPills(context.model, context.monitor, context.clock); break;
    case MenuSection::vitals: w = new VitalsTiles(context.monitor); break;
    // The card accepts a null monitor, hence the pointer; from here it always gets a real one.
    case MenuSection::nextStep: w = new NextStepCard(context.model, &context.monitor); break;
    case MenuSection::quickClean: w = new QuickCleanRow(context.model, context.clock); break;
    case MenuSection::storage: w = new SpaceSection(context.model); break;
    // These return before the preview attribute is applied, so callers must handle null.
    case MenuSection::freeSpace:
    case MenuSection::openApp: return nullptr;  // the frame's own
    }
    // The settings sheet's preview only shows: no click, no hover, no tooltip.
    if (w && context.preview) w->setAttribute(Qt::WA_TransparentForMouseEvents);
    return w;
}

}  // namespace kestrova
