/*
 * Styles a vertical scroll bar as a bare translucent handle and puts content into a scroll area
 * with no background fills.
 */
#include "ui/design/ThinScrollBar.h"

#include <QScrollArea>
#include <QScrollBar>

namespace kestrova {

void makeThin(QScrollBar* bar) {
    bar->setStyleSheet(
        "QScrollBar:vertical { background: transparent; width: 6px; margin: 0; }"
        "QScrollBar::handle:vertical { background: rgba(255,255,255,46); border-radius: 3px; min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }");
}

void setUnfilledWidget(QScrollArea* area, QWidget* content) {
    area->setWidget(content);
    // Both fills go off after setWidget(), which turns the content's fill on and takes ownership
    // of it.
    area->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
}

}  // namespace kestrova
